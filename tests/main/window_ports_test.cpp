// The port list follows adapters that are plugged in or pulled out, and names USB devices in the
// hints of its entries.
#include "main/port_watcher.h"
#include "tools/port_identity.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QTest>

#ifdef _WIN32
#include "platform/win32_windows.h"
#endif

namespace quarzel::test
{
namespace
{

class WindowPorts : public WindowFixture
{
  protected:
    WindowPorts()
    {
        std::filesystem::create_directories(DevFolder);
        for (const PluggedDevice& d : *Devices)
            std::ofstream(Node(d.Number)) << "";
    }

    std::filesystem::path Node(int number) const { return DevFolder / ("ttyUSB" + std::to_string(number)); }

    MainWindow& StartWatched()
    {
        auto env = Env();
        auto devices = Devices;
        env.ports = [devices] { return RegistryPortsOf(*devices); };
        env.portFolders = std::vector<std::string>{DevFolder.string()};
        Window = std::make_unique<MainWindow>(env);
        Window->show();
        QCoreApplication::processEvents();
        return *Window;
    }

    // What the system does when an adapter comes or goes: a device node in the watched folder on
    // Linux, the broadcast to every top-level window on Windows.
    void Plug(int number, const std::string& serial)
    {
        Devices->push_back({number, QuarzelAdapter, serial});
        Announce(number, true);
    }
    void Unplug(int number)
    {
        std::erase_if(*Devices, [number](const PluggedDevice& d) { return d.Number == number; });
        Announce(number, false);
    }
    void Announce([[maybe_unused]] int number, [[maybe_unused]] bool present)
    {
#ifdef _WIN32
        SendMessageW(reinterpret_cast<HWND>(Window->winId()), WM_DEVICECHANGE,
                     0x0007 /* DBT_DEVNODES_CHANGED */, 0);
#else
        if (present)
            std::ofstream(Node(number)) << "";
        else
            std::filesystem::remove(Node(number));
#endif
    }

    QComboBox* Ports() const
    {
        return Ctl<QComboBox>(*Window, "cmbComPort");
    }

    std::vector<std::string> Entries() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < Ports()->count(); ++i)
            texts.push_back(Ports()->itemText(i).toStdString());
        return texts;
    }

    // Waits for the list to show expected (the watcher lets a burst settle first).
    void ExpectEntries(const std::vector<std::string>& expected)
    {
        (void)QTest::qWaitFor([&] { return Entries() == expected; }, 10000);
        EXPECT_EQ(Entries(), expected);
    }

    std::string ToolTipOf(int index) const
    {
        return Ports()->itemData(index, Qt::ToolTipRole).toString().toStdString();
    }

    std::filesystem::path DevFolder = Temp.Path() / "dev";
    std::shared_ptr<std::vector<PluggedDevice>> Devices =
        std::make_shared<std::vector<PluggedDevice>>(std::vector<PluggedDevice>{{3, "", ""}, {7, QuarzelAdapter, "QZ0007"}});
};

const std::string Com5 = "COM 5: Quarzel Testadapter (COM5) - (USB)";
const std::string Com7 = "COM 7: Quarzel Testadapter (COM7) - (USB)";

TEST_F(WindowPorts, EntriesKeepTheirTextAndNameTheUsbDeviceInTheirHint)
{
    StartWatched();
    ASSERT_EQ(Entries(), (std::vector<std::string>{"COM 3", Com7}));
    EXPECT_FALSE(Ports()->itemData(0, Qt::ToolTipRole).isValid());
    EXPECT_EQ(
        ToolTipOf(1),
        "USB-Gerät 16C0:05E1\nSeriennummer: QZ0007\nHersteller: Quarzel Labor\nProdukt: Quarzel Testadapter");
}

TEST_F(WindowPorts, ListFollowsPluggedAndPulledAdaptersAndKeepsTheSelection)
{
    StartWatched();
    Ports()->setCurrentIndex(1);

    Plug(5, "QZ0005");
    ExpectEntries({"COM 3", Com5, Com7});
    EXPECT_EQ(Ports()->currentText().toStdString(), Com7);
    EXPECT_EQ(
        ToolTipOf(1),
        "USB-Gerät 16C0:05E1\nSeriennummer: QZ0005\nHersteller: Quarzel Labor\nProdukt: Quarzel Testadapter");

    Unplug(3);
    ExpectEntries({Com5, Com7});
    EXPECT_EQ(Ports()->currentText().toStdString(), Com7);
    EXPECT_EQ(Ports()->toolTip().toStdString(), Com7);

    // The chosen adapter pulled: no other port is taken in its place ...
    Unplug(7);
    ExpectEntries({Com5});
    EXPECT_EQ(Ports()->currentIndex(), -1);
    EXPECT_EQ(Window->ReadUpdateOptions().ComPort, std::nullopt);

    // ... and plugged in again, it is chosen again.
    Plug(7, "QZ0007");
    ExpectEntries({Com5, Com7});
    EXPECT_EQ(Ports()->currentText().toStdString(), Com7);
    EXPECT_EQ(Window->ReadUpdateOptions().ComPort, 7);
}

// A change that comes while a run is busy waits for its end.
TEST(PortWatcherTest, ReportsOnceTheBurstSettledAndNotWhileBusy)
{
    WindowTestApp();
    TempDir temp;
    int reports = 0;
    bool busy = true;
    PortWatcher watcher(
        {temp.Path().string()}, [&] { ++reports; }, [&] { return busy; });

#ifdef _WIN32
    watcher.Notice();
    watcher.Notice();
#else
    std::ofstream(temp.Path() / "ttyUSB0") << "";
    std::ofstream(temp.Path() / "ttyUSB1") << "";
#endif
    QTest::qWait(1500);
    EXPECT_EQ(reports, 0);
    busy = false;
    (void)QTest::qWaitFor([&] { return reports > 0; }, 10000);
    QTest::qWait(700);
    EXPECT_EQ(reports, 1);
}

#ifndef _WIN32
// udev makes /dev/serial/by-id with the first adapter; from then on its links count too.
TEST(PortWatcherTest, WatchesAFolderThatAppearsLater)
{
    WindowTestApp();
    TempDir temp;
    const auto byId = temp.Path() / "serial" / "by-id";
    int reports = 0;
    PortWatcher watcher(
        {temp.Path().string(), byId.string()}, [&] { ++reports; }, [] { return false; });

    std::filesystem::create_directories(byId);
    (void)QTest::qWaitFor([&] { return reports == 1; }, 10000);
    ASSERT_EQ(reports, 1);
    std::filesystem::create_symlink("../../ttyUSB0", byId / "usb-Quarzel_Testadapter_QZ0001-if00-port0");
    (void)QTest::qWaitFor([&] { return reports == 2; }, 10000);
    EXPECT_EQ(reports, 2);
}
#endif

} // namespace
} // namespace quarzel::test
