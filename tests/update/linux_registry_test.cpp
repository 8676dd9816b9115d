#include "platform/com_port_names.h"
#include "platform/linux_registry_reader.h"
#include "tools/port_lists.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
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
    fs::create_directory_symlink(sys / "bus/pnp", sys / "devices/pnp0/00:05/subsystem");
    AddTty(sys, "ttyS1", "platform/serial8250");
    Write(sys / "class/tty/ttyS1/type", "0");
    // A virtual terminal has no device.
    fs::create_directories(sys / "class/tty/tty0");

    LinuxRegistryReader reg(sys.string(), {});
    EntryList items;
    ListComPorts(reg, items);
    EXPECT_EQ(GetComPortCount(reg), 3);
    EXPECT_EQ(items, (EntryList{{"COM 1: /dev/ttyS0 - (PNP)", 1},
                                {"COM 33: FT232R USB UART - (USB)", 33},
                                {"COM 65: Arduino Uno - (USB)", 65}}));
    auto key = reg.OpenKeyReadOnly(
        "\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0403&PID_6001\\A50285BI\\Device Parameters");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadString("PortName"), "COM33");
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
    RegisterComPortLink(7, pts);
    // A link to a device that is gone names no port.
    RegisterComPortLink(8, (dir.Path() / "gone").string());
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

} // namespace
} // namespace quarzel
