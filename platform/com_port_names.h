#pragma once

#include "platform/port_name.h"

#include <string>
#include <vector>

// The one place that knows how "COM<n>" names map to Linux serial devices.
//
// Fixed rule: /dev/ttyS<k> is COM<k+1> (k 0..31), /dev/ttyUSB<k> is COM<k+33> (k 0..31),
// /dev/ttyACM<k> is COM<k+65> (k 0..190). A per-user folder of symbolic links named COM<n> maps any
// other device (a pseudo-terminal, a by-id path) and overrides the rule. The folder is
// $QUARZEL_PORTS_DIR when set (tests, simulators), else $XDG_CONFIG_HOME/quarzel/ports, else
// ~/.config/quarzel/ports.
namespace quarzel
{

struct ComPortLink
{
    int Number = 0;     // n of COM<n>
    std::string Target; // device the link points to (absolute)
    // The link names a port: its device exists and the program that registered it (if one did,
    // see ComPortRegistration) still runs. A link that is not a port is ignored by listing and
    // opening alike.
    bool IsPort = false;
};

// The folder of COM<n> links (it need not exist).
std::string ComPortFolder();

// Device by the fixed rule: 1 -> "/dev/ttyS0", 33 -> "/dev/ttyUSB0", 65 -> "/dev/ttyACM0"; "" outside.
std::string FixedRuleDevice(int number);
// COM number of a device by the fixed rule ("/dev/ttyUSB2" or "ttyUSB2" -> 35); 0 when none applies.
int FixedRuleComNumber(const std::string& device);

// Device path of COM<number>: the link in the folder when it names a port (ComPortLink::IsPort),
// else the fixed rule; "" when neither maps it.
std::string ComPortDevice(int number);
// The COM number a device is known by: the lowest link in the folder that names it as a port, else
// the fixed rule while no link has taken that number; 0 when none.
int ComNumberOfDevice(const std::string& device);

// The links in the folder, sorted by number; entries not named COM<n> or not symbolic links are skipped.
std::vector<ComPortLink> ListComPortLinks();

// The owner record of COM<number> (see ComPortRegistration).
std::string ComPortOwnerRecord(int number);

// Creates or replaces the link COM<number> -> device (device made absolute), creating the folder.
// Throws std::system_error on failure, std::invalid_argument on a bad number.
void RegisterComPortLink(int number, const std::string& device);
// Removes COM<number>; with expectedTarget given, only while it still points there (so a simulator
// never removes a link that someone else has taken over since). True when a link was removed.
bool UnregisterComPortLink(int number, const std::string& expectedTarget = {});

} // namespace quarzel
