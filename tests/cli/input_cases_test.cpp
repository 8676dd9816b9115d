// quarzel-cli against odd input: files that are no files, dumps that must not destroy, closed
// standard descriptors, huge files, stale port links.
#include "platform/com_port_registration.h"
#include "platform/posix_serial_port.h"
#include "tests/support/child_process.h"
#include "tests/support/devsim_process.h"
#include "tests/support/test_image.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/hex_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quarzel
{
namespace
{

// Runs quarzel-cli through bash on difficult input and checks the exit code, a message said
// exactly once, and where a case asks for it, absent text, peak memory and the files left behind.
// Each case gets its own Inputs with a valid firmware file, then goes through Setup, Command and
// Check in that order. Simulated devices and held ports live in Inputs, so they last through all
// three steps and end with the case. The command line is built after Setup because it needs port
// names and paths that exist only then.
constexpr int ImageSize = 4096;

// The order of the members matters: they are destroyed from last to first, so ports are let go
// before their devices end, and the folder holding everyone's files goes last.
struct Inputs
{
    test::TempDir Folder;
    std::string Hex;
    std::string Cli = QUARZEL_CLI_EXE;
    std::unique_ptr<test::DevsimProcess> Devsim;
    std::vector<std::unique_ptr<test::DevsimProcess>> Held; // devices whose port this test holds open
    // Holders[i] keeps the port of Held[i] open.
    std::vector<std::unique_ptr<PosixSerialPort>> Holders;

    std::string File(const std::string& name) const { return Folder.File(name); }
};

struct Outcome
{
    int Code = -1;
    std::string Output;
    long PeakKb = 0;
};

// The command through bash (for <(...) and >&-), stdout and stderr into one file unless the
// command itself closes them; the peak memory from the kernel's own account. A command that hangs
// is ended after a minute (exit code -9).
Outcome RunShell(const Inputs& in, const std::string& command)
{
    const std::string outFile = in.File("output.txt");
    // The redirection applies to the shell, so a command that closes its own stdout leaves a
    // following echo still writing to the file. The path stands in single quotes and must not
    // contain one.
    test::ChildProcess child({"/bin/bash", "-c", "exec >'" + outFile + "' 2>&1; " + command},
                             test::ChildProcess::Output::Pipe, test::ChildProcess::ErrorOutput::Inherited);
    int code = child.Wait(60000);
    // Still running after 60 seconds means hung. Kill ends it and its result replaces the code, so
    // the case fails on the exit code instead of blocking the whole run.
    if (code == test::ChildProcess::Running)
        code = child.Kill();
    return {code, test::ReadFile(outFile), child.PeakKb()};
}

// Continues one character after each hit, so overlapping matches count too: "aa" is found twice in
// "aaa". An empty part would match at every position, so a case must always give a text in Says.
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A line of ':' and 300 million zeros: hex digits all through, so only its length is wrong.
void WriteHugeLine(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << ':';
    // Written in pieces of 1 MiB to keep the line out of this process's memory: 286 full pieces,
    // then the remaining 107264 zeros. Ten of the digits are the record's length, address, type
    // and checksum, which leaves the 299999990 in the expected message against a declared length
    // of 0.
    const std::string chunk(1 << 20, '0');
    for (int i = 0; i < 300000000 / (1 << 20); ++i)
        out << chunk;
    out << std::string(300000000 % (1 << 20), '0') << '\n';
}

// Cases are brace-initialised by position, so new fields belong at the end and need a default.
struct InputCase
{
    const char* Name;
    // Setup alone may change the inputs; Command and Check get them as const. Null means nothing
    // to prepare.
    std::function<void(Inputs&)> Setup;
    std::function<std::string(const Inputs&)> Command;
    int Exit;
    std::string Says;      // said exactly once
    std::string NeverSays; // empty: nothing
    long MaxPeakKb = 0;    // 0: not measured
    // Runs after the command has ended, for effects that the output does not show.
    std::function<void(const Inputs&)> Check = nullptr;
    bool RootOnly = false;
};

// Found by GoogleTest through the parameter's type, so a failure names the case instead of dumping
// the bytes of the struct.
void PrintTo(const InputCase& c, std::ostream* out)
{
    *out << c.Name;
}

class CliInput : public ::testing::TestWithParam<InputCase>
{
};

TEST_P(CliInput, IsHandled)
{
    const InputCase& c = GetParam();
    // Tested before anything is created, so a skipped case costs nothing.
    if (c.RootOnly && geteuid() != 0)
        GTEST_SKIP() << "needs root (mounts a small file system)";
    Inputs in;
    const auto image = test::MakeTestImage(ImageSize);
    const std::string text = test::HexFileText(image->Bytes(), ImageSize);
    // Written before Setup, which may need the file, for instance to make a hard link to it.
    in.Hex = in.Folder.Write("fw.hex", text).string();
    if (c.Setup)
        c.Setup(in);

    const Outcome r = RunShell(in, c.Command(in));
    EXPECT_EQ(r.Code, c.Exit) << r.Output;
    // Once and not merely present: an error reported by two layers would fail here.
    EXPECT_EQ(Count(r.Output, c.Says), 1u) << r.Output;
    // Searching for an empty string succeeds at position 0, so without this test every case with
    // nothing to exclude would fail.
    if (!c.NeverSays.empty())
    {
        EXPECT_EQ(r.Output.find(c.NeverSays), std::string::npos) << r.Output;
    }
    // The sanitizers' shadow memory alone exceeds the bound; the plain build checks it.
#ifndef __SANITIZE_ADDRESS__
    if (c.MaxPeakKb > 0)
    {
        EXPECT_LT(r.PeakKb, c.MaxPeakKb) << "peak memory in kiB";
    }
#endif
    if (c.Check)
        c.Check(in);
}

// The path follows the colon in the output, so this fixed beginning is what the cases look for.
const std::string NotAFile = "Keine gewöhnliche Datei (Pipe, FIFO oder Gerät): ";

void MakeFifo(Inputs& in)
{
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here. A program
    // that opened it without looking at the file type would hang until the time limit.
    ASSERT_EQ(mkfifo(in.File("fifo").c_str(), 0600), 0);
}

void StartDevice(Inputs& in)
{
    // The flash is eight times the size of the image, so the image fills just its beginning.
    in.Devsim = std::make_unique<test::DevsimProcess>(
        std::vector<std::string>{"--flash-size", "32768", "--flash-out", in.File("flash.bin")});
}

// The device got the image and nothing else; the log ends with the run's duration.
void DeviceGotTheImage(const Inputs& in)
{
    // The device is stopped before its flash file is read, so that the file is no longer being
    // written.
    in.Devsim->Stop();
    const std::string flash = test::ReadFile(in.File("flash.bin"));
    EXPECT_EQ(flash.substr(0, ImageSize), test::ImageBytes(*test::MakeTestImage(ImageSize)));
    // With a single port the log's name is the firmware file's name plus this ending, with no port
    // in it.
    const std::string log = test::ReadFile(in.Hex + "_UpdateLog.txt");
    EXPECT_NE(log.find("\r\nGesamtdauer: "), std::string::npos) << log;
}

void HexUnchanged(const Inputs& in)
{
    // Looks at the start alone: the first Intel HEX record, with 16 data bytes (10) at address
    // 0000 of type 00. A dump written over the file would have replaced this text.
    EXPECT_EQ(test::ReadFile(in.Hex).rfind(":10000000", 0), 0u);
}

std::string Update(const Inputs& in, const std::string& args)
{
    // The arguments reach bash unquoted, so that a case can pass redirections, <(...) or $'...'
    // through them.
    return in.Cli + " update --tries 5 " + args;
}

// Two devices whose ports this test holds, as another program would.
void HoldTwoPorts(Inputs& in)
{
    for (int i = 0; i < 2; ++i)
    {
        in.Held.push_back(std::make_unique<test::DevsimProcess>(std::vector<std::string>{}));
        in.Holders.push_back(std::make_unique<PosixSerialPort>());
        // The device has to be running first, since its port name comes from it. Without the check
        // below, a port that failed to open would let the cases pass without proving anything.
        in.Holders.back()->OpenPort(in.Held.back()->Port());
        ASSERT_TRUE(in.Holders.back()->IsOpen());
    }
}

std::string TwoPorts(const Inputs& in)
{
    return "--port " + in.Held[0]->Port() + " --port " + in.Held[1]->Port();
}

// What an opened port that another program holds would have said.
const std::string Held = "von einem anderen Programm benutzt";

// With /dev/null as the port, the input must be rejected before any connection matters. Unusable
// firmware ends check with 1 but update with 2, where it counts as bad usage. In the password
// cases bash turns $'ab\xa6c' into a raw byte 0xA6 between "ab" and "c", since its \x takes at
// most two digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliInput,
    ::testing::Values(
        InputCase{"FifoAsFirmwareForCheck", MakeFifo,
                  [](const Inputs& in) { return in.Cli + " check " + in.File("fifo"); }, 1, NotAFile, ""},
        InputCase{"FifoAsFirmwareForUpdate", MakeFifo,
                  [](const Inputs& in) { return Update(in, "--port /dev/null " + in.File("fifo")); }, 2,
                  NotAFile, ""},
        InputCase{"ProcessSubstitutionForUpdate", nullptr,
                  [](const Inputs& in) { return Update(in, "--port /dev/null <(cat " + in.Hex + ")"); }, 2,
                  "Laden der Firmware-Datei fehlgeschlagen:", ""},
        InputCase{"FifoAsSettingsFile", MakeFifo,
                  [](const Inputs& in)
                  { return Update(in, "--port /dev/null --settings " + in.File("fifo") + " " + in.Hex); },
                  2, NotAFile, ""},
        InputCase{"DumpOntoItsSource", nullptr,
                  [](const Inputs& in) {
                      // The "/./" makes the path differ as text while naming the same file, so
                      // comparing strings would miss it. The hard link in the next case goes
                      // further: resolving the path doesn't help either, only the identity of the
                      // file does.
                      return in.Cli + " check " + in.Hex + " --dump " + in.Folder.Path().string() +
                             "/./fw.hex";
                  },
                  2, "Abbild und Firmware-Datei sind dieselbe Datei", "", 0, HexUnchanged},
        InputCase{"DumpOntoAHardLinkOfItsSource",
                  [](Inputs& in) { ASSERT_EQ(link(in.Hex.c_str(), in.File("other.hex").c_str()), 0); },
                  [](const Inputs& in)
                  { return in.Cli + " check " + in.Hex + " --dump " + in.File("other.hex"); },
                  2, "Abbild und Firmware-Datei sind dieselbe Datei", "", 0, HexUnchanged},
        InputCase{"DumpOntoAFullDisk", nullptr,
                  [](const Inputs& in)
                  {
                      // A private mount of 64 kiB, filled up, holding an old image that must survive.
                      const std::string disk = in.File("disk");
                      // The mount exists just inside the unshared namespace and is gone when the
                      // inner bash ends, so the image and the listing are copied out before that.
                      // dd always fails when the disk is full, hence the "true" that keeps the &&
                      // chain going. rc saves the exit code, which cp and ls would otherwise
                      // overwrite.
                      return "mkdir " + disk + " && unshare -m bash -c 'mount -t tmpfs -o size=64k tmpfs " +
                             disk + " && printf OLD >" + disk + "/img.bin && { dd if=/dev/zero of=" + disk +
                             "/fill bs=1k 2>/dev/null; true; } && " + in.Cli + " check " + in.Hex +
                             " --dump " + disk + "/img.bin; rc=$?; cp " + disk + "/img.bin " +
                             in.File("after.bin") + "; ls " + disk + " >" + in.File("listing.txt") +
                             "; exit $rc'";
                  },
                  1, "No space left on device", "Firmware OK", 0,
                  [](const Inputs& in)
                  {
                      EXPECT_EQ(test::ReadFile(in.File("after.bin")), "OLD");
                      // Anything beyond the two files made by the command itself would be a
                      // leftover of the failed dump.
                      EXPECT_EQ(test::ReadFile(in.File("listing.txt")), "fill\nimg.bin\n")
                          << "no temporary file left behind";
                  },
                  true},
        InputCase{"ClosedStdout", StartDevice,
                  [](const Inputs& in)
                  { return Update(in, "--port " + in.Devsim->Port() + " " + in.Hex + " >&-; echo rc=$?"); },
                  0, "rc=0", "", 0, DeviceGotTheImage},
        InputCase{"AllStandardDescriptorsClosed", StartDevice,
                  [](const Inputs& in) {
                      // The case's exit code is that of echo; the program's own code is the one in
                      // "rc=0". With descriptors 0 to 2 closed, the next files opened get these
                      // numbers, so stray output could land in the port or the log. Comparing
                      // flash and log afterwards would show it.
                      return Update(in, "--port " + in.Devsim->Port() + " " + in.Hex +
                                            " <&- >&- 2>&-; echo rc=$?");
                  },
                  0, "rc=0", "", 0, DeviceGotTheImage},
        InputCase{"HugeOneLineFileForCheck", [](Inputs& in) { WriteHugeLine(in.File("huge.hex")); },
                  [](const Inputs& in) { return in.Cli + " check " + in.File("huge.hex"); }, 1,
                  "Datensatz-Länge abweichend von Record (299999990 <> 0) (Zeile 1)", "", 20 * 1024},
        InputCase{"HugeOneLineFileForUpdate", [](Inputs& in) { WriteHugeLine(in.File("huge.hex")); },
                  [](const Inputs& in) { return Update(in, "--port /dev/null " + in.File("huge.hex")); }, 2,
                  "Datensatz-Länge abweichend von Record (299999990 <> 0) (Zeile 1)", "", 20 * 1024},
        InputCase{"OversizedSettingsFile",
                  [](Inputs& in)
                  {
                      std::string ini = "[Quarzel]\nComPort=5\n";
                      // Two MiB against a limit of 1024 kiB. The settings before it are well
                      // formed, so the size is what gets the file refused.
                      ini += std::string(2 << 20, ';');
                      in.Folder.Write("big.ini", ini);
                  },
                  [](const Inputs& in)
                  { return Update(in, "--port /dev/null --settings " + in.File("big.ini") + " " + in.Hex); },
                  2, "Einstellungsdatei zu groß (mehr als 1024kiB): ", "", 20 * 1024},
        InputCase{"StaleComLink",
                  [](Inputs& in)
                  {
                      StartDevice(in);
                      // A simulator that registered COM200 for this terminal and was then killed (no
                      // fixed-rule device has that number here: /dev/ttyACM135).
                      test::ChildProcess owner(
                          [&in]() -> int
                          {
                              // Set in the child process, so the environment of the test itself
                              // does not change.
                              setenv("QUARZEL_PORTS_DIR", in.File("ports").c_str(), 1);
                              const ComPortRegistration registration(200, in.Devsim->Port());
                              // Leaves without running destructors, so the registration is not
                              // undone and its link stays, as after a kill.
                              _exit(0);
                          });
                      // The owner must be gone before the command runs, or the link would not be
                      // stale yet.
                      owner.WaitForExit();
                  },
                  [](const Inputs& in)
                  {
                      // An assignment in front of a command holds for that command alone, so both
                      // get it. The exit code checked is that of the update, the last one.
                      const std::string env = "QUARZEL_PORTS_DIR=" + in.File("ports") + " ";
                      return env + in.Cli + " ports; " + env + Update(in, "--port COM200 " + in.Hex);
                  },
                  1, "COM-Port konnte nicht geöffnet werden.", "Verbunden", 0,
                  [](const Inputs& in)
                  {
                      EXPECT_EQ(test::ReadFile(in.File("output.txt")).find("COM 200"),
                                std::string::npos);
                      // Looks at the link itself and not its target: neither listing the ports nor
                      // the failed update may remove it.
                      EXPECT_TRUE(std::filesystem::is_symlink(in.File("ports/COM200")))
                          << "the stale link is still there";
                  }},
        // Bad usage is found before a port is opened, whatever the number of ports: each port here
        // is held by this test, so opening it would end as a failure (1), not as bad usage (2).
        InputCase{"NoStepWithTwoPorts", HoldTwoPorts,
                  [](const Inputs& in) { return Update(in, TwoPorts(in) + " --no-program --no-verify " + in.Hex); },
                  2, "Mindestens einen Schritt (Programmieren/Überprüfen) auswählen.", Held},
        InputCase{"MalformedHexKeyWithRepeat", HoldTwoPorts,
                  [](const Inputs& in)
                  { return Update(in, "--repeat --port " + in.Held[0]->Port() + " --key 4G --key-hex " + in.Hex); },
                  2, "Fehlerhaftes Firmwarepasswort:", Held},
        InputCase{"ProtocolByteInPassword", HoldTwoPorts,
                  [](const Inputs& in)
                  { return Update(in, "--port " + in.Held[0]->Port() + " --password $'ab\\xa6c' " + in.Hex); },
                  2, "Ungültiges Passwort, es dürfen keine Protokollzeichen im Passwort vorkommen!", Held},
        InputCase{"ProtocolByteInPasswordWithTwoPorts", HoldTwoPorts,
                  [](const Inputs& in)
                  { return Update(in, TwoPorts(in) + " --password $'\\xaa' " + in.Hex); },
                  2, "Ungültiges Passwort, es dürfen keine Protokollzeichen im Passwort vorkommen!", Held}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quarzel
