/*
 * Adds the package subcommand: reads the settings file, has the package made and prints what went
 * into it. Errors leave in two ways. A bad option value becomes a CLI::ValidationError that
 * carries its text, while a failure to make the package is printed here and leaves as a
 * CLI::RuntimeError that carries only the exit code. The command runs as a CLI11 callback, so both
 * reach the caller of the parse.
 */
#include "cli/commands.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "package/package_error.h"
#include "package/package_maker.h"
#include "platform/program_environment.h"
#include "update/settings_file.h"
#include "update/settings_text.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

namespace quarzel::cli
{
namespace
{

// CLI11 writes the parsed values straight into these fields. An empty programFolder means that the
// option was not given.
struct PackageArguments
{
    std::string settings;
    std::string firmware;
    std::string programFolder;
    std::string out;
    bool force = false;
};

int ExitCodeOf(PackageProblem problem)
{
    switch (problem)
    {
    case PackageProblem::FirmwareUnusable:
        return ExitPackageFirmware;
    case PackageProblem::NoProgram:
        return ExitPackageNoProgram;
    case PackageProblem::OutputExists:
        return ExitPackageExists;
    }
    // A problem without an exit code of its own ends up here.
    return ExitFailed;
}

// A folder given by the user wins. Without one, Windows falls back to the folder of the running
// program; elsewhere there is no fallback, so the option is needed there.
std::string ProgramFolder(const PackageArguments& a)
{
    if (!a.programFolder.empty())
        return a.programFolder;
#ifdef _WIN32
    // The folder this program runs from is the Windows folder.
    const std::string executable = RunningExecutablePath();
    // The detour through u8string makes the path take the bytes as UTF-8 and not in the Windows
    // code page, which would garble umlauts in a folder name.
    const std::u8string parent =
        std::filesystem::path(std::u8string(executable.begin(), executable.end())).parent_path().u8string();
    return std::string(parent.begin(), parent.end());
#else
    throw CLI::ValidationError("--program-folder", i18n::Text(msg::rserrpackagefolder));
#endif
}

void RunPackage(const PackageArguments& a)
{
    std::optional<std::string> text;
    try
    {
        text = ReadSettingsText(a.settings);
    }
    catch (const Exception& e)
    {
        throw CLI::ValidationError("--settings", e.what());
    }
    // A missing file arrives as an empty optional, other read errors as the exception above.
    if (!text)
        throw CLI::ValidationError("--settings", i18n::Text(msg::rserrfilemissing) + ": " + a.settings);

    PackageRequest request;
    request.Settings = ParseSettingsText(*text);
    request.Firmware = a.firmware;
    request.ProgramFolder = ProgramFolder(a);
    request.Output = a.out;
    request.Replace = a.force;
    // Only a hint: the package is made all the same.
    if (!request.Settings.PackageEnabled)
        std::cout << "[Info] " << Format(msg::rsinfopackagesettings, {a.settings}) << '\n';

    PackageSummary summary;
    try
    {
        summary = MakePackage(request);
    }
    catch (const PackageError& e)
    {
        // Puts the information line out before the error when both streams end at the same
        // terminal.
        std::cout.flush();
        std::cerr << e.what() << '\n';
        if (e.Problem() == PackageProblem::OutputExists)
            std::cerr << i18n::Text(msg::rsinfopackageforce) << '\n';
        throw CLI::RuntimeError(ExitCodeOf(e.Problem()));
    }
    for (const std::string& entry : summary.Entries)
        std::cout << "  " << entry << '\n';
    std::cout << Format(msg::rsinfopackagemade, {a.out, summary.Entries.size(), summary.Size}) << '\n';
}

} // namespace

void AddPackageCommand(CLI::App& app)
{
    // Shared with the callback, which keeps the fields alive after this function has returned; the
    // options below refer to them.
    auto a = std::make_shared<PackageArguments>();
    CLI::App* cmd = app.add_subcommand("package", msg::rshelppackage.name);
    cmd->add_option("--settings", a->settings, msg::rshelppackagesettings.name)
        ->type_name(msg::rshelpsettingsfile.name)
        ->required();
    cmd->add_option("--firmware", a->firmware, msg::rshelppackagefirmware.name)
        ->type_name(msg::rshelpfile.name)
        ->required();
    cmd->add_option("--program-folder", a->programFolder, msg::rshelpprogramfolder.name)
        ->type_name(msg::rshelpfolder.name);
    cmd->add_option("--out", a->out, msg::rshelpout.name)->type_name(msg::rshelpzipfile.name)->required();
    cmd->add_flag("--force", a->force, msg::rshelpforce.name);
    cmd->callback([a] { RunPackage(*a); });
}

} // namespace quarzel::cli
