// The parts of factory mode that need no device: port names in file names, the JSON line, the
// summary table, the prefixed lines and the text fitting of the progress board.
#include "cli/display_text.h"
#include "cli/json_result_writer.h"
#include "cli/port_value.h"
#include "cli/prefixed_line_writer.h"
#include "cli/summary_table.h"
#include "platform/run_interruption.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quarzel::cli
{
namespace
{

// Compares the text helpers of factory mode with exact expected strings, so a changed space,
// wording or field order fails here. Most tests fill a result or a table of inputs by hand and
// make one call per row. Failed() supplies the same unsuccessful result to the JSON, summary and
// control byte tests, which is why its message is full of awkward characters. The last test uses
// threads and a temporary file, then parses what was written. No test depends on another having
// run.
TEST(FactoryParts, PortNamesInFileNames)
{
    // Below /dev/ the subdirectories stay in the name, so "/dev/pts/3" gives "pts_3", while
    // elsewhere the last component is enough: "/tmp/my port" gives "my_port". Slashes, colons and
    // spaces become underscores, and a port with nothing left after the prefix is called "port".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"COM5", "COM5"},
        {"/dev/ttyUSB0", "ttyUSB0"},
        {"/dev/pts/3", "pts_3"},
        {"/dev/serial/by-id/usb-FTDI_A:1", "serial_by-id_usb-FTDI_A_1"},
        {"/tmp/my port", "my_port"},
        {"\\\\.\\COM12", "COM12"},
        {"/dev/", "port"},
    };
    for (const auto& [port, part] : cases)
        EXPECT_EQ(PortFileNamePart(port), part) << port;
}

TEST(FactoryParts, PortsNamedAlikeGetTheirWholePathInTheLogName)
{
    // Both boards would shorten to "board" and share one log, so these two use their whole path.
    // The other ports keep the short form, and results come back in the order of the input.
    EXPECT_EQ(PortFileNameParts({"/tmp/a/board", "/tmp/b/board", "/dev/ttyUSB0", "COM5"}),
              (std::vector<std::string>{"tmp_a_board", "tmp_b_board", "ttyUSB0", "COM5"}));
    // The clash is found regardless of case: "com5" and "COM5" would be one file where file names
    // ignore case. Just the path can grow longer, so COM5 stays as it is.
    EXPECT_EQ(PortFileNameParts({"/x/com5", "COM5"}), (std::vector<std::string>{"x_com5", "COM5"}));
}

TEST(FactoryParts, PortValuesResolveToPortNamesOrAreRefused)
{
    EXPECT_EQ(ResolvePortValue("COM5"), "COM5");
    EXPECT_EQ(ResolvePortValue("/dev/ttyUSB0"), "/dev/ttyUSB0");
    // The values sit just outside what is accepted: COM numbers run from 1 to 255, and a device
    // needs its path, so a bare "ttyUSB0" is refused like an empty value.
    for (const std::string bad : {"COM0", "COM256", "ttyUSB0", "", "COMx"})
        EXPECT_THROW(ResolvePortValue(bad), CLI::ValidationError) << bad;
    // A COM name, in lower case too, ends up in the number and leaves PortName empty.
    const PortTarget com = PortTargetOf("com7");
    EXPECT_EQ(com.ComPort, 7);
    EXPECT_EQ(com.PortName, "");
}

// Facts not set here keep their defaults, which the JSON test expects as false for programmed,
// verified, crc and started.
PortResult Failed()
{
    PortResult r;
    r.Port = "/dev/pts/2";
    r.Outcome = UpdateOutcome::Failed;
    // One sample each of what needs escaping: quotes, a CR LF, a backslash, a tab and a bare
    // control byte. The text after the CR LF also shows whether a table cell stops at the first
    // line.
    r.Message = "Programmieren: \"Block\"\r\nC:\\fw\tx\x01";
    r.Log = "/tmp/fw.hex_pts_2_UpdateLog.txt";
    // Has more digits than any output shows: JSON rounds it to 2.277, the table to 2.3 s.
    r.Seconds = 2.2774;
    r.Facts.PortOpened = true;
    r.Facts.Connected = true;
    r.Facts.WireMode = WireMode::OneWire;
    r.Facts.Attempts = 3;
    r.Facts.Signature = "1E 95 0F";
    r.Facts.Device = "ATmega328P";
    r.Facts.BytesWritten = 512;
    r.Facts.Hint = ConnectionHint::ConnectionLost;
    return r;
}

TEST(FactoryParts, JsonLineHoldsEveryFieldEscaped)
{
    EXPECT_EQ(JsonResultWriter::Line(Failed(), false),
              "{\"port\":\"/dev/pts/2\",\"ok\":false,"
              "\"message\":\"Programmieren: \\\"Block\\\"\\nC:\\\\fw\\tx\\u0001\",\"exit\":1,"
              "\"interrupted\":false,\"bytes\":512,\"seconds\":2.277,"
              "\"log\":\"/tmp/fw.hex_pts_2_UpdateLog.txt\",\"signature\":\"1E 95 0F\","
              "\"device\":\"ATmega328P\",\"wire\":\"1\",\"attempts\":3,\"hint\":\"connection-lost\","
              "\"programmed\":false,\"verified\":false,\"crc\":false,\"started\":false}");

    // The opposite case: no log and no hint must appear as null, but an unknown wire mode as an
    // empty string. Passing true adds the two counts at the end, even when one is zero.
    PortResult none;
    none.Port = "COM5";
    none.Outcome = UpdateOutcome::Succeeded;
    none.Message = "Käfer ☺";
    none.Repeat = true;
    none.Succeeded = 4;
    none.Failed = 0;
    none.Facts.Programmed = none.Facts.Verified = true;
    none.Facts.Started = true;
    const std::string line = JsonResultWriter::Line(none, true);
    EXPECT_NE(line.find("\"ok\":true,\"message\":\"Käfer ☺\",\"exit\":0"), std::string::npos) << line;
    EXPECT_NE(line.find("\"log\":null"), std::string::npos) << line;
    EXPECT_NE(line.find("\"wire\":\"\",\"attempts\":0,\"hint\":null,\"programmed\":true,\"verified\":true,"
                        "\"crc\":false,\"started\":true,\"succeeded\":4,\"failed\":0}"),
              std::string::npos)
        << line;
}

// Names are bytes: valid UTF-8 passes as it is, every byte that is not part of it becomes \u00XX.
TEST(FactoryParts, JsonEscapesBytesThatAreNotUtf8)
{
    // After a bad byte, decoding resumes at the very next one, so "\xC3(" escapes 0xC3 and keeps
    // the bracket. A malformed sequence is never replaced as a whole: the four bytes beyond
    // U+10FFFF give four escapes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fw\xE4.hex", "\"fw\\u00e4.hex\""},          // Latin-1
        {"/dev/\xE4\xFF", "\"/dev/\\u00e4\\u00ff\""}, // a link named with bytes
        {"\xC3\xA4\xE2\x98\xBA\xF0\x9F\x98\x80", "\"\xC3\xA4\xE2\x98\xBA\xF0\x9F\x98\x80\""}, // ä ☺ 😀 kept
        {"\xC3", "\"\\u00c3\""},                                             // cut short at the end
        {"\xC3(", "\"\\u00c3(\""},                                           // bad continuation
        {"\x80\xBF", "\"\\u0080\\u00bf\""},                                  // stray continuations
        {"\xC0\xAF\xE0\x80\xAF", "\"\\u00c0\\u00af\\u00e0\\u0080\\u00af\""}, // overlong forms
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},                       // a surrogate
        {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},            // beyond U+10FFFF
        {"\xF5\xFE", "\"\\u00f5\\u00fe\""},
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(JsonResultWriter::Quote(text), quoted) << text;
}

TEST(FactoryParts, RepeatResultIsOkWhileNoBoardFailed)
{
    // In repeat mode the failure count decides, not the outcome: an interrupted run with no failed
    // board is still Ok. One failed board turns it into exit code 1.
    PortResult r;
    r.Repeat = true;
    r.Outcome = UpdateOutcome::Interrupted;
    EXPECT_TRUE(r.Ok());
    r.Failed = 1;
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Exit(), 1);
}

TEST(FactoryParts, FinalMessageIsTheLineThatSaysHowTheRunEnded)
{
    // Fills the fields the message may depend on. The defaults mean no failure, no signal and a
    // device on which programming never began.
    const auto ended = [](UpdateOutcome outcome, std::optional<UpdateFailure> failure = {}, int by = 0,
                          UpdateFacts facts = {})
    {
        UpdateResult run;
        run.Outcome = outcome;
        run.Failure = std::move(failure);
        run.InterruptedBy = by;
        run.Facts = facts;
        // What the status list says does not count: the result does.
        run.StatusLines = {"Upload gestartet", "Fehler aufgetreten, Update abgebrochen!"};
        return run;
    };
    UpdateFailure refused;
    refused.Kind = FailureKind::Programming;
    refused.Phase = UpdatePhase::Programming;
    refused.Message = "Ungültige Daten empfangen";
    // The address is appended to the message as six hex digits: 0x280 becomes (0x000280).
    refused.Address = 0x280;
    UpdateFailure timeout;
    timeout.Kind = FailureKind::Connection;
    timeout.Phase = UpdatePhase::Connecting;
    timeout.Message = "Zeitüberschreitung";
    // The hint must not show up in the final message, which is expected to be the failure's own
    // text alone.
    timeout.Hint = "Hinweis: Vom Gerät kam keine Antwort.";
    // Carries no message, so the expected text has to come from the failure kind.
    UpdateFailure noPassword;
    noPassword.Kind = FailureKind::NoPassword;
    UpdateFacts writing;
    writing.ProgrammingBegan = true;
    // Copies the facts with ProgrammingBegan still set. Programmed must therefore be tested first,
    // or a complete transfer would be reported as possibly incomplete.
    UpdateFacts written = writing;
    written.Programmed = true;
    // The signal is named as the platform names it: SIGINT here, Strg+C on Windows.
    const std::string byInterrupt = "Update durch " + RunInterruption::SignalName(SIGINT) + " unterbrochen: ";
    const struct
    {
        UpdateResult Run;
        std::string Message;
    } cases[] = {
        {ended(UpdateOutcome::Failed, refused), "Ungültige Daten empfangen (0x000280)"},
        {ended(UpdateOutcome::Failed, timeout), "Zeitüberschreitung"},
        {ended(UpdateOutcome::Succeeded), "Firmware-Update erfolgreich beendet!"},
        // The interruption says what the run left on the device.
        {ended(UpdateOutcome::Interrupted, {}, SIGINT), byInterrupt + "Die Firmware des Geräts ist unverändert."},
        {ended(UpdateOutcome::Interrupted, {}, SIGINT, writing),
         byInterrupt + "Das Gerät enthält möglicherweise eine unvollständige Firmware!"},
        {ended(UpdateOutcome::Interrupted, {}, SIGINT, written),
         byInterrupt + "Die Firmware wurde vollständig übertragen."},
        {ended(UpdateOutcome::Refused, noPassword),
         "Kein Passwort: Verbindungsaufbau nicht möglich!\r\nMindestens ein Zeichen ist notwendig"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PortResult::FinalMessage(c.Run), c.Message);
}

TEST(FactoryParts, SummaryTableAlignsColumnsByCharacters)
{
    PortResult ok;
    ok.Port = "COM5";
    ok.Outcome = UpdateOutcome::Succeeded;
    ok.Message = "Firmware-Update erfolgreich beendet!";
    // Prints as 4.5 s, not 4.6 s, because the nearest double to 4.55 lies slightly below it.
    ok.Seconds = 4.55;
    ok.Facts.BytesWritten = 8192;
    // The longest port, "/dev/pts/2" with ten characters, sets the width of the first column. Of
    // Failed()'s message the table keeps the part before the line break, so each port takes one
    // row.
    const std::string text = SummaryTable::Text({ok, Failed()}, false);
    EXPECT_EQ(text, "Port        Ergebnis  Bytes   Zeit  Meldung\n"
                    "COM5        OK         8192  4.5 s  Firmware-Update erfolgreich beendet!\n"
                    "/dev/pts/2  Fehler      512  2.3 s  Programmieren: \"Block\"\n");

    ok.Repeat = true;
    ok.Succeeded = 12;
    ok.Failed = 0;
    // True inserts the two count columns before the message. With COM5 alone, the port column
    // shrinks to the four characters of its heading.
    const std::string counts = SummaryTable::Text({ok}, true);
    EXPECT_EQ(counts,
              "Port  Ergebnis  Bytes   Zeit  Erfolgreich  Fehlgeschlagen  Meldung\n"
              "COM5  OK         8192  4.5 s           12               0  Firmware-Update erfolgreich "
              "beendet!\n");
}

TEST(FactoryParts, TextFitsByCharactersNeverInsideOne)
{
    // The word has ten characters but twelve bytes in UTF-8, since Ü and ü take two each. Counting
    // bytes would give 12 here and shorten the text in the next check for no reason.
    EXPECT_EQ(DisplayWidth("Überprüfen"), 10u);
    EXPECT_EQ(FitToWidth("Überprüfen", 10), "Überprüfen");
    // The ellipsis counts towards the width: five characters plus "…" make six. At width 1 just
    // the ellipsis fits, and at 0 nothing does.
    EXPECT_EQ(FitToWidth("Überprüfen", 6), "Überp…");
    EXPECT_EQ(FitToWidth("ÜÜÜ", 1), "…");
    EXPECT_EQ(FitToWidth("abc", 0), "");
    EXPECT_EQ(PadToWidth("Ü", 3), "Ü  ");
    // True puts the padding on the left, as for right-aligned numbers.
    EXPECT_EQ(PadToWidth("12", 4, true), "  12");
}

// Text for the terminal: a composed message's CR LF becomes one line break; any other control byte
// (from a serial number, a settings value) is shown as \xNN, so it neither drives the terminal nor,
// as a NUL, cuts the line. A table cell escapes line breaks too.
TEST(FactoryParts, TerminalTextEscapesControlBytes)
{
    // The two expectations differ for line breaks and tabs, which a line keeps and a cell escapes.
    // Several CRs before an LF collapse into one break, but a CR without an LF is escaped in both.
    // Backslashes stay single, so the escaped form can't be turned back unambiguously.
    const struct
    {
        std::string In;
        std::string Line; // TerminalText
        std::string Cell; // EscapeControls without line breaks
    } cases[] = {
        {"a\r\nb", "a\nb", "a\\x0d\\x0ab"},
        {"a\r\r\nb", "a\nb", "a\\x0d\\x0d\\x0ab"},
        {"Q\aZ", "Q\\x07Z", "Q\\x07Z"},
        {std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
        {"\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
        {"x\x7f", "x\\x7f", "x\\x7f"},
        {"a\tb", "a\tb", "a\\x09b"},
        {"lone\rcr", "lone\\x0dcr", "lone\\x0dcr"},
        {"für C:\\dir", "für C:\\dir", "für C:\\dir"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TerminalText(c.In), c.Line);
        EXPECT_EQ(EscapeControls(c.In, false), c.Cell);
    }
    PortResult odd = Failed();
    odd.Port = "/dev/tty\x1bX";
    // The NUL is added as a character, because a literal containing it would end there when
    // converted to a string.
    odd.Message = std::string("Datei a") + '\0' + "b fehlt\r\nZweite Zeile";
    const std::string table = SummaryTable::Text({odd}, false);
    EXPECT_NE(table.find("/dev/tty\\x1bX"), std::string::npos) << table;
    EXPECT_NE(table.find("Datei a\\x00b fehlt\n"), std::string::npos) << table;
}

TEST(FactoryParts, PrefixedLinesFromManyThreadsStayWhole)
{
    // A temporary file of this kind disappears when closed, so a failed assertion leaves nothing
    // to clean up by name.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::vector<std::string> ports = {"COM1", "COM2", "COM3", "COM4"};
    {
        // The inner scope destroys the writer before the file is read and closed below.
        PrefixedLineWriter writer(file, ports);
        std::vector<std::thread> threads;
        // Each thread writes for its own port. The index is captured by value because the loop
        // goes on changing it while earlier threads run.
        for (std::size_t p = 0; p < ports.size(); ++p)
            threads.emplace_back(
                [&writer, p]
                {
                    for (int i = 0; i < 500; ++i)
                        writer.Line(p, "Zeile " + std::to_string(i) + "\nFortsetzung " + std::to_string(i));
                });
        // Every thread must have finished before Close, since they all use the writer by
        // reference.
        for (auto& t : threads)
            t.join();
        writer.Close();
    }
    // Switching a stream from writing to reading requires a reposition or flush in between; this
    // also goes back to the start.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    std::fclose(file);

    // Every line carries a port's prefix and a text that port wrote; a text's two lines stay together.
    std::size_t lines = 0;
    std::size_t start = 0;
    std::string previous;
    while (start < text.size())
    {
        const auto end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "text ends inside a line";
        const std::string line = text.substr(start, end - start);
        const auto close = line.find("] ");
        ASSERT_NE(close, std::string::npos) << line;
        const std::string prefix = line.substr(0, close + 2);
        const std::string body = line.substr(close + 2);
        // A continuation must directly follow its first line with the same prefix and number:
        // "Fortsetzung 7" of COM2 needs "Zeile 7" of COM2 before it. The 12 is the length of
        // "Fortsetzung " with its space.
        if (body.rfind("Fortsetzung ", 0) == 0)
            EXPECT_EQ(previous, prefix + "Zeile " + body.substr(12)) << line;
        else
            EXPECT_EQ(body.rfind("Zeile ", 0), 0u) << line;
        previous = line;
        start = end + 1;
        ++lines;
    }
    // Four ports, 500 calls and two lines per call make 4000. The checks above would not notice a
    // call whose lines are both lost.
    EXPECT_EQ(lines, ports.size() * 500 * 2);
}

} // namespace
} // namespace quarzel::cli
