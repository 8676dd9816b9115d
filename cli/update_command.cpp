#include "cli/commands.h"

#include "cli/json_result_writer.h"
#include "cli/multi_port_runner.h"
#include "cli/option_checks.h"
#include "cli/port_result.h"
#include "cli/port_value.h"
#include "cli/prefixed_line_writer.h"
#include "cli/progress_board.h"
#include "cli/summary_table.h"
#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "platform/clock.h"
#include "platform/create_serial_port.h"
#include "platform/file_claim.h"
#include "platform/port_catalogue.h"
#include "platform/run_interruption.h"
#include "protocol/protocol_constants.h"
#include "tools/hex_loader.h"
#include "tools/memory_buffer.h"
#include "tools/port_identity.h"
#include "tools/port_lists.h"
#include "tools/text_conversions.h"
#include "tools/usb_port_selector.h"
#include "update/package_firmware_path.h"
#include "update/settings_file.h"
#include "update/settings_option.h"
#include "update/settings_text.h"
#include "update/update_job.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace quarzel::cli
{
namespace
{

struct UpdateOptions
{
    std::string firmware;
    std::vector<std::string> ports;
    bool allPorts = false;
    bool json = false;
    bool repeat = false;
    std::optional<int> baud;
    std::optional<std::string> password;
    std::optional<int> tries;
    bool oneWire = false;
    bool noDtr = false;
    bool invert = false;
    std::optional<std::string> key;
    bool keyHex = false;
    bool keyEveryTenth = false;
    bool noProgram = false;
    bool noVerify = false;
    bool noStart = false;
    bool noLog = false;
    std::string settings;
};

// Composed texts break lines with CR LF; a terminal wants LF.
std::string TerminalText(std::string text)
{
    std::string::size_type at;
    while ((at = text.find("\r\n")) != std::string::npos)
        text.erase(at, 1);
    return text;
}

// The progress of one bar, drawn on one terminal line while it moves.
class TerminalProgress : public PlainProgress
{
  public:
    TerminalProgress(const std::string& label, bool transfer, std::int32_t bytes, bool terminal,
                     std::string& activeLine, std::FILE* out)
        : m_label(label), m_transfer(transfer), m_bytes(bytes), m_terminal(terminal),
          m_activeLine(activeLine), m_out(out)
    {
    }

    // StepIt comes here too. Position 0 starts a transfer (and is where the bars are reset after
    // the run), so there is nothing to draw yet.
    void SetPosition(int position) override
    {
        PlainProgress::SetPosition(position);
        const std::int64_t now = SystemClock().NowMs();
        if (Position() == 0)
        {
            m_startMs = now;
            m_drawnMs = -1;
            return;
        }
        // A redraw per block would flood a slow terminal; five a second are enough to see it move.
        if (Position() < Max() && m_drawnMs >= 0 && now - m_drawnMs < 200)
            return;
        m_drawnMs = now;
        Draw();
    }

  private:
    void Draw()
    {
        if (!m_terminal || Max() <= 0)
            return;
        char line[160];
        if (m_transfer)
        {
            const double fraction = static_cast<double>(Position()) / Max();
            const int width = 30;
            const int filled = static_cast<int>(fraction * width);
            const auto done = static_cast<std::int32_t>(fraction * m_bytes);
            const double seconds = (SystemClock().NowMs() - m_startMs) / 1000.0;
            const double rate = seconds > 0 ? done / 1024.0 / seconds : 0.0;
            std::snprintf(line, sizeof line, "%s [%s%s] %3d%% %d/%d Byte %.1f kiB/s", m_label.c_str(),
                          std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(),
                          static_cast<int>(fraction * 100.0), done, m_bytes, rate);
        }
        else
        {
            std::snprintf(line, sizeof line, "%s %d/%d", m_label.c_str(), Position(), Max());
        }
        std::fputs(("\r\033[K" + std::string(line)).c_str(), m_out);
        std::fflush(m_out);
        m_activeLine = line;
        if (m_transfer && Position() >= Max())
        {
            std::fputs("\n", m_out);
            m_activeLine.clear();
        }
    }

    std::string m_label;
    bool m_transfer;
    std::int32_t m_bytes;
    bool m_terminal;
    std::string& m_activeLine;
    std::FILE* m_out;
    std::int64_t m_startMs = 0;
    std::int64_t m_drawnMs = -1;
};

// The update sequence on a terminal: status and information lines on out, boxes on stderr,
// every question answered No (the run is non-interactive, as with messages hidden), and the result
// line at the end.
class TerminalUi : public UpdateObserver, public UpdateDecisions
{
  public:
    TerminalUi(const MemoryBuffer& firmware, const std::string& fileName, bool terminal, std::FILE* out)
        : m_out(out), m_fileName(fileName),
          m_connect("Verbindungsversuch", false, 0, terminal, m_activeLine, out),
          m_write("Programmieren", true, firmware.UsedSize(), terminal, m_activeLine, out),
          m_verify("Überprüfen  ", true, firmware.UsedSize(), terminal, m_activeLine, out)
    {
    }

    void PhaseStarted(UpdatePhase) override {}
    void Information(const std::string& text, InfoKind, InfoShow show) override
    {
        const bool showDialog = show != InfoShow::List;
        const bool addToLog = show != InfoShow::Box;
        if (showDialog)
            m_lastBox = TerminalText(text);
        if (addToLog)
            Print(m_out, "[Info] " + TerminalText(text));
        else if (showDialog)
            Print(stderr, "*** " + TerminalText(text));
    }
    void StatusLine(const std::string& text) override { Print(m_out, TerminalText(text)); }
    void Notice(bool visible, const std::string& text, unsigned) override
    {
        if (visible && text != m_notice)
            Print(m_out, ">>> " + text + " <<<");
        m_notice = visible ? text : std::string();
    }
    bool Ask(UpdateQuestion, const std::string& text) override
    {
        m_lastBox = TerminalText(text);
        Print(stderr, "*** " + TerminalText(text));
        return false;
    }
    void Finished(const UpdateResult& result) override
    {
        const std::string caption = result.Outcome == UpdateOutcome::Succeeded
                                        ? Format(msg::rsstatussuccess, {UpdateJob::FileNamePart(m_fileName)})
                                        : i18n::Text(msg::rsstatusfailed);
        std::fputs((caption + "\n").c_str(), m_out);
        std::fflush(m_out);
    }
    Progress& UpdateProgress() override { return m_overall; }
    Progress& ConnectProgress() override { return m_connect; }
    Progress& WriteProgress() override { return m_write; }
    Progress& VerifyProgress() override { return m_verify; }

    // The text of the last box shown (a refusal before the run has no status line).
    const std::string& LastBoxText() const { return m_lastBox; }

    // Leaves the terminal on a fresh line: a progress line still open is ended, not left dangling.
    void EndLine()
    {
        if (m_activeLine.empty())
            return;
        std::fputs("\n", m_out);
        std::fflush(m_out);
        m_activeLine.clear();
    }

  private:
    void Print(std::FILE* stream, const std::string& text)
    {
        if (!m_activeLine.empty())
        {
            // After a signal the bar stays on its line, so one sees how far the run got.
            std::fputs(RunInterruption::Pending() != 0 ? "\n" : "\r\033[K", m_out);
            std::fflush(m_out);
            m_activeLine.clear();
        }
        std::fputs((text + "\n").c_str(), stream);
        std::fflush(stream);
    }

    std::FILE* m_out;
    std::string m_fileName;
    std::string m_activeLine;
    std::string m_notice;
    std::string m_lastBox;
    PlainProgress m_overall;
    TerminalProgress m_connect;
    TerminalProgress m_write;
    TerminalProgress m_verify;
};

// Loads the firmware file as the window's reload does, with its errors on stderr.
class FirmwareLoader
{
  public:
    FirmwareLoader(const std::string& fileName, MemoryBuffer& firmware)
        : m_fileName(fileName), m_firmware(firmware)
    {
    }

    void Reload()
    {
        m_firmware.Clear();
        m_firmware.Loaded = false;
        const std::u8string name(m_fileName.begin(), m_fileName.end());
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::path(name), ec))
        {
            std::cerr << i18n::Text(msg::rserrloadfirmware) << '\n'
                      << i18n::Text(msg::rserrfilemissing) << ": " << m_fileName << '\n';
            return;
        }
        try
        {
            LoadHexFile(m_fileName, m_firmware, true);
        }
        catch (const std::exception& e)
        {
            std::cerr << i18n::Text(msg::rserrloadfirmware) << '\n' << TerminalText(e.what()) << '\n';
        }
    }

  private:
    std::string m_fileName;
    MemoryBuffer& m_firmware;
};

// The start handler's input from the options and the settings file. port: the resolved port of a
// single-port run; empty when the ports are set per run (factory mode) or come from the settings.
UpdateControlInput BuildInput(const UpdateOptions& o, const std::string& port, bool portsPerRun,
                              std::string& firmware, std::FILE* out)
{
    SettingsFile s;
    if (!o.settings.empty())
    {
        std::optional<std::string> text;
        try
        {
            text = ReadSettingsText(o.settings);
        }
        catch (const Exception& e)
        {
            throw CLI::ValidationError("--settings", e.what());
        }
        if (!text)
            throw CLI::ValidationError("--settings", i18n::Text(msg::rserrfilemissing) + ": " + o.settings);
        if (!HasKnownSettingsSection(*text))
            std::fputs(("[Info] " + Format(msg::rsinfonosettingssection, {o.settings}) + "\n").c_str(), out);
        s = ParseSettingsText(*text);
        // The advanced options count only when advanced mode is on, as in the window.
        if (!s.AdvancedEnabled)
            ResetSection(s, "Advanced");
        // The window selects the file's rate only when its list has it, else keeps its own.
        if (std::find(std::begin(BaudRates), std::end(BaudRates), s.BaudRate) == std::end(BaudRates))
        {
            std::fputs(("[Info] " +
                        Format("BaudRate=%d aus der Einstellungsdatei ist keine wählbare Baudrate, es gilt "
                               "%d Baud (wie im Programmfenster)",
                               {s.BaudRate, DefaultBaudRate}) +
                        "\n")
                           .c_str(),
                       out);
            s.BaudRate = DefaultBaudRate;
        }
        if (s.PackageEnabled)
            s.FirmwareFilename = PackageFirmwarePath(o.settings, s.FirmwareFilename);
        firmware = s.FirmwareFilename;
    }
    UpdateControlInput in = UpdateInputFromSettings(s);
    // No advanced switch here: the flags below are the advanced options. Nothing is asked, and the
    // file is read anew before the run.
    in.AdvancedMode = true;
    in.HideMessages = true;
    in.ReloadFile = true;
    in.PackageModeActive = s.PackageEnabled;
    std::optional<int> comPort = in.ComPort;

    if (!o.firmware.empty())
        firmware = o.firmware;
    if (firmware.empty())
        throw CLI::ValidationError("FIRMWARE", "keine Firmware-Datei angegeben");
    in.FirmwareFilename = firmware;

    if (!port.empty())
    {
        const PortTarget target = PortTargetOf(port);
        comPort = target.ComPort;
        in.PortName = target.PortName;
    }
    else if (o.ports.empty() && !o.allPorts && s.PackageEnabled && !s.UsbDevice.empty())
    {
        // As the package's window does: the first port of its device, else what the file says.
        std::optional<std::int32_t> found;
        try
        {
            const UsbPortSelector device("usb:" + s.UsbDevice);
            found = device.FirstMatch(ListPorts());
        }
        catch (const Exception&)
        {
        }
        const std::string line =
            found ? Format(msg::rsinfopaketdevice, {s.UsbDevice, "COM" + std::to_string(*found)})
                  : Format(msg::rsinfopaketdevicenone, {s.UsbDevice});
        std::fputs(("[Info] " + line + "\n").c_str(), out);
        if (found)
            comPort = found;
    }
    if (!comPort && !portsPerRun)
        throw CLI::ValidationError("--port", i18n::Text(msg::rserrnocomsel));
    in.ComPort = comPort;

    if (o.baud)
        in.BaudRate = *o.baud;
    if (o.password)
        in.Password = *o.password;
    if (o.tries)
        in.ConnectTries = std::to_string(*o.tries);
    if (o.oneWire)
        in.DetectOneWire = true;
    if (o.noDtr)
        in.ToggleDTR = false;
    if (o.invert)
        in.InvertCom = true;
    if (o.key)
    {
        // A key that comes out empty would silently send nothing; a malformed one is reported by
        // the start checks with the parser's message.
        bool empty = o.key->empty();
        if (!empty && o.keyHex)
        {
            try
            {
                empty = HexKeyToText(*o.key).empty();
            }
            catch (const std::exception&)
            {
            }
        }
        if (empty)
            throw CLI::ValidationError("--key",
                                       Format("\"%s\" ergibt einen leeren Firmware-Schlüssel", {*o.key}));
        in.FirmwareKeyEnabled = true;
        in.FirmwareKeyText = *o.key;
        in.FirmwareKeyParseMode = o.keyHex ? "HEX" : "ASCII";
        in.FirmwareKeyOnce = !o.keyEveryTenth;
    }
    if (o.noProgram)
        in.ProgramWrite = false;
    if (o.noVerify)
        in.ProgramVerify = false;
    if (o.noStart)
        in.ProgramStart = false;
    if (o.noLog)
        in.SaveLog = false;
    return in;
}

// The port names of the run, each --port value resolved in one place; --all-ports takes the port
// list as the window shows it. Two values that would share a log file are refused.
std::vector<std::string> PortNames(const UpdateOptions& o)
{
    std::vector<std::string> names;
    if (o.allPorts)
    {
        const EntryList entries = PortEntries(ListPorts());
        if (entries.empty())
            throw CLI::ValidationError("--all-ports", i18n::Text(msg::rscomerrnoport));
        for (const ListEntry& entry : entries)
            names.push_back("COM" + std::to_string(entry.Value));
    }
    for (const std::string& value : o.ports)
        names.push_back(ResolvePortValue(value));
    std::set<std::string> seen;
    for (const std::string& name : names)
    {
        std::string key = PortFileNamePart(name);
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
        if (!seen.insert(key).second)
            throw CLI::ValidationError("--port", Format(msg::rserrportrepeated, {name}));
    }
    return names;
}

void PrintJson(const std::vector<PortResult>& results, bool repeat)
{
    std::string text;
    for (const PortResult& result : results)
        text += JsonResultWriter::Line(result, repeat) + "\n";
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// The image, loaded once for every port. A file that does not load is reported here and ends the
// command (exit code 2), as does a signal that came meanwhile.
std::unique_ptr<MemoryBuffer> LoadFirmwareOnce(const std::string& firmwareName)
{
    auto firmware = std::make_unique<MemoryBuffer>(MaxMemorySize, true);
    FirmwareLoader(firmwareName, *firmware).Reload();
    if (!firmware->Loaded)
        throw CLI::RuntimeError(ExitUsage);
    if (const int signal = RunInterruption::Pending())
        throw CLI::RuntimeError(RunInterruption::ExitCode(signal));
    return firmware;
}

// Several ports, or one with --repeat: every port on its own thread.
void RunFactoryMode(const UpdateOptions& options, const std::vector<std::string>& ports,
                    const UpdateControlInput& input, MemoryBuffer& firmware, std::FILE* out)
{
    std::unique_ptr<PortReporter> reporter;
    if (ProgressBoard::Usable(out))
        reporter = std::make_unique<ProgressBoard>(out, ports);
    else
        reporter = std::make_unique<PrefixedLineWriter>(out, ports);
    MultiPortRunner runner(firmware, *reporter, [] { return CreateSerialPort(); });
    const std::vector<PortResult> results = runner.Run(ports, input, options.repeat);

    std::fputs(("\n" + SummaryTable::Text(results, options.repeat)).c_str(), out);
    std::fflush(out);
    if (options.json)
        PrintJson(results, options.repeat);

    // With --repeat a signal is the way to end; the boards decide the code.
    const int signal = RunInterruption::Pending();
    if (signal != 0 && !options.repeat)
        throw CLI::RuntimeError(RunInterruption::ExitCode(signal));
    const bool allOk =
        std::all_of(results.begin(), results.end(), [](const PortResult& r) { return r.Ok(); });
    if (!allOk)
        throw CLI::RuntimeError(ExitFailed);
}

void RunUpdateCommand(const UpdateOptions& options)
{
    RunInterruption::Install();
    // With --json the results own stdout; what a person reads goes to stderr.
    std::FILE* out = options.json ? stderr : stdout;
    std::vector<std::string> ports = PortNames(options);
    const bool factory = ports.size() > 1 || options.repeat;
    std::string firmwareName;
    const UpdateControlInput input = BuildInput(
        options, factory || ports.empty() ? std::string() : ports.front(), factory, firmwareName, out);
    if (ports.empty() && input.ComPort)
        ports.push_back("COM" + std::to_string(*input.ComPort));
    if (ports.empty())
        throw CLI::ValidationError("--port", i18n::Text(msg::rserrnocomsel));

    std::unique_ptr<MemoryBuffer> firmware = LoadFirmwareOnce(firmwareName);
    if (factory)
    {
        RunFactoryMode(options, ports, input, *firmware, out);
        return;
    }

    PortResult result;
    result.Port = ports.front();
    // Another run writing this log file at the same time: this one does not start.
    FileClaim claim;
    const std::string logName = UpdateJob::LogFileName(firmwareName);
    const ClaimResult claimed = input.SaveLog ? claim.TryClaim(logName) : ClaimResult::Claimed;
    if (claimed == ClaimResult::HeldByOther)
    {
        result.Message = Format(msg::rserrlogclaimed, {logName});
        std::fputs((result.Message + "\n").c_str(), stderr);
        if (options.json)
            PrintJson({result}, false);
        throw CLI::RuntimeError(ExitFailed);
    }

    FirmwareLoader loader(firmwareName, *firmware);
    TerminalUi ui(*firmware, firmwareName, isatty(fileno(out)) != 0, out);
    // A lock file that cannot be made is no other run: the log cannot be written, the update runs.
    UpdateControlInput jobInput = input;
    if (claimed == ClaimResult::Failed)
    {
        jobInput.SaveLog = false;
        ui.Information(i18n::Text(msg::rserrfilesave) + std::string(LineBreak) + claim.FailureText(),
                       InfoKind::Warning, InfoShow::List);
    }
    StopToken stop;
    UpdateJob job(
        jobInput, *firmware, [] { return CreateSerialPort(); }, ui, ui, stop);
    const std::int64_t startMs = SystemClock().NowMs();
    const UpdateResult run = job.Start([&loader] { loader.Reload(); });
    const UpdateOutcome outcome = run.Outcome;
    if (outcome == UpdateOutcome::Interrupted)
        ui.EndLine();
    claim.Release();

    if (options.json)
    {
        result.Outcome = outcome;
        result.Facts = run.Facts;
        result.Seconds = (SystemClock().NowMs() - startMs) / 1000.0;
        result.Message = PortResult::FinalMessage(outcome, run.StatusLines, ui.LastBoxText());
        // Named only when this run wrote it (a failed write keeps the old one).
        if (run.LogWritten)
            result.Log = run.LogPath;
        PrintJson({result}, false);
    }
    switch (outcome)
    {
    case UpdateOutcome::Succeeded:
        return;
    case UpdateOutcome::Refused:
        throw CLI::RuntimeError(ExitUsage);
    case UpdateOutcome::Cancelled:
    case UpdateOutcome::Failed:
        throw CLI::RuntimeError(ExitFailed);
    case UpdateOutcome::Interrupted:
        throw CLI::RuntimeError(RunInterruption::ExitCode(RunInterruption::Pending()));
    }
}

} // namespace

void AddUpdateCommand(CLI::App& app)
{
    auto o = std::make_shared<UpdateOptions>();
    CLI::App* cmd =
        app.add_subcommand("update", "Firmware über den Bootloader aktualisieren (ohne Rückfragen)");
    cmd->add_option("FIRMWARE", o->firmware, "Firmware-Datei (.hex)");
    cmd->add_option(
           "--port", o->ports,
           "COM-Port (COM5), Gerätepfad (/dev/ttyUSB0) oder USB-Kennung (usb:VID:PID[:SERIENNUMMER]); "
           "mehrfach oder als Liste (COM5,COM6): alle gleichzeitig")
        ->delimiter(',')
        ->allow_extra_args(false);
    cmd->add_flag("--all-ports", o->allPorts, "Alle COM-Ports der Portliste gleichzeitig aktualisieren");
    cmd->add_flag("--json", o->json, "Am Ende je Port ein JSON-Objekt pro Zeile ausgeben (Text auf stderr)");
    cmd->add_flag(
        "--repeat", o->repeat,
        "Nach jedem Update auf das nächste Gerät am Port warten und es aktualisieren, bis zum Abbruch");
    cmd->add_option("--baud", o->baud, "Baudrate")->check(SelectableBaudRate());
    cmd->add_option("--password", o->password, "Bootloader-Passwort");
    cmd->add_option("--tries", o->tries, "Anzahl der Verbindungsversuche")
        ->check(WholeNumberIn(1, std::numeric_limits<std::int32_t>::max()));
    cmd->add_flag("--one-wire", o->oneWire, "Eindrahtverbindung zulassen");
    cmd->add_flag("--no-dtr", o->noDtr, "Kein DTR-Impuls beim Verbindungsaufbau");
    cmd->add_flag("--invert", o->invert, "Bitweise invertierte Übertragung");
    cmd->add_option("--key", o->key, "Firmware-Schlüssel, an die laufende Firmware gesendet");
    cmd->add_flag("--key-hex", o->keyHex, "Schlüssel als Hex-Bytes lesen ($48$69 ...)")->needs("--key");
    cmd->add_flag("--key-every-tenth", o->keyEveryTenth, "Schlüssel bei jedem zehnten Versuch senden")
        ->needs("--key");
    cmd->add_flag("--no-program", o->noProgram, "Nicht programmieren");
    cmd->add_flag("--no-verify", o->noVerify, "Nicht überprüfen");
    cmd->add_flag("--no-start", o->noStart, "Neue Firmware nicht starten");
    cmd->add_flag("--no-log", o->noLog, "Kein Update-Protokoll speichern");
    cmd->add_option("--settings", o->settings, "Einstellungen aus einer Einstellungs- oder Paketdatei (.ini)")
        ->type_name("FILE.ini");
    cmd->callback([o] { RunUpdateCommand(*o); });
}

} // namespace quarzel::cli
