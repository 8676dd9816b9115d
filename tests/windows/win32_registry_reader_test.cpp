// The Win32 registry reader on keys that scripts/test-windows.sh creates with `wine reg add` before
// the tests run (it sets QUARZEL_WIN_REGISTRY=1 once they exist):
//   HKLM\SOFTWARE\QuarzelTest               Text = "eins", Zahl = DWORD 5, Umlaut = "Gerät über USB",
//                                           subkeys Leer (nothing in it) and Tief\Unten
//   HKLM\HARDWARE\DEVICEMAP\SERIALCOMM      \Device\QuarzelTest7 = "COM7"
//   HKLM\SYSTEM\CurrentControlSet\Enum\USB\VID_16C0&PID_05E1\QZ0007
//                                           FriendlyName = "Quarzel Testadapter (COM7)",
//                                           Device Parameters\PortName = "COM7"
//   and for n = 13, 14: SERIALCOMM \Device\QuarzelUsb<n> = "COM<n>",
//   HKLM\SYSTEM\CurrentControlSet\Enum\USB\VID_16C0&PID_05E2\QZ00<n>
//                                           FriendlyName = "Quarzel Zwillingsadapter (COM<n>)",
//                                           Mfg = "@oem9.inf,%quarzel%;Quarzel Labor",
//                                           DeviceDesc = "@oem9.inf,%twin%;Quarzel Zwillingsadapter",
//                                           Capabilities = DWORD 0xC4,
//                                           Device Parameters\PortName = "COM<n>"
#include "i18n/exception.h"
#include "platform/port_catalogue.h"
#include "platform/win32_registry_reader.h"
#include "tools/port_lists.h"
#include "tools/usb_port_selector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace quarzel
{
namespace
{

using ::testing::UnorderedElementsAre;

// The Windows registry functions expect a subkey path without a leading backslash. Inner
// backslashes stay, and a lone backslash shrinks to the empty path.
TEST(Win32RegistryPaths, LeadingAndTrailingBackslashesAreDropped)
{
    EXPECT_EQ(Win32RegistryReader::SubKeyPath("\\SYSTEM\\CurrentControlSet\\Enum\\"),
              "SYSTEM\\CurrentControlSet\\Enum");
    EXPECT_EQ(Win32RegistryReader::SubKeyPath("HARDWARE\\DEVICEMAP\\SERIALCOMM"),
              "HARDWARE\\DEVICEMAP\\SERIALCOMM");
    EXPECT_EQ(Win32RegistryReader::SubKeyPath("\\"), "");
}

class Win32Registry : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test touches the reader
        // while it is still null.
        if (!std::getenv("QUARZEL_WIN_REGISTRY"))
            GTEST_SKIP() << "QUARZEL_WIN_REGISTRY not set (scripts/test-windows.sh creates the keys)";
        registry = std::make_unique<Win32RegistryReader>();
    }

    // Held through the interface, so the tests use only what RegistryReader offers.
    std::unique_ptr<RegistryReader> registry;
};

TEST_F(Win32Registry, ReadsValuesAndSubkeysOfAKey)
{
    // Three spellings of one key: bare, with outer backslashes, and in lower case. Registry key
    // names ignore case, so each has to show the same contents.
    for (const char* path : {"SOFTWARE\\QuarzelTest", "\\SOFTWARE\\QuarzelTest\\", "\\software\\quarzeltest"})
    {
        auto key = registry->OpenKeyReadOnly(path);
        ASSERT_NE(key, nullptr) << path;
        EXPECT_EQ(key->ValueCount(), 3);
        // Compared without order, because the registry promises none for enumerated values.
        EXPECT_THAT(key->ValueNames(), UnorderedElementsAre("Text", "Zahl", "Umlaut"));
        EXPECT_THAT(key->SubkeyNames(), UnorderedElementsAre("Leer", "Tief"));
        EXPECT_TRUE(key->HasSubkeys());
        EXPECT_EQ(key->ReadString("Text"), "eins");
        EXPECT_EQ(key->ReadString("Umlaut"), "Gerät über USB");
        // A missing value reads as empty text, while a value of another type throws: Zahl is a
        // DWORD, so asking for its text is an error.
        EXPECT_EQ(key->ReadString("Fehlt"), "");
        EXPECT_THROW(key->ReadString("Zahl"), Exception);
        key->Close();
        // A closed key has no count at all, which keeps it apart from an open key without values,
        // whose count is 0.
        EXPECT_EQ(key->ValueCount(), std::nullopt);
    }
}

TEST_F(Win32Registry, EmptyKeyAndMissingKey)
{
    auto empty = registry->OpenKeyReadOnly("\\SOFTWARE\\QuarzelTest\\Leer\\");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->ValueCount(), 0);
    EXPECT_TRUE(empty->ValueNames().empty());
    EXPECT_TRUE(empty->SubkeyNames().empty());
    EXPECT_FALSE(empty->HasSubkeys());

    // A key that does not exist is a null pointer, not an exception, so callers test the result
    // before they use it.
    EXPECT_EQ(registry->OpenKeyReadOnly("\\SOFTWARE\\QuarzelTest\\Fehlt"), nullptr);
    auto deep = registry->OpenKeyReadOnly("SOFTWARE\\QuarzelTest\\Tief\\Unten");
    EXPECT_NE(deep, nullptr);
}

TEST_F(Win32Registry, PortListFindsTheDeviceBehindAComPort)
{
    const std::vector<PortRecord> ports = ListPorts();
    // The machine may have further ports, so the test looks for its own entry instead of comparing
    // the whole list.
    EXPECT_GE(ports.size(), 1u);
    const EntryList items = PortEntries(ports);
    const ListEntry expected{"COM 7: Quarzel Testadapter (COM7) - (USB)", 7};
    EXPECT_NE(std::find(items.begin(), items.end(), expected), items.end());
    // Order goes by port number, not by label: 7 comes before 13, although "COM 13" sorts before
    // "COM 7" as text.
    EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                               [](const ListEntry& x, const ListEntry& y) { return x.Value < y.Value; }));
}

TEST_F(Win32Registry, ReadsNumberValues)
{
    auto key = registry->OpenKeyReadOnly("SOFTWARE\\QuarzelTest");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadDword("Zahl"), 5u);
    // Unlike ReadString, ReadDword does not throw on a value of another type; wrong type and
    // missing value both give nullopt.
    EXPECT_EQ(key->ReadDword("Text"), std::nullopt);
    EXPECT_EQ(key->ReadDword("Fehlt"), std::nullopt);
}

TEST_F(Win32Registry, UsbIdentitiesOfTwoAdaptersOfOneKind)
{
    const auto ports = ListPorts();
    // A port that is not listed gives nullopt, so the comparison fails cleanly instead of
    // dereferencing end().
    const auto find = [&](const std::string& name)
    {
        const auto it =
            std::find_if(ports.begin(), ports.end(), [&](const PortRecord& p) { return p.name == name; });
        return it == ports.end() ? std::optional<UsbIdentity>() : it->usb;
    };
    // Vendor and product come from VID_16C0&PID_05E2 and the serial number from the instance key
    // QZ0013. Of "@oem9.inf,%quarzel%;Quarzel Labor" only the text after the semicolon remains.
    EXPECT_EQ(find("COM13"),
              (UsbIdentity{0x16C0, 0x05E2, "QZ0013", "Quarzel Labor", "Quarzel Zwillingsadapter"}));
    EXPECT_EQ(find("COM14"),
              (UsbIdentity{0x16C0, 0x05E2, "QZ0014", "Quarzel Labor", "Quarzel Zwillingsadapter"}));
    // Without DeviceDesc and Capabilities: the friendly name less its port, the instance name.
    EXPECT_EQ(find("COM7"), (UsbIdentity{0x16C0, 0x05E1, "QZ0007", "", "Quarzel Testadapter"}));

    const auto system = [] { return ListPorts(); };
    // Letter case does not matter in an identity, and the numbers may lack leading zeros: 5E2
    // below means 05E2. The serial number is what separates the two adapters.
    EXPECT_EQ(ResolvePortValue("usb:16c0:05e2:qz0014", system), "COM14");
    EXPECT_EQ(ResolvePortValue("USB:16C0:5E2:QZ0013", system), "COM13");
    // Without a serial number both adapters fit, and the call must refuse rather than pick one. It
    // is caught by hand because the message is checked too: it has to name each candidate with its
    // serial number.
    try
    {
        ResolvePortValue("usb:16c0:05e2", system);
        ADD_FAILURE() << "an identity of two adapters resolved";
    }
    catch (const Exception& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  "Die USB-Kennung \"usb:16c0:05e2\" passt auf mehrere COM-Ports: COM13 "
                  "(16C0:05E2, QZ0013), COM14 (16C0:05E2, QZ0014)");
    }
}

} // namespace
} // namespace quarzel
