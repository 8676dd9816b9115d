// quarzel-cli update on several ports at once (factory mode) against quarzel-devsim instances.
#include "platform/file_claim.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/child_process.h"
#include "tests/support/devsim_process.h"
#include "tests/support/test_image.h"
#include "tests/support/read_file.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/hex_records.h"

#include <optional>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quarzel
{
namespace
{

// 64 blocks of the 128 bytes that the simulated device acknowledges one at a time, so a fault in
// an early block leaves most of the image unsent.
constexpr int ImageSize = 8192;

struct CliRun
{
    int Code = -1;
    std::string Out; // stdout: the JSON lines
    std::string Err; // stderr: what a person reads
};

// quarzel-cli with stdout and stderr apart, neither a terminal.
CliRun Cli(const test::TempDir& folder, const std::vector<std::string>& args)
{
    // Arguments go in single quotes, so the shell leaves $ and blanks alone; none may hold a
    // single quote. stdout comes back through RunCommand, while stderr takes the way over a file
    // in the folder. The next call overwrites that file, which is why its text is copied into the
    // result.
    std::string command = QUARZEL_CLI_EXE;
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    const std::string errFile = folder.File("stderr.txt");
    const test::CommandResult result = test::RunCommand(command + " 2>'" + errFile + "'");
    CliRun run;
    run.Code = result.Code;
    run.Out = result.Output;
    run.Err = test::ReadFile(errFile);
    return run;
}

// A newline at the end adds no empty line, so the size is the number of lines written: "a\nb\n"
// gives two, "a\n\nb" three and an empty text none. A last line without a newline counts too.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// The raw value of a field of a JSON line as written ("\"COM5\"", "true", "512").
std::string Field(const std::string& line, const std::string& name)
{
    // The quotes and the colon belong to the key, so a longer name that merely ends in this one
    // does not match. The first match wins, also when the text holds several lines.
    const std::string key = "\"" + name + "\":";
    const auto at = line.find(key);
    // Differs from null, which is what a field that is present but has no value yields.
    if (at == std::string::npos)
        return "<missing>";
    const auto start = at + key.size();
    std::size_t end = start;
    if (line[start] == '"')
    {
        end = start + 1;
        // A backslash and the character after it are skipped together, so an escaped quote does
        // not end the string.
        while (end < line.size() && line[end] != '"')
            end += line[end] == '\\' ? 2 : 1;
        // Takes in the closing quote: string values are returned with their quotes, and the tests
        // compare them with Quoted(...).
        ++end;
    }
    else
    {
        // A number, true, false or null ends at the next comma or brace: from
        // {"bytes":512,"ok":true} the field bytes gives 512.
        end = line.find_first_of(",}", start);
    }
    return line.substr(start, end - start);
}

// The search goes on one character after each match, so overlapping matches count: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Reads the child's output until part occurs count times.
bool WaitForCount(test::ChildProcess& cli, const std::string& part, std::size_t count, int timeoutMs)
{
    // A text the output never holds: each call reads for the given time.
    const std::string never = "\x01";
    // Counting over all text read so far tells a second success line from the first, which is
    // still in it. The limit is kept in rounds of 100 ms: 30000 allows 300 rounds before the
    // result is false.
    for (int waited = 0; Count(cli.Text(), part) < count; waited += 100)
    {
        if (waited >= timeoutMs)
            return false;
        cli.WaitFor(never, 100);
    }
    return true;
}

// The form in which Field returns a string. Nothing is escaped, so it fits only texts without
// quotes or backslashes.
std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Returns the path of the hex file and puts the same image into image as raw bytes, to be compared
// later with what a simulated device wrote to its --flash-out file.
std::string WriteImageHex(const test::TempDir& folder, std::string& image)
{
    const auto buffer = test::MakeTestImage(ImageSize);
    image.assign(reinterpret_cast<const char*>(buffer->Bytes()), ImageSize);
    return folder.Write("fw.hex", test::HexFileText(buffer->Bytes(), ImageSize)).string();
}

// One failing device must not disturb the other seven: they finish with the right flash content,
// while the run as a whole still exits with 1.
TEST(CliFactoryMode, EightDevicesOneRefusingBlockFive)
{
    test::TempDir folder;
    std::string image;
    const std::string hex = WriteImageHex(folder, image);
    std::vector<std::unique_ptr<test::DevsimProcess>> devices;
    std::vector<std::string> args = {"update", "--json"};
    // An index into devices, so the sixth one; it is named within the comma list. The 5 passed to
    // --fault-block below is independent of it.
    constexpr std::size_t Faulty = 5;
    for (std::size_t i = 0; i < 8; ++i)
    {
        std::vector<std::string> options = {"--baud", "115200", "--flash-out",
                                            folder.File("flash" + std::to_string(i))};
        if (i == Faulty)
            options.insert(options.end(), {"--fault", "refuse", "--fault-block", "5"});
        devices.push_back(std::make_unique<test::DevsimProcess>(options));
        // Both ways of naming several ports: repeated and as a list.
        if (i < 4)
            args.insert(args.end(), {"--port", devices.back()->Port()});
    }
    // The first four ports were added as separate options in the loop. Their order, followed by
    // this list, is the order in which the results are expected.
    args.insert(args.end(), {"--port", devices[4]->Port() + "," + devices[5]->Port() + "," +
                                           devices[6]->Port() + "," + devices[7]->Port()});
    args.push_back(hex);

    const CliRun run = Cli(folder, args);
    EXPECT_EQ(run.Code, 1) << run.Err;

    const std::vector<std::string> json = SplitLines(run.Out);
    // One line for each port, in the order of the command line and not of finishing; the loop
    // relies on that when it pairs json[i] with devices[i].
    ASSERT_EQ(json.size(), 8u) << run.Out;
    for (std::size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(devices[i]->Port());
        const std::string& line = json[i];
        // For /dev/pts/7 this is "pts/7", and the log is named after the firmware with
        // "_pts_7_UpdateLog.txt" added: the slash becomes an underscore.
        const std::string portPart = devices[i]->Port().substr(5); // "pts/N"
        const std::string log = hex + "_pts_" + portPart.substr(4) + "_UpdateLog.txt";
        EXPECT_EQ(Field(line, "port"), Quoted(devices[i]->Port()));
        EXPECT_EQ(Field(line, "log"), Quoted(log));
        EXPECT_EQ(Field(line, "signature"), Quoted("1E 95 0F"));
        EXPECT_EQ(Field(line, "device"), Quoted("ATmega328P"));
        EXPECT_EQ(Field(line, "wire"), Quoted("2"));
        EXPECT_EQ(Field(line, "attempts"), "1");
        EXPECT_NE(Field(line, "seconds"), "<missing>");
        const std::string logText = test::ReadFile(log);
        if (i == Faulty)
        {
            EXPECT_EQ(Field(line, "ok"), "false");
            EXPECT_EQ(Field(line, "exit"), "1");
            // Four blocks of 128 bytes were acknowledged, the fifth refused.
            EXPECT_EQ(Field(line, "bytes"), "512");
            // 0x000280 is 640, the end of the refused fifth block, whereas bytes above counts the
            // 512 that were acknowledged.
            EXPECT_EQ(Field(line, "message"), Quoted("Ungültige Daten empfangen (0x000280)"));
            // The log has \r\n line ends, and the closing failure line must follow the reason
            // directly.
            EXPECT_NE(logText.find("\r\nUngültige Daten empfangen (0x000280)\r\nFehler aufgetreten"),
                      std::string::npos)
                << logText;
        }
        else
        {
            EXPECT_EQ(Field(line, "ok"), "true");
            EXPECT_EQ(Field(line, "exit"), "0");
            EXPECT_EQ(Field(line, "bytes"), std::to_string(ImageSize));
            EXPECT_EQ(Field(line, "message"), Quoted("Firmware-Update erfolgreich beendet!"));
            EXPECT_EQ(test::ReadFile(folder.File("flash" + std::to_string(i))), image);
            EXPECT_NE(logText.find("\r\nFirmware-Update erfolgreich beendet!\r\nGesamtdauer: "),
                      std::string::npos)
                << logText;
        }
    }
    EXPECT_FALSE(std::ifstream(hex + "_UpdateLog.txt").good()) << "several ports: no log without a port name";

    // Not a terminal: every line before the table belongs to a port and carries its name.
    const auto table = run.Err.find("\nPort ");
    ASSERT_NE(table, std::string::npos) << run.Err;
    // The range stops before the newline that starts the table, so the table's header is not taken
    // for a line without a port name.
    for (const std::string& line : SplitLines(run.Err.substr(0, table)))
    {
        bool known = false;
        // The closing bracket is part of the prefix, so /dev/pts/1 does not match a line of
        // /dev/pts/10.
        for (const auto& device : devices)
            known = known || line.rfind("[" + device->Port() + "] ", 0) == 0;
        EXPECT_TRUE(known) << line;
    }
    const std::vector<std::string> rows = SplitLines(run.Err.substr(table + 1));
    // The header and eight ports. It also guards the indexing below, where row 1 + Faulty belongs
    // to the failing device.
    ASSERT_EQ(rows.size(), 9u) << run.Err;
    EXPECT_EQ(rows[0].rfind("Port", 0), 0u);
    EXPECT_NE(rows[1 + Faulty].find("Fehler"), std::string::npos) << rows[1 + Faulty];
    EXPECT_NE(rows[1 + Faulty].find("Ungültige Daten empfangen (0x000280)"), std::string::npos);
}

// The second device reports bootloader revision 2.0, which is refused, so one run shows both a
// success and a failure, and its exit code is 1.
TEST(CliFactoryMode, TerminalShowsOneLinePerPortThenTheTable)
{
    test::TempDir folder;
    std::string image;
    const std::string hex = WriteImageHex(folder, image);
    test::DevsimProcess first({"--baud", "115200"});
    test::DevsimProcess second({"--baud", "115200", "--revision", "2.0"});
    test::ChildProcess cli({QUARZEL_CLI_EXE, "update", "--port", first.Port(), "--port", second.Port(), hex},
                       test::ChildProcess::Output::Terminal);
    // Waits for the end first, so that Text holds the whole output, including the table.
    EXPECT_EQ(cli.Wait(60000), 1) << cli.Text();
    const std::string& out = cli.Text();
    // Two lines drawn first, then redrawn in place: up to the port's line, draw, back down.
    EXPECT_EQ(out.find(first.Port()), 0u) << out;
    // The cursor rests below both port lines: the first is two lines up, the second one line up.
    // ESC[nA moves up, the carriage return goes to column one and ESC[K clears the old text, which
    // could be longer than the new.
    EXPECT_NE(out.find("\033[2A\r\033[K" + first.Port()), std::string::npos) << out;
    EXPECT_NE(out.find("\033[1A\r\033[K" + second.Port()), std::string::npos) << out;
    EXPECT_NE(out.find("kiB/s"), std::string::npos) << "throughput while programming: " << out;
    EXPECT_NE(out.find("OK: Firmware-Update erfolgreich beendet!"), std::string::npos) << out;
    EXPECT_NE(out.find("Fehler: Ungültige Bootloader-Version erkannt: 2.0"), std::string::npos) << out;
    // No status line scrolls by: the table follows the two port lines.
    const auto table = out.find("\nPort ");
    ASSERT_NE(table, std::string::npos) << out;
    // The newline at table itself lies outside the range, so the two counted are those of the port
    // lines. A redraw that moved back down with newlines would raise the count.
    EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(table), '\n'), 2)
        << "the two port lines are redrawn, nothing scrolls: " << out;
    // The refused device shows its start message as well, redrawn in its own line and not
    // scrolled. 8kiB is the 8192 bytes of the image.
    EXPECT_NE(out.find("\r\033[K" + second.Port() + "  Upload gestartet (fw.hex, 8kiB)"), std::string::npos)
        << out;
    const std::vector<std::string> rows = SplitLines(out.substr(table + 1));
    // Header and two ports at least; the rows below must exist before they are indexed.
    ASSERT_GE(rows.size(), 3u) << out;
    EXPECT_EQ(rows[1].rfind(first.Port() + "  OK", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind(second.Port() + "  Fehler", 0), 0u) << rows[2];
}

// With a single port the log name carries no port, unlike with several, and the JSON result must
// name that file. The same simulated device then serves a second run.
TEST(CliFactoryMode, SinglePortJsonKeepsTheLogName)
{
    test::TempDir folder;
    std::string image;
    const std::string hex = WriteImageHex(folder, image);
    test::DevsimProcess devsim({"--one-wire"});
    const CliRun run = Cli(folder, {"update", "--json", "--one-wire", "--port", devsim.Port(), hex});
    EXPECT_EQ(run.Code, 0) << run.Err;
    const std::vector<std::string> json = SplitLines(run.Out);
    ASSERT_EQ(json.size(), 1u) << run.Out;
    EXPECT_EQ(Field(json[0], "ok"), "true");
    EXPECT_EQ(Field(json[0], "wire"), Quoted("1"));
    EXPECT_EQ(Field(json[0], "log"), Quoted(hex + "_UpdateLog.txt"));
    EXPECT_EQ(Field(json[0], "bytes"), std::to_string(ImageSize));
    // The status lines went to stderr, as without --json to stdout.
    EXPECT_NE(run.Err.find("Verbunden: 1-Draht-Modus, 1 Versuch"), std::string::npos) << run.Err;
    // Leaves an existing log behind, which the --no-log run below must not report as its own.
    EXPECT_NE(test::ReadFile(hex + "_UpdateLog.txt").find("Gesamtdauer: "), std::string::npos);

    // A log that this run did not write is not named, though an older one lies there.
    const CliRun noLog =
        Cli(folder, {"update", "--json", "--one-wire", "--no-log", "--port", devsim.Port(), hex});
    EXPECT_EQ(noLog.Code, 0) << noLog.Err;
    EXPECT_EQ(Field(noLog.Out, "log"), "null") << noLog.Out;
}

// Whatever lies at the log's path, the run replaces it with its log and names it without reading
// anything back: neither a FIFO without a writer nor an endless device holds the result up. A
// folder there cannot be replaced: the update still succeeds, says so, and names no log.
TEST(CliFactoryMode, SinglePortJsonReplacesAFifoOrADeviceAtTheLogPath)
{
    // A fresh folder and device for each kind, so that nothing left from one case lies in the way
    // of the next.
    for (const std::string kind : {"FIFO", "link to /dev/zero", "folder"})
    {
        SCOPED_TRACE(kind);
        test::TempDir folder;
        std::string image;
        const std::string hex = WriteImageHex(folder, image);
        const std::string log = hex + "_UpdateLog.txt";
        if (kind == "FIFO")
            ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
        else if (kind == "folder")
            ASSERT_EQ(mkdir(log.c_str(), 0700), 0);
        else
            ASSERT_EQ(symlink("/dev/zero", log.c_str()), 0);
        test::DevsimProcess devsim({});
        const CliRun run = Cli(folder, {"update", "--json", "--port", devsim.Port(), hex});
        EXPECT_EQ(run.Code, 0) << run.Err;
        EXPECT_EQ(Field(run.Out, "ok"), "true") << run.Out;
        struct stat info = {};
        // lstat looks at the entry itself. stat would follow the link and describe /dev/zero, and
        // the test could not tell whether the link had been replaced.
        ASSERT_EQ(lstat(log.c_str(), &info), 0);
        if (kind == "folder")
        {
            EXPECT_EQ(Field(run.Out, "log"), "null") << run.Out;
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_NE(run.Err.find("Datei konnte nicht gespeichert werden!"), std::string::npos) << run.Err;
            EXPECT_NE(run.Err.find("\"" + log + "\" kann nicht geschrieben werden"), std::string::npos) << run.Err;
            // A folder stays where it is, so the checks for a regular file with the log's text do
            // not apply.
            continue;
        }
        EXPECT_EQ(Field(run.Out, "log"), Quoted(log)) << run.Out;
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(test::ReadFile(log).rfind("Upload gestartet (fw.hex", 0), 0u);
    }
}

// The test process plays the other run: it holds the claim on one port's log while quarzel-cli
// works on both ports.
TEST(CliFactoryMode, LogClaimedByAnotherRunFailsOnlyThatPort)
{
    test::TempDir folder;
    std::string image;
    const std::string hex = WriteImageHex(folder, image);
    test::DevsimProcess free({});
    test::DevsimProcess taken({});
    // "/dev/pts/" has nine characters, so substr(9) leaves the number alone. The name must match
    // the one quarzel-cli builds, or the claim would block nothing.
    const std::string takenLog = hex + "_pts_" + taken.Port().substr(9) + "_UpdateLog.txt";
    // Has to stay alive until the run is over.
    FileClaim other;
    ASSERT_EQ(other.TryClaim(takenLog), ClaimResult::Claimed);
    const CliRun run = Cli(folder, {"update", "--json", "--port", free.Port() + "," + taken.Port(), hex});
    EXPECT_EQ(run.Code, 1) << run.Err;
    const std::vector<std::string> json = SplitLines(run.Out);
    ASSERT_EQ(json.size(), 2u) << run.Out;
    EXPECT_EQ(Field(json[0], "ok"), "true");
    EXPECT_EQ(Field(json[1], "ok"), "false");
    EXPECT_EQ(Field(json[1], "message"),
              Quoted("Update-Protokoll wird gerade von einem anderen Lauf geschrieben: " + takenLog));
    EXPECT_EQ(Field(json[1], "log"), "null");
    // The port that was turned away leaves no log, and holding the claim does not create one
    // either.
    EXPECT_FALSE(std::ifstream(takenLog).good());

    // One run on one port: the same.
    FileClaim single;
    ASSERT_EQ(single.TryClaim(hex + "_UpdateLog.txt"), ClaimResult::Claimed);
    // Uses the device that succeeded before, so the claim on the plain log name is what makes this
    // run fail.
    const CliRun one = Cli(folder, {"update", "--port", free.Port(), hex});
    EXPECT_EQ(one.Code, 1) << one.Err;
    EXPECT_NE(one.Err.find("von einem anderen Lauf geschrieben"), std::string::npos) << one.Err;
}

// A lock file that cannot be made (a folder or a dangling link in its place) is no other run: the
// update runs and says the log cannot be written, on one port and on several.
TEST(CliFactoryMode, LockFileThatCannotBeMadeIsNoOtherRun)
{
    // Covers four combinations: one or two ports, each with a folder or a dangling link where the
    // lock file belongs.
    for (const bool several : {false, true})
    {
        for (const bool folderInPlace : {true, false})
        {
            SCOPED_TRACE(std::string(several ? "two ports, " : "one port, ") +
                         (folderInPlace ? "folder" : "dangling link"));
            test::TempDir folder;
            std::string image;
            const std::string hex = WriteImageHex(folder, image);
            test::DevsimProcess first({});
            test::DevsimProcess second({});
            std::vector<std::string> logs = {hex + "_UpdateLog.txt"};
            // With several ports each has a log of its own, hence a lock of its own, and all of
            // them are blocked.
            if (several)
                logs = {hex + "_pts_" + first.Port().substr(9) + "_UpdateLog.txt",
                        hex + "_pts_" + second.Port().substr(9) + "_UpdateLog.txt"};
            for (const std::string& log : logs)
            {
                // The lock file lies beside the log, with ".lock" added to its full name. The
                // link's target "gone" is never created, so the link stays dangling.
                if (folderInPlace)
                    ASSERT_EQ(mkdir((log + ".lock").c_str(), 0755), 0);
                else
                    ASSERT_EQ(symlink(folder.File("gone").c_str(), (log + ".lock").c_str()), 0);
            }
            const std::string ports = several ? first.Port() + "," + second.Port() : first.Port();
            const CliRun run = Cli(folder, {"update", "--port", ports, hex});
            // Both streams are joined, so the checks hold whichever of the two the messages go to;
            // that differs between the ways of running.
            const std::string text = run.Out + run.Err;
            // A log that cannot be written does not fail the update: the exit code stays 0 and the
            // output merely reports it.
            EXPECT_EQ(run.Code, 0) << text;
            EXPECT_EQ(text.find("anderen Lauf"), std::string::npos) << text;
            for (const std::string& log : logs)
            {
                EXPECT_NE(text.find("Datei konnte nicht gespeichert werden!"), std::string::npos) << text;
                // The message names the lock file, not just the log, and the reason follows the
                // colon.
                EXPECT_NE(text.find(log + ".lock: "), std::string::npos) << text;
                EXPECT_FALSE(std::ifstream(log).good()) << log;
            }
        }
    }
}

// Every --json line parses as JSON (python3's parser, strict UTF-8) when a firmware or port name is
// not UTF-8: one port and several, success and failure.
struct JsonNameCase
{
    const char* Name;
    bool Latin1Firmware; // the firmware named "fw\xE4.hex"
    int Ports;           // 1 or 2; the first through a link named with the bytes E4 FF
    bool DeviceGone;     // that link leads nowhere: the run fails
    int Exit;
};

// Carries nothing of its own; TEST_P needs a fixture class with the parameter type.
class CliJsonNames : public ::testing::TestWithParam<JsonNameCase>
{
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// JsonNameCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const JsonNameCase& c, std::ostream* out)
{
    *out << c.Name;
}

TEST_P(CliJsonNames, EveryLineParses)
{
    const JsonNameCase& c = GetParam();
    test::TempDir folder;
    std::string image;
    std::string hex = WriteImageHex(folder, image);
    if (c.Latin1Firmware)
    {
        // E4 is ä in Latin-1, but followed by a dot it is not valid UTF-8. The dot is no hex
        // digit, so this literal needs no split after the escape.
        const std::string renamed = folder.File("fw\xE4.hex");
        ASSERT_EQ(std::rename(hex.c_str(), renamed.c_str()), 0);
        hex = renamed;
    }
    test::DevsimProcess first({});
    test::DevsimProcess second({});
    const std::string link = folder.File("\xE4\xFF");
    // The link always exists; only its target differs. With DeviceGone it points to a name that is
    // never created, so opening the port fails.
    ASSERT_EQ(symlink(c.DeviceGone ? folder.File("gone").c_str() : first.Port().c_str(), link.c_str()), 0);
    const std::string ports = c.Ports == 1 ? link : link + "," + second.Port();
    const CliRun run = Cli(folder, {"update", "--json", "--port", ports, hex});
    EXPECT_EQ(run.Code, c.Exit) << run.Err;
    // A failing port gets its line as well, so the count depends on the ports and not on success.
    ASSERT_EQ(SplitLines(run.Out).size(), static_cast<std::size_t>(c.Ports)) << run.Out;
    EXPECT_NE(run.Out.find("\"port\":\"" + folder.Path().string() + "/\\u00e4\\u00ff\""), std::string::npos)
        << run.Out;
    // The firmware's name reaches the JSON line through the log's name, which starts with it. The
    // underscore fits both forms, with a port name and without. Cases with a missing device are
    // left out.
    if (c.Latin1Firmware && !c.DeviceGone)
    {
        EXPECT_NE(run.Out.find("fw\\u00e4.hex_"), std::string::npos) << run.Out;
    }

    // Written to a file so that Python reads the exact bytes; passed through the shell they could
    // be changed.
    const std::string out = folder.Write("out.jsonl", run.Out).string();
    // decode is strict and raises on any byte that is not UTF-8, and json.loads raises on bad
    // syntax; both end Python with a non-zero code. unicode_escape makes the printed port plain
    // ASCII, so the result does not depend on the locale.
    const test::CommandResult parsed = test::RunCommand(
        "python3 -c 'import json, sys\n"
        "for line in open(sys.argv[1], \"rb\").read().splitlines():\n"
        "    print(json.loads(line.decode(\"utf-8\"))[\"port\"].encode(\"unicode_escape\").decode())' '" +
        out + "' 2>&1");
    EXPECT_EQ(parsed.Code, 0) << parsed.Output << run.Out;
    // The link is the first port in every case, so its line comes first. The backslashes here are
    // literal characters that Python printed.
    EXPECT_EQ(parsed.Output.rfind(folder.Path().string() + "/\\xe4\\xff\n", 0), 0u) << parsed.Output;
}

// The last function turns Name into part of the test's name, so Name may hold only letters, digits
// and underscores and must differ between the cases.
INSTANTIATE_TEST_SUITE_P(Cases, CliJsonNames,
                         ::testing::Values(JsonNameCase{"OnePort", true, 1, false, 0},
                                           JsonNameCase{"TwoPorts", true, 2, false, 0},
                                           JsonNameCase{"OnePortFails", true, 1, true, 1},
                                           JsonNameCase{"TwoPortsOneFails", false, 2, true, 1}),
                         [](const ::testing::TestParamInfo<JsonNameCase>& info)
                         { return std::string(info.param.Name); });

// The same port twice in one list, the same COM name in different case over two options, and a
// list with a bare ttyS0. No device is started: code 2 and not 1 shows that the command line is
// turned down before a port is used.
TEST(CliFactoryMode, BadUsageExitsWithTwo)
{
    test::TempDir folder;
    std::string image;
    const std::string hex = WriteImageHex(folder, image);
    const std::vector<std::vector<std::string>> cases = {
        {"update", "--port", "/dev/pts/90,/dev/pts/90", hex},
        {"update", "--port", "COM5", "--port", "com5", hex},
        {"update", "--port", "/dev/pts/90,ttyS0", hex},
    };
    for (const auto& args : cases)
    {
        const CliRun run = Cli(folder, args);
        EXPECT_EQ(run.Code, 2) << args[2] << "\n" << run.Err;
    }
    // The first case again, now for its text: the message must name the port that was given twice.
    const CliRun twice = Cli(folder, cases[0]);
    EXPECT_NE(twice.Err.find("Port mehrfach angegeben: /dev/pts/90"), std::string::npos) << twice.Err;
}

// One device under two spellings is one port; two devices are two ports, even when their names
// end alike, and their logs never share a name.
TEST(CliFactoryMode, PortsCompareByDeviceNotBySpelling)
{
    test::TempDir folder;
    std::string image;
    const std::string hex = WriteImageHex(folder, image);
    // Set before the device and quarzel-cli start, because both inherit the environment when they
    // are created. The optional lets the test end the setting early.
    std::optional<test::ScopedEnvironment> portFolder(std::in_place, "QUARZEL_PORTS_DIR", folder.File("ports"));
    test::DevsimProcess device({"--com", "150"});
    const std::string pts = device.Port(); // "/dev/pts/N"
    const std::string number = pts.substr(pts.rfind('/') + 1);
    ASSERT_EQ(symlink(pts.c_str(), folder.File("link").c_str()), 0);
    // A path with "..", a doubled slash, a symbolic link and the COM number given to the device;
    // all four lead to the same terminal as pts.
    const std::vector<std::string> spellings = {"/dev/pts/../pts/" + number, "/dev/pts//" + number,
                                                folder.File("link"), "COM150"};
    for (const std::string& other : spellings)
    {
        SCOPED_TRACE(other);
        const CliRun run = Cli(folder, {"update", "--port", pts, "--port", other, hex});
        // Counted as bad usage, so the device is not updated through either name.
        EXPECT_EQ(run.Code, 2) << run.Err;
        EXPECT_NE(run.Err.find("Port mehrfach angegeben: "), std::string::npos) << run.Err;
    }
    // The second half names its ports by path and runs without the special folder.
    portFolder.reset();

    // Two boards whose links are both named "board".
    test::DevsimProcess first({"--flash-out", folder.File("flash-a")});
    test::DevsimProcess second({"--flash-out", folder.File("flash-b")});
    for (const char* sub : {"a", "b"})
        ASSERT_EQ(mkdir(folder.File(sub).c_str(), 0755), 0);
    // Both links end in "board", so a log name built from the last part of the path alone would be
    // the same for both devices.
    ASSERT_EQ(symlink(first.Port().c_str(), folder.File("a/board").c_str()), 0);
    ASSERT_EQ(symlink(second.Port().c_str(), folder.File("b/board").c_str()), 0);
    const CliRun run =
        Cli(folder, {"update", "--json", "--port", folder.File("a/board"), "--port", folder.File("b/board"), hex});
    EXPECT_EQ(run.Code, 0) << run.Err;
    const std::vector<std::string> json = SplitLines(run.Out);
    ASSERT_EQ(json.size(), 2u) << run.Out;
    // Sharing one name would let the two runs overwrite each other's log or block each other's
    // claim.
    EXPECT_NE(Field(json[0], "log"), Field(json[1], "log"));
    for (const std::string& line : json)
    {
        EXPECT_EQ(Field(line, "ok"), "true") << line;
        const std::string log = Field(line, "log");
        // Field returns the value with its quotes. More than two characters means there is a name
        // between them, which the substr below cuts out.
        ASSERT_GT(log.size(), 2u) << line;
        EXPECT_NE(test::ReadFile(log.substr(1, log.size() - 2)).find("Gesamtdauer: "), std::string::npos);
    }
}

// Three boards take turns on COM41: the first succeeds, the second refuses a block, the third
// succeeds. A failure must not end the loop; the signal does, and the exit code then still tells
// of it.
TEST(CliFactoryMode, RepeatUpdatesEveryNextBoardUntilInterrupted)
{
    test::TempDir folder;
    std::string image;
    const std::string hex = WriteImageHex(folder, image);
    std::optional<test::ScopedEnvironment> portFolder(std::in_place, "QUARZEL_PORTS_DIR", folder.File("ports"));
    // Each board goes away after its session, as one taken off the adapter.
    auto board = std::make_unique<test::DevsimProcess>(
        std::vector<std::string>{"--com", "41", "--once", "--flash-out", folder.File("board1")});
    test::ChildProcess cli(
        {QUARZEL_CLI_EXE, "update", "--repeat", "--json", "--port", "COM41", "--tries", "20", hex},
        test::ChildProcess::Output::Pipe);
    ASSERT_TRUE(cli.WaitFor("[COM41] OK: Firmware-Update erfolgreich beendet!", 30000)) << cli.Text();
    // The old device must have ended before the next one takes the same COM number. The assignment
    // below starts the new process before it destroys the old object, so the order has to be made
    // here.
    board->Wait(10000);
    ASSERT_TRUE(cli.WaitFor("[COM41] Warte auf das nächste Gerät...", 10000)) << cli.Text();
    // Refusing the second block gives the address 0x000100 in the message below: 2 * 128 = 256.
    board = std::make_unique<test::DevsimProcess>(
        std::vector<std::string>{"--com", "41", "--once", "--fault", "refuse", "--fault-block", "2"});
    ASSERT_TRUE(cli.WaitFor("[COM41] Fehler: Ungültige Daten empfangen (0x000100)", 30000)) << cli.Text();
    board->Wait(10000);
    board = std::make_unique<test::DevsimProcess>(
        std::vector<std::string>{"--com", "41", "--once", "--flash-out", folder.File("board3")});
    // The third board: a second success line.
    ASSERT_TRUE(WaitForCount(cli, "[COM41] OK: ", 2, 30000)) << cli.Text();
    board->Wait(10000);
    // One waiting line follows each of the three boards, so the third shows that the last run is
    // over. A signal sent sooner could interrupt that update.
    ASSERT_TRUE(WaitForCount(cli, "[COM41] Warte auf das nächste Gerät...", 3, 10000)) << cli.Text();
    cli.Signal(SIGINT);
    const int code = cli.Wait(30000);
    portFolder.reset();

    EXPECT_EQ(code, 1) << "one board failed: " << cli.Text();
    EXPECT_EQ(test::ReadFile(folder.File("board1")), image);
    EXPECT_EQ(test::ReadFile(folder.File("board3")), image);
    const std::string& out = cli.Text();
    // The pipe carries stdout and stderr together, so the JSON line is found by its beginning and
    // then cut at the next newline.
    const auto json = out.find("{\"port\":\"COM41\"");
    ASSERT_NE(json, std::string::npos) << out;
    const std::string line = out.substr(json, out.find('\n', json) - json);
    // Exactly the three boards are counted, two and one; the rounds in which no board answered
    // appear in neither number.
    EXPECT_EQ(Field(line, "succeeded"), "2") << line;
    EXPECT_EQ(Field(line, "failed"), "1") << line;
    EXPECT_EQ(Field(line, "ok"), "false") << line;
    // Each board's run is shown to its end; the waiting rounds in between are not counted and leave
    // no lines of their own.
    EXPECT_EQ(Count(out, "[COM41] Gesamtdauer: "), 2u) << out;
    // Only the board that refused its block may print this; a waiting round that ended without a
    // device must not look like a failed update.
    EXPECT_EQ(Count(out, "[COM41] Fehler aufgetreten, Update abgebrochen!"), 1u) << out;
    EXPECT_EQ(out.find("[COM41] Verbindungsaufbau:"), std::string::npos) << out;
    const auto table = out.find("\nPort ");
    ASSERT_NE(table, std::string::npos) << out;
    // With --repeat the table counts successes and failures for the port, so its columns differ
    // from those of a single run.
    EXPECT_NE(out.find("Erfolgreich  Fehlgeschlagen", table), std::string::npos) << out;
    // The log holds the last board's run.
    EXPECT_NE(test::ReadFile(hex + "_UpdateLog.txt").find("Gesamtdauer: "), std::string::npos);
}

} // namespace
} // namespace quarzel
