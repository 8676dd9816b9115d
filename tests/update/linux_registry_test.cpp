/*
 * Builds small sysfs trees in a temporary folder and checks which COM ports the registry view
 * makes of them. Each test lays out the tree or the port links first, then constructs
 * LinuxRegistryReader over them, and last runs ListComPorts, GetComPortCount or ListPortIdentities
 * on that reader. The expected lists pin the numbering: ttyS0 is COM1, ttyUSB0 COM33, ttyUSB1
 * COM34 and ttyACM0 COM65, unless a link claims the number.
 */
#include "platform/com_port_names.h"
#include "platform/linux_registry_reader.h"
#include "tools/port_identity.h"
#include "tools/port_lists.h"
#include "tools/usb_port_selector.h"

#include "i18n/exception.h"
#include "tests/support/temp_dir.h"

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

void Write(const fs::path& file, const std::string& text)
{
    // Parent folders are made on the way, so a test can name an attribute before its device folder
    // exists. The newline stands for the one sysfs attributes end with; the expected names and ids
    // below hold none, so the reader has to drop it.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// /sys/class/tty/<tty>/device -> devicePath (below sysfs/devices).
void AddTty(const fs::path& sysfs, const std::string& tty, const std::string& devicePath)
{
    const fs::path device = sysfs / "devices" / devicePath;
    fs::create_directories(device);
    fs::create_directories(sysfs / "class" / "tty" / tty);
    fs::create_directory_symlink(device, sysfs / "class" / "tty" / tty / "device");
}

TEST(LinuxRegistryView, UsbAndBuiltInPortsShapedLikeTheWindowsRegistry)
{
    TempDir dir;
    const fs::path sys = dir.Path() / "sys";
    // An FTDI adapter: the tty's device is the usb-serial port below the interface.
    const std::string ftdi = "pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0";
    AddTty(sys, "ttyUSB0", ftdi);
    // The ids sit two levels above this tty's device but one level above ttyACM0's, so no fixed
    // number of parents finds both.
    Write(sys / "devices/pci0000:00/usb1/1-1/idVendor", "0403");
    Write(sys / "devices/pci0000:00/usb1/1-1/idProduct", "6001");
    Write(sys / "devices/pci0000:00/usb1/1-1/serial", "A50285BI");
    Write(sys / "devices/pci0000:00/usb1/1-1/product", "FT232R USB UART");
    // A CDC device without a serial number: its instance is the USB path.
    AddTty(sys, "ttyACM0", "pci0000:00/usb1/1-2/1-2:1.0");
    Write(sys / "devices/pci0000:00/usb1/1-2/idVendor", "2341");
    Write(sys / "devices/pci0000:00/usb1/1-2/idProduct", "0043");
    Write(sys / "devices/pci0000:00/usb1/1-2/product", "Arduino Uno");
    // A real built-in UART and an empty slot (type 0) on the platform bus.
    AddTty(sys, "ttyS0", "pnp0/00:05");
    Write(sys / "class/tty/ttyS0/type", "4");
    fs::create_directories(sys / "bus/pnp");
    // The name of the folder this link leads to, pnp, is what appears as (PNP) in the list;
    // UsbIdentitiesFromSysfs leaves the link out and gets (SERIAL).
    fs::create_directory_symlink(sys / "bus/pnp", sys / "devices/pnp0/00:05/subsystem");
    AddTty(sys, "ttyS1", "platform/serial8250");
    Write(sys / "class/tty/ttyS1/type", "0");
    // A virtual terminal has no device.
    fs::create_directories(sys / "class/tty/tty0");

    LinuxRegistryReader reg(sys.string(), {});
    EntryList items;
    ListComPorts(reg, items);
    // Counted are ttyS0, ttyUSB0 and ttyACM0; ttyS1 is out by its type 0 and tty0 by its missing
    // device.
    EXPECT_EQ(GetComPortCount(reg), 3);
    EXPECT_EQ(items, (EntryList{{"COM 1: /dev/ttyS0 - (PNP)", 1},
                                {"COM 33: FT232R USB UART - (USB)", 33},
                                {"COM 65: Arduino Uno - (USB)", 65}}));
    auto key = reg.OpenKeyReadOnly(
        "\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001\\A50285BI\\Device Parameters");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("PortName"), "COM33");
    // Both spellings of a path open, with and without the leading backslash. The last part is 1-2,
    // the USB path, as this device has no serial file.
    EXPECT_TRUE(reg.OpenKeyReadOnly("SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_2341&PID_0043\\1-2"));
}

TEST(LinuxRegistryView, ListsAPseudoTerminalRegisteredInThePortFolder)
{
    TempDir dir;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string pts = ::ptsname(master);

    ::setenv("QUARZEL_PORTS_DIR", (dir.Path() / "ports").c_str(), 1);
    // The folder variable has to stay set from here until ListComPortLinks has run, so that both
    // work on the test's folder.
    RegisterComPortLink(7, pts);
    // A link to a device that is gone names no port.
    RegisterComPortLink(8, (dir.Path() / "gone").string());
    // The sysfs folder was never created, so the links alone give ports. The reader is built while
    // the master is open: closing it removes the pts device, and a link whose device is gone names
    // no port.
    LinuxRegistryReader reg((dir.Path() / "empty-sys").string(), ListComPortLinks());
    ::unsetenv("QUARZEL_PORTS_DIR");
    ::close(master);

    EntryList items;
    ListComPorts(reg, items);
    EXPECT_EQ(items, (EntryList{{"COM 7: " + pts + " - (ROOT)", 7}}));
}

TEST(LinuxRegistryView, ALinkOverridesTheFixedRule)
{
    TempDir dir;
    const fs::path sys = dir.Path() / "sys";
    AddTty(sys, "ttyS0", "platform/serial8250");
    Write(sys / "class/tty/ttyS0/type", "4");
    fs::create_directories(dir.Path() / "dev");
    std::ofstream(dir.Path() / "dev" / "other") << "";
    // COM1 now names another device, so ttyS0 is no longer reachable as COM1.
    LinuxRegistryReader reg(sys.string(), {{1, (dir.Path() / "dev" / "other").string(), true}});
    EntryList items;
    ListComPorts(reg, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Value, 1);
    EXPECT_NE(items[0].Text.find("/dev/other - (ROOT)"), std::string::npos) << items[0].Text;
}

// One USB adapter behind tty: usb device at devices/<usbPath>, the tty below its first interface.
void AddUsbAdapter(const fs::path& sys, const std::string& tty, const std::string& usbPath,
                   const std::map<std::string, std::string>& attributes)
{
    // For ttyUSB0 at pci0000:00/usb1/1-1 the tty's device becomes
    // pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0, while the attributes go into the 1-1 folder.
    AddTty(sys, tty, usbPath + "/" + fs::path(usbPath).filename().string() + ":1.0/" + tty);
    for (const auto& [name, value] : attributes)
        Write(sys / "devices" / usbPath / name, value);
}

TEST(LinuxRegistryView, UsbIdentitiesFromSysfs)
{
    TempDir dir;
    const fs::path sys = dir.Path() / "sys";
    const std::map<std::string, std::string> kind = {{"idVendor", "16c0"},
                                                     {"idProduct", "05e1"},
                                                     {"manufacturer", "Quarzel Labor"},
                                                     {"product", "Testadapter"}};
    auto first = kind, second = kind;
    first["serial"] = "QZ0001";
    second["serial"] = "qz0002";
    AddUsbAdapter(sys, "ttyUSB0", "pci0000:00/usb1/1-1", second);
    AddUsbAdapter(sys, "ttyUSB1", "pci0000:00/usb1/1-2", first);
    // Without a serial number the USB path names the instance; it is no serial number.
    AddUsbAdapter(sys, "ttyACM0", "pci0000:00/usb1/1-3", {{"idVendor", "4A20"}, {"idProduct", "0017"}});
    AddTty(sys, "ttyS0", "pnp0/00:05");
    Write(sys / "class/tty/ttyS0/type", "4");

    LinuxRegistryReader reg(sys.string(), {});
    const std::vector<PortIdentity> expected = {
        {1, std::nullopt},
        {33, UsbIdentity{0x16C0, 0x05E1, "qz0002", "Quarzel Labor", "Testadapter"}},
        {34, UsbIdentity{0x16C0, 0x05E1, "QZ0001", "Quarzel Labor", "Testadapter"}},
        {65, UsbIdentity{0x4A20, 0x0017, "", "", ""}},
    };
    EXPECT_EQ(ListPortIdentities(reg), expected);
    // The selector works on the expected list, so its checks do not hang on what the reader
    // returned. Hex ids match in either case and without leading zeros (5e1 is 0x05E1), and qz0002
    // is found as QZ0002.
    EXPECT_EQ(UsbPortSelector("usb:16C0:05E1:QZ0002").Resolve(expected), "COM33");
    EXPECT_EQ(UsbPortSelector("usb:16c0:5e1:qz0001").Resolve(expected), "COM34");
    EXPECT_EQ(UsbPortSelector("usb:4a20:17").Resolve(expected), "COM65");
    // Two adapters share these ids and no serial number tells them apart, so the choice is refused
    // rather than guessed.
    EXPECT_THROW(UsbPortSelector("usb:16c0:05e1").Resolve(expected), Exception);
    // The port list's entries stay as they were.
    EntryList items;
    ListComPorts(reg, items);
    EXPECT_EQ(items, (EntryList{{"COM 1: /dev/ttyS0 - (SERIAL)", 1},
                                {"COM 33: Testadapter - (USB)", 33},
                                {"COM 34: Testadapter - (USB)", 34},
                                {"COM 65: /dev/ttyACM0 - (USB)", 65}}));
}

} // namespace
} // namespace quarzel
