// What a port that cannot be opened tells the user to do: join the device's group, or close the
// programs that hold it.
#include "platform/device_access_info.h"
#include "platform/port_access_hint.h"
#include "platform/serial_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quarzel
{
namespace
{

// The POSIX port throws errno values in the system's category. On Windows that category holds Win32
// codes, so there the same errno values go in the generic one.
std::error_code Errno(int value)
{
#ifdef _WIN32
    return {value, std::generic_category()};
#else
    return {value, std::system_category()};
#endif
}

class FakeAccessInfo : public DeviceAccessInfo
{
  public:
    std::string group;
    std::vector<std::string> holders;
    std::string GrantingGroup(const std::string&) const override { return group; }
    std::vector<std::string> Holders(const std::string&) const override { return holders; }
};

TEST(PortAccessHint, NamesTheRemedyWhereTheSystemTellsIt)
{
    struct Case
    {
        const char* name;
        std::error_code code;
        std::string group;
        std::vector<std::string> holders;
        ConnectionHint hint;
        std::string text;
    };
    const Case cases[] = {
        {"permission, dialout",
         Errno(EACCES),
         "dialout",
         {},
         ConnectionHint::PermissionDenied,
         "Hinweis: Keine Berechtigung für /dev/ttyUSB0. Das Gerät gehört der Gruppe \"dialout\": mit \"sudo "
         "usermod -aG dialout $USER\" beitreten und danach neu anmelden."},
        {"permission, no group to join", Errno(EACCES), "", {}, ConnectionHint::None, ""},
        {"permission, only root's group", Errno(EPERM), "root", {}, ConnectionHint::None, ""},
        {"busy, two holders",
         SerialErrc::Busy,
         "dialout",
         {"minicom (PID 12)", "screen (PID 40)"},
         ConnectionHint::PortHeld,
         "Hinweis: /dev/ttyUSB0 wird gehalten von: minicom (PID 12), screen (PID 40)"},
        {"busy, holders unknown", SerialErrc::Busy, "dialout", {}, ConnectionHint::None, ""},
        {"busy, by the system's code",
         Errno(EBUSY),
         "dialout",
         {"minicom (PID 12)"},
         ConnectionHint::PortHeld,
         "Hinweis: /dev/ttyUSB0 wird gehalten von: minicom (PID 12)"},
        {"no such port", SerialErrc::NoSuchPort, "dialout", {"minicom (PID 12)"}, ConnectionHint::None, ""},
    };
    for (const Case& c : cases)
    {
        FakeAccessInfo info;
        info.group = c.group;
        info.holders = c.holders;
        const PortAccessHint hint = PortAccessHintFor(c.code, "/dev/ttyUSB0", info);
        EXPECT_EQ(hint.Class, c.hint) << c.name;
        EXPECT_EQ(hint.Text, c.text) << c.name;
    }
}

} // namespace
} // namespace quarzel
