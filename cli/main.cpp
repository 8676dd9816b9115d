#include "cli/commands.h"

#include "cli/help_formatter.h"
#include "cli/option_checks.h"
#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "platform/program_environment.h"
#include "platform/program_folders.h"
#include "platform/version_info.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/win32_version_resource.h"
#include "platform/win32_windows.h"

#include <shellapi.h>
#else
#include "platform/standard_descriptors.h"
#endif

namespace
{

// Product name and version; on Windows from the program's version resource, as the about box does.
std::string VersionText()
{
    std::string name = quarzel::version::ProductName;
    std::string version = quarzel::version::ProductVersion;
#ifdef _WIN32
    const quarzel::Win32VersionResource resource;
    name = resource.Entry("ProductName").value_or(name);
    version = resource.Entry("ProductVersion").value_or(version);
#endif
    return name + " " + version;
}

#ifdef _WIN32
// The command line as UTF-8, so file names with umlauts reach the loader intact.
std::vector<std::string> Utf8Arguments()
{
    std::vector<std::string> args;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 0; wide != nullptr && i < count; ++i)
    {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1)
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    LocalFree(wide);
    return args;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    using namespace quarzel;
#ifndef _WIN32
    // Before anything is opened: a port must never become our stdout.
    EnsureStandardDescriptors();
#endif

    // Texts follow the system's language until --lang says otherwise (before any command runs).
    const std::string executable = RunningExecutablePath();
    SetUpProgramLanguage(std::string(), executable);

    // Help texts are catalogue names, looked up when the help is written (after any --lang).
    auto help = std::make_shared<cli::HelpFormatter>();
    CLI::App app{msg::rshelpprogram.name, "quarzel-cli"};
    app.formatter(help);
    app.set_help_flag("-h,--help", msg::rshelphelp.name);
    app.set_version_flag("--version", VersionText(), msg::rshelpversion.name);
    app.require_subcommand(1);
    // Also after the command ("update --lang en ..."): a command hands options it lacks up here.
    app.fallthrough();
    // Taken the moment it is read, so even a usage error later on the line is in its language.
    app.add_option_function<std::string>(
           "--lang",
           [&executable, help](const std::string& lang)
           {
               SetUpProgramLanguage(lang, executable);
               help->Relabel();
           },
           msg::rshelplang.name)
        ->check(cli::ProgramLanguage())
        ->type_name(msg::rshelplanguage.name)
        ->trigger_on_parse();
    // After --lang, before the command: texts of the translation that were not taken.
    app.parse_complete_callback(
        []
        {
            for (const std::string& name : i18n::RefusedTranslations())
                std::cerr << "[Info] " << Format(msg::rsinfotranslationrefused, {name}) << '\n';
        });
    std::vector<std::string> arguments;
    app.failure_message(
        [&arguments](const CLI::App* failed, const CLI::Error& e)
        { return cli::UsageError(*failed, e, arguments) + "\n" + i18n::Text(msg::rsinfohelphint) + "\n"; });

    cli::AddCheckCommand(app);
    cli::AddMessagesCommand(app);
    cli::AddUpdateCommand(app);
    cli::AddPortsCommand(app);
    cli::AddPackageCommand(app);

#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args = Utf8Arguments();
    std::vector<char*> pointers;
    for (auto& a : args)
        pointers.push_back(a.data());
    if (!pointers.empty())
    {
        argc = static_cast<int>(pointers.size());
        argv = pointers.data();
    }
#endif

    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::RuntimeError& e)
    {
        return e.get_exit_code();
    }
    catch (const CLI::ParseError& e)
    {
        const int code = app.exit(e);
        return code == 0 ? 0 : cli::ExitUsage;
    }
    catch (const Exception& e)
    {
        std::cerr << e.what() << '\n';
        return cli::ExitFailed;
    }
    catch (const std::exception& e)
    {
        // Not one of ours: the library's own words, after ours.
        std::cerr << i18n::Text(msg::rsexception) << ' ' << e.what() << '\n';
        return cli::ExitFailed;
    }
    return 0;
}
