// The port runner when the system gives no thread for a port: that port fails with a message,
// the others run, and every port that was opened is closed again.
#include "cli/multi_port_runner.h"
#include "cli/port_update_ui.h"
#include "cli/prefixed_line_writer.h"
#include "platform/serial_error.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace quarzel::cli
{
namespace
{

// A device that opens but is no serial port (as /dev/null); it counts opens and closes.
class NotAPort final : public SerialPort
{
  public:
    // The counters belong to the test and are shared by the devices the factory makes. They are
    // atomic because the ports do their work on threads of their own.
    NotAPort(std::atomic<int>& opened, std::atomic<int>& closed) : m_opened(opened), m_closed(closed) {}
    void OpenPort(const std::string&) override
    {
        ++m_opened;
        m_open = true;
    }
    bool IsOpen() const override { return m_open; }
    void ClosePort() noexcept override
    {
        // Counts a close only when it follows an open, so a repeated ClosePort cannot make up for
        // a port that was left open.
        if (m_open)
            ++m_closed;
        m_open = false;
    }
    void ConfigurePort(int, int, char, int, bool, bool) override
    {
        // The failure comes after OpenPort has succeeded, so the port is open when the update
        // breaks off and has to be closed on the error path.
        throw SerialError(std::make_error_code(std::errc::inappropriate_io_control_operation), "not a tty");
    }
    void SetDTR(bool) override {}
    void WriteByte(std::uint8_t) override {}
    void WriteBytes(const std::string&) override {}
    std::optional<std::uint8_t> ReadByte(int) override { return std::nullopt; }
    std::string ReadBytes(int, int) override { return {}; }
    bool WaitReadable(int) override { return false; }
    void PurgeBuffers() override {}
    void DrainOutput() override {}
    std::string LibraryVersion() const override { return "test"; }

  private:
    std::atomic<int>& m_opened;
    std::atomic<int>& m_closed;
    bool m_open = false;
};

TEST(MultiPortRunner, PortWithoutThreadFailsAloneAndNothingStaysOpen)
{
    test::TempDir folder;
    const std::vector<std::string> ports = {"/dev/quarzel-a", "/dev/quarzel-b", "/dev/quarzel-c"};
    std::FILE* out = std::fopen(folder.File("out.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    PrefixedLineWriter writer(out, ports);
    MemoryBuffer firmware(1024, true);
    // Marked as loaded by hand: the test never writes the fw.hex named in the options below.
    firmware.Loaded = true;
    std::atomic<int> opened = 0, closed = 0;
    int started = 0;
    MultiPortRunner runner(
        firmware, [&writer](std::size_t port) { return std::make_unique<PortUpdateUi>(writer, port); },
        [&] { return std::make_unique<NotAPort>(opened, closed); },
        [&started](std::function<void()> body)
        {
            // Throws what the std::thread constructor throws when the system has no thread left.
            // Only the second start fails; the first and third get real threads.
            if (++started == 2)
                throw std::system_error(EAGAIN, std::generic_category(), "thread");
            return std::thread(std::move(body));
        });
    UpdateOptions options;
    options.FirmwareFilename = folder.File("fw.hex");
    options.SaveLog = false;
    // As the command line runs: nothing asked.
    options.AdvancedMode = true;
    options.HideMessages = true;
    options.Password = "Quarzel";

    const std::vector<PortResult> results = runner.Run(ports, options, false);
    // Closed before the assertions: this flushes the lines for ReadFile, and a failing ASSERT
    // cannot leave the file open.
    std::fclose(out);

    ASSERT_EQ(results.size(), 3u);
    // Ends at "thread: " because what() of the system_error goes on with the system's own error
    // text, which differs between platforms. The checks therefore compare only this beginning.
    const std::string noThread =
        "Update für diesen Port konnte nicht gestartet werden (kein Thread): thread: ";
    EXPECT_EQ(results[1].Port, ports[1]);
    EXPECT_FALSE(results[1].Ok());
    EXPECT_EQ(results[1].Message.rfind(noThread, 0), 0u) << results[1].Message;
    // These two fail as well, but through ConfigurePort, so their message must not be the one
    // about the missing thread.
    for (std::size_t i : {0u, 2u})
    {
        EXPECT_EQ(results[i].Port, ports[i]);
        EXPECT_FALSE(results[i].Ok());
        EXPECT_EQ(results[i].Outcome, UpdateOutcome::Failed) << results[i].Message;
        EXPECT_EQ(results[i].Message.find("kein Thread"), std::string::npos) << results[i].Message;
    }
    // Two and not three: the port without a thread must not be opened at all.
    EXPECT_EQ(opened.load(), 2) << "the ports with a thread were opened";
    EXPECT_EQ(closed.load(), 2) << "and closed again";
    // The message is also printed, behind the port's prefix, and not just returned in the results.
    EXPECT_NE(test::ReadFile(folder.File("out.txt")).find("[/dev/quarzel-b] " + noThread), std::string::npos)
        << test::ReadFile(folder.File("out.txt"));
}

} // namespace
} // namespace quarzel::cli
