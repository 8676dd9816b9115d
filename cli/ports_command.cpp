#include "cli/commands.h"

#include "i18n/catalogue.h"
#include "platform/system_registry.h"
#include "tools/port_lists.h"

#include <iostream>

namespace quarzel::cli
{
namespace
{

void RunPorts()
{
    auto registry = CreateSystemRegistryReader();
    if (GetComPortCount(*registry) <= 0)
    {
        std::cerr << i18n::Text(msg::rscomerrnoport) << '\n' << i18n::Text(msg::rscominfonoport) << '\n';
        throw CLI::RuntimeError(ExitFailed);
    }
    EntryList ports;
    ListComPorts(*registry, ports);
    for (const ListEntry& entry : ports)
        std::cout << entry.Text << '\n';
}

} // namespace

void AddPortsCommand(CLI::App& app)
{
    CLI::App* cmd = app.add_subcommand("ports", "COM-Ports mit Gerätenamen auflisten");
    cmd->callback([] { RunPorts(); });
}

} // namespace quarzel::cli
