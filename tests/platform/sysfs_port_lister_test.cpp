/*
 * Builds small imitations of the sysfs tree in a temporary folder and checks which COM ports the
 * lister makes of them. The helpers create the class link and the device folders, then
 * ListSysfsPorts turns them into records. These are compared directly, as the entries PortEntries
 * derives from them, and as input for UsbPortSelector. One test uses a real pseudo-terminal,
 * registered by a link in the port folder.
 */
#include "platform/com_port_names.h"
#include "platform/sysfs_port_lister.h"
#include "tools/port_lists.h"
#include "tools/usb_port_selector.h"

#include "i18n/exception.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <optional>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdlib.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarzel
{
namespace
{

using test::TempDir;

// Creates missing parent folders, so attributes can be written in any order. The line end imitates
// sysfs; the expected records show that the lister strips it.
void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// /sys/class/tty/<tty>/device -> devicePath (below sysfs/devices).
void AddTty(const fs::path& sysfs, const std::string& tty, const std::string& devicePath)
{
    const fs::path device = sysfs / "devices" / devicePath;
    fs::create_directories(device);
    fs::create_directories(sysfs / "class" / "tty" / tty);
    // Creating the link fails if it already exists, so a tty can be added only once per tree.
    fs::create_directory_symlink(device, sysfs / "class" / "tty" / tty / "device");
}

TEST(SysfsPortLister, UsbAndBuiltInPorts)
{
    TempDir dir;
    const fs::path sys = dir.Path() / "sys";
    // An FTDI adapter: the tty's device is the usb-serial port below the interface.
    const std::string ftdi = "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0";
    // The link ends at .../1-1/1-1:1.0/ttyUSB0 while the USB attributes lie in 1-1, so the lister
    // has to climb two levels to find them.
    AddTty(sys, "ttyUSB0", ftdi);
    Write(sys / "devices/pci0000:00/usb1/1-1/idVendor", "0403");
    Write(sys / "devices/pci0000:00/usb1/1-1/idProduct", "6001");
    Write(sys / "devices/pci0000:00/usb1/1-1/serial", "A50285BI");
    Write(sys / "devices/pci0000:00/usb1/1-1/product", "FT232R USB UART");
    // A CDC device without a serial number: its instance is the USB path.
    AddTty(sys, "ttyACM0", "pci0000:00/usb1/1-2/1-2:1.0");
    // Here the tty's device is the interface itself, so the attributes are only one level up.
    Write(sys / "devices/pci0000:00/usb1/1-2/idVendor", "2341");
    Write(sys / "devices/pci0000:00/usb1/1-2/idProduct", "0043");
    Write(sys / "devices/pci0000:00/usb1/1-2/product", "Arduino Uno");
    // A real built-in UART and an empty slot (type 0) on the platform bus.
    AddTty(sys, "ttyS0", "pnp0/00:05");
    Write(sys / "class/tty/ttyS0/type", "4");
    fs::create_directories(sys / "bus/pnp");
    // The name of the link's target supplies the label (PNP). The same device without this link is
    // labelled (SERIAL) in UsbIdentitiesFromSysfs.
    fs::create_directory_symlink(sys / "bus/pnp", sys / "devices/pnp0/00:05/subsystem");
    AddTty(sys, "ttyS1", "platform/serial8250");
    Write(sys / "class/tty/ttyS1/type", "0");
    // A virtual terminal has no device.
    fs::create_directories(sys / "class/tty/tty0");

    // No port links are passed, so the numbers come from the fixed rule alone.
    const auto ports = ListSysfsPorts(sys.string(), {});
    ASSERT_EQ(ports.size(), 3u);
    // Each kind of tty has its own number range: ttyS0 is COM 1, ttyUSB0 is COM 33 and ttyACM0 is
    // COM 65. The empty slot ttyS1 and the device-less tty0 do not appear.
    EXPECT_EQ(PortEntries(ports), (EntryList{{"COM 1: /dev/ttyS0 - (PNP)", 1},
                                             {"COM 33: FT232R USB UART - (USB)", 33},
                                             {"COM 65: Arduino Uno - (USB)", 65}}));
    // Without a product text the device path serves as the description, and a built-in port has no
    // USB identity.
    EXPECT_EQ(ports[0], (PortRecord{"COM1", "/dev/ttyS0", "/dev/ttyS0 - (PNP)", std::nullopt}));
    EXPECT_EQ(ports[1], (PortRecord{"COM33", "/dev/ttyUSB0", "FT232R USB UART - (USB)",
                                    UsbIdentity{0x0403, 0x6001, "A50285BI", "", "FT232R USB UART"}}));
    EXPECT_EQ(ports[2].device, "/dev/ttyACM0");
    EXPECT_EQ(ports[2].usb, (UsbIdentity{0x2341, 0x0043, "", "", "Arduino Uno"}));
}

TEST(SysfsPortLister, ListsAPseudoTerminalRegisteredInThePortFolder)
{
    TempDir dir;
    // The master stays open until the ports have been listed; closing it earlier would remove the
    // slave device that the link points to.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string pts = ::ptsname(master);

    // Held in an optional so that the variable can be put back right after the listing, before the
    // expectations run. Registering and listing the links must both happen while it is set.
    std::optional<test::ScopedEnvironment> portFolder(std::in_place, "QUARZEL_PORTS_DIR", (dir.Path() / "ports").string());
    RegisterComPortLink(7, pts);
    // A link to a device that is gone names no port.
    RegisterComPortLink(8, (dir.Path() / "gone").string());
    // The sysfs folder does not exist, which is no error; the one port found comes from the link.
    const auto ports = ListSysfsPorts((dir.Path() / "empty-sys").string(), ListComPortLinks());
    portFolder.reset();
    ::close(master);

    EXPECT_EQ(PortEntries(ports), (EntryList{{"COM 7: " + pts + " - (ROOT)", 7}}));
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].device, pts);
}

TEST(SysfsPortLister, ALinkOverridesTheFixedRule)
{
    TempDir dir;
    const fs::path sys = dir.Path() / "sys";
    // With type 4 this tty would be listed as COM1 if no link claimed that number.
    AddTty(sys, "ttyS0", "platform/serial8250");
    Write(sys / "class/tty/ttyS0/type", "4");
    fs::create_directories(dir.Path() / "dev");
    std::ofstream(dir.Path() / "dev" / "other") << "";
    // COM1 now names another device, so ttyS0 is no longer reachable as COM1.
    const auto items =
        PortEntries(ListSysfsPorts(sys.string(), {{1, (dir.Path() / "dev" / "other").string(), true}}));
    // The link replaces the fixed entry, and ttyS0 is not moved to another free number.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Value, 1);
    EXPECT_NE(items[0].Text.find("/dev/other - (ROOT)"), std::string::npos) << items[0].Text;
}

// One USB adapter behind tty: usb device at devices/<usbPath>, the tty below its first interface.
void AddUsbAdapter(const fs::path& sys, const std::string& tty, const std::string& usbPath,
                   const std::map<std::string, std::string>& attributes)
{
    // For usbPath pci0000:00/usb1/1-1 and ttyUSB0 this gives pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0,
    // the layout of a usb-serial adapter.
    AddTty(sys, tty, usbPath + "/" + fs::path(usbPath).filename().string() + ":1.0/" + tty);
    for (const auto& [name, value] : attributes)
        Write(sys / "devices" / usbPath / name, value);
}

TEST(SysfsPortLister, UsbIdentitiesFromSysfs)
{
    TempDir dir;
    const fs::path sys = dir.Path() / "sys";
    // Both adapters share these attributes, so only the serial number tells them apart.
    const std::map<std::string, std::string> kind = {{"idVendor", "16c0"},
                                                     {"idProduct", "05e1"},
                                                     {"manufacturer", "Quarzel Labor"},
                                                     {"product", "Testadapter"}};
    auto first = kind, second = kind;
    first["serial"] = "QZ0001";
    second["serial"] = "qz0002";
    // The higher serial number goes to the lower tty, which shows that the order follows the tty
    // and not the serial number.
    AddUsbAdapter(sys, "ttyUSB0", "pci0000:00/usb1/1-1", second);
    AddUsbAdapter(sys, "ttyUSB1", "pci0000:00/usb1/1-2", first);
    // Without a serial number the USB path names the instance; it is no serial number.
    AddUsbAdapter(sys, "ttyACM0", "pci0000:00/usb1/1-3", {{"idVendor", "4A20"}, {"idProduct", "0017"}});
    AddTty(sys, "ttyS0", "pnp0/00:05");
    Write(sys / "class/tty/ttyS0/type", "4");

    const auto ports = ListSysfsPorts(sys.string(), {});
    std::vector<std::pair<std::string, std::optional<UsbIdentity>>> identities;
    for (const PortRecord& port : ports)
        identities.push_back({port.name, port.usb});
    const std::vector<std::pair<std::string, std::optional<UsbIdentity>>> expected = {
        {"COM1", std::nullopt},
        {"COM33", UsbIdentity{0x16C0, 0x05E1, "qz0002", "Quarzel Labor", "Testadapter"}},
        {"COM34", UsbIdentity{0x16C0, 0x05E1, "QZ0001", "Quarzel Labor", "Testadapter"}},
        {"COM65", UsbIdentity{0x4A20, 0x0017, "", "", ""}},
    };
    // Identities keep the serial number's case as sysfs gives it, while vendor and product are
    // read as hexadecimal numbers.
    EXPECT_EQ(identities, expected);
    // Serial numbers match regardless of case: QZ0002 finds qz0002.
    EXPECT_EQ(UsbPortSelector("usb:16C0:05E1:QZ0002").Resolve(ports), "COM33");
    // Leading zeros may be left out, since 5e1 and 05e1 are the same number.
    EXPECT_EQ(UsbPortSelector("usb:16c0:5e1:qz0001").Resolve(ports), "COM34");
    // No serial number is needed when only one adapter has this vendor and product.
    EXPECT_EQ(UsbPortSelector("usb:4a20:17").Resolve(ports), "COM65");
    // Two adapters fit, so Resolve refuses to choose one.
    EXPECT_THROW(UsbPortSelector("usb:16c0:05e1").Resolve(ports), Exception);
    // The port list's entries stay as they were.
    EXPECT_EQ(PortEntries(ports), (EntryList{{"COM 1: /dev/ttyS0 - (SERIAL)", 1},
                                             {"COM 33: Testadapter - (USB)", 33},
                                             {"COM 34: Testadapter - (USB)", 34},
                                             {"COM 65: /dev/ttyACM0 - (USB)", 65}}));
}

// An adapter with several ports (one interface each): every port names the device, so its serial
// number alone does not choose one of them.
TEST(SysfsPortLister, EveryPortOfAMultiPortAdapterNamesItsDevice)
{
    TempDir dir;
    const fs::path sys = dir.Path() / "sys";
    // Both ttys hang below the same device 1-4, on interfaces 1.0 and 1.1, so one set of
    // attributes describes them both.
    AddTty(sys, "ttyUSB2", "pci0000:00/usb1/1-4/1-4:1.0/ttyUSB2");
    AddTty(sys, "ttyUSB3", "pci0000:00/usb1/1-4/1-4:1.1/ttyUSB3");
    for (const auto& [name, value] : std::map<std::string, std::string>{
             {"idVendor", "0403"}, {"idProduct", "6011"}, {"serial", "FT4X"}, {"product", "Quad RS232"}})
        Write(sys / "devices/pci0000:00/usb1/1-4" / name, value);

    const auto ports = ListSysfsPorts(sys.string(), {});
    const UsbIdentity quad{0x0403, 0x6011, "FT4X", "", "Quad RS232"};
    EXPECT_EQ(ports, (std::vector<PortRecord>{{"COM35", "/dev/ttyUSB2", "Quad RS232 - (USB)", quad},
                                              {"COM36", "/dev/ttyUSB3", "Quad RS232 - (USB)", quad}}));
    // FirstMatch accepts the ambiguity and returns the number of the first fitting port, whereas
    // Resolve throws for the same device.
    EXPECT_EQ(UsbPortSelector("usb:0403:6011:ft4x").FirstMatch(ports), 35);
    EXPECT_THROW(UsbPortSelector("usb:0403:6011:FT4X").Resolve(ports), Exception);
}

} // namespace
} // namespace quarzel
