#pragma once

#include "main/app_shell.h"
#include "main/dialogs.h"
#include "main/file_open_dialog.h"
#include "main/main_window.h"
#include "platform/create_serial_port.h"
#include "platform/win32_port_lister.h"
#include "tests/support/find_control.h"
#include "tests/support/memory_registry_reader.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quarzel::test
{

// The one QApplication of the window tests, off-screen unless the caller chose a platform; on
// Windows (and under Wine, which hides QT_QPA_PLATFORM) on the desktop.
inline QApplication& WindowTestApp()
{
    static int argc = 1;
    static char name[] = "window_tests";
    static char* argv[] = {name, nullptr};
#ifndef _WIN32
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // Never destroyed: a static application object is torn down by the exit handlers after Qt's
    // own globals and crashes there.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct Box
{
    std::string Text;
    std::string Caption;
    int Flags = 0;
};

// Answers message boxes from a queue (Yes when it is empty) and records every box.
class RecordingDialogs : public Dialogs
{
  public:
    int MessageBox(const std::string& text, const std::string& caption, int flags) override
    {
        Boxes.push_back({text, caption, flags});
        if (OnBox)
            OnBox();
        if ((flags & 0x0F) != mb::YesNo)
            return mb::IdOk;
        if (Answers.empty())
            return mb::IdYes;
        const int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }

    std::vector<Box> Boxes;
    std::vector<std::string> Messages;
    std::deque<int> Answers;
    std::function<void()> OnBox;
};

class ChoosingFileDialog : public FileOpenDialog
{
  public:
    std::optional<std::string> Execute(const std::string& title, const std::string&,
                                       const std::string& preset) override
    {
        Titles.push_back(title);
        Presets.push_back(preset);
        return Choice;
    }
    std::optional<std::string> SaveAs(const std::string& title, const std::string&,
                                      const std::string& preset) override
    {
        Titles.push_back(title);
        Presets.push_back(preset);
        return SaveChoice;
    }
    std::optional<std::string> Choice;
    std::optional<std::string> SaveChoice;
    std::vector<std::string> Titles;
    std::vector<std::string> Presets;
};

class RecordingShell : public AppShell
{
  public:
    void Terminate() override { ++Terminations; }
    void OpenUrl(const std::string& url) override { Urls.push_back(url); }
    int Terminations = 0;
    std::vector<std::string> Urls;
};

// A file name as the window shows it: with the system's separators.
inline std::string Native(const std::string& path)
{
    return std::filesystem::path(path).make_preferred().string();
}

// path is UTF-8, as the window's names are (a narrow path means the ANSI code page on Windows).
inline void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary) << text;
}

// A window in a fresh program folder with the ports of a Windows-like registry and recording dialogs.
// A serial device plugged in at the moment: a built-in port (no kind), or a USB adapter of a kind
// ("VID_xxxx&PID_yyyy") told apart by its serial number.
struct PluggedDevice
{
    int Number = 0;
    std::string Kind;
    std::string Serial;
};

inline const std::string QuarzelAdapter = "VID_16C0&PID_05E1";

// The ports of the devices, as a Windows registry lists them.
inline std::vector<PortRecord> RegistryPortsOf(const std::vector<PluggedDevice>& devices)
{
    MemoryRegistryReader reg;
    const std::string map = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
    reg.AddKey(map);
    for (const PluggedDevice& d : devices)
    {
        const std::string port = "COM" + std::to_string(d.Number);
        reg.SetString(map, "\\Device\\Port" + std::to_string(d.Number), port);
        if (d.Kind.empty())
            continue;
        const std::string key = "SYSTEM\\CurrentControlSet\\Enum\\USB\\" + d.Kind + "\\" + d.Serial;
        reg.SetString(key, "FriendlyName", "Quarzel Testadapter (" + port + ")");
        reg.SetString(key, "Mfg", "Quarzel Labor");
        reg.SetString(key + "\\Device Parameters", "PortName", port);
    }
    return ListRegistryPorts(reg);
}

class WindowFixture : public ::testing::Test
{
  protected:
    WindowFixture()
    {
        WindowTestApp();
        Ports = {{"\\Device\\Serial0", "COM3"}, {"\\Device\\Serial1", "COM7"}};
    }
    ~WindowFixture() override { Window.reset(); }

    std::string File(const std::string& name) const { return Folder + "/" + name; }
    std::string Ini() const { return File("Quarzel.ini"); }

    MainWindow::Environment Env()
    {
        MainWindow::Environment env;
        env.dialogs = &DialogsRec;
        env.fileDialog = &FileDialog;
        env.shell = &Shell;
        auto ports = Ports;
        env.ports = [ports]
        {
            MemoryRegistryReader reg;
            reg.AddKey("HARDWARE\\DEVICEMAP\\SERIALCOMM");
            for (const auto& [name, port] : ports)
                reg.SetString("HARDWARE\\DEVICEMAP\\SERIALCOMM", name, port);
            return ListRegistryPorts(reg);
        };
        env.executablePath = File("quarzel");
        env.arguments = Arguments;
        return env;
    }

    // Creates and shows the window (FormShow runs).
    MainWindow& Start()
    {
        Window = std::make_unique<MainWindow>(Env());
        Window->show();
        QCoreApplication::processEvents();
        return *Window;
    }

    void Close()
    {
        Window->close();
        QCoreApplication::processEvents();
    }

    TempDir Temp;
    std::string Folder = Temp.Path().generic_string();
    std::vector<std::pair<std::string, std::string>> Ports;
    std::vector<std::string> Arguments;
    RecordingDialogs DialogsRec;
    ChoosingFileDialog FileDialog;
    RecordingShell Shell;
    std::unique_ptr<MainWindow> Window;
};

// Serves the window until its update run has ended (the run goes on on a thread of its own).
inline bool WaitForRunEnd(MainWindow& w)
{
    return QTest::qWaitFor([&w] { return !w.IsUpdateRunning(); }, 180000);
}

// The start button, and the run it starts to its end.
inline void RunUpdate(MainWindow& w)
{
    Ctl<QPushButton>(w, "btnUpdateControl")->click();
    ASSERT_TRUE(WaitForRunEnd(w)) << "the run did not end";
}

// A small valid Intel-Hex image: 32 bytes at address 0.
inline std::string SmallHex()
{
    return ":10000000000102030405060708090A0B0C0D0E0F78\n"
           ":10001000101112131415161718191A1B1C1D1E1F68\n"
           ":00000001FF\n";
}

// The 32 bytes SmallHex holds: 0, 1, ..., 31.
inline std::string ImageBytesOfSmallHex()
{
    std::string bytes;
    for (int i = 0; i < 32; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

} // namespace quarzel::test
