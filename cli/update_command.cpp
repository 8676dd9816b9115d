#include "cli/commands.h"

#include "cli/option_checks.h"
#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "i18n/format.h"
#include "platform/clock.h"
#include "platform/create_serial_port.h"
#include "platform/run_interruption.h"
#include "platform/system_registry.h"
#include "protocol/protocol_constants.h"
#include "tools/hex_loader.h"
#include "tools/memory_buffer.h"
#include "tools/port_lists.h"
#include "tools/port_spec.h"
#include "tools/text_conversions.h"
#include "update/delay_with_messages.h"
#include "update/paket_firmware_path.h"
#include "update/settings_file.h"
#include "update/settings_option.h"
#include "update/settings_text.h"
#include "update/update_control.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include "platform/com_port_names.h"
#include <unistd.h>
#endif

namespace quarzel::cli
{
namespace
{

struct UpdateOptions
{
    std::string firmware;
    std::string port;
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
                     std::string& activeLine)
        : m_label(label), m_transfer(transfer), m_bytes(bytes), m_terminal(terminal), m_activeLine(activeLine)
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
        std::fputs(("\r\033[K" + std::string(line)).c_str(), stdout);
        std::fflush(stdout);
        m_activeLine = line;
        if (m_transfer && Position() >= Max())
        {
            std::fputs("\n", stdout);
            m_activeLine.clear();
        }
    }

    std::string m_label;
    bool m_transfer;
    std::int32_t m_bytes;
    bool m_terminal;
    std::string& m_activeLine;
    std::int64_t m_startMs = 0;
    std::int64_t m_drawnMs = -1;
};

// The update sequence on a terminal: status and information lines on stdout, boxes on stderr,
// no questions (the run is non-interactive, as with messages hidden).
class TerminalUi : public UpdateUi
{
  public:
    TerminalUi(const TMemoryBuffer& firmware, bool terminal)
        : m_connect("Verbindungsversuch", false, 0, terminal, m_activeLine),
          m_write("Programmieren", true, firmware.UsedSize(), terminal, m_activeLine),
          m_verify("Überprüfen  ", true, firmware.UsedSize(), terminal, m_activeLine)
    {
    }

    void LogMessage(const std::string& text, bool showDialog, bool addToLog, int) override
    {
        if (addToLog)
            Print(stdout, "[Info] " + TerminalText(text));
        else if (showDialog)
            Print(stderr, "*** " + TerminalText(text));
    }
    void AddStatus(const std::string& text) override { Print(stdout, TerminalText(text)); }
    void ShowFlashNotice(bool visible, const std::string& text, unsigned) override
    {
        if (visible && text != m_notice)
            Print(stdout, ">>> " + text + " <<<");
        m_notice = visible ? text : std::string();
    }
    int MessageBox(const std::string& text, const std::string&, int) override
    {
        Print(stderr, "*** " + TerminalText(text));
        return mb::IdNo;
    }
    void DelayWithMessages(int ms) override
    {
        quarzel::DelayWithMessages(ms, SystemClock(), [] {});
    }
    void ProcessMessages() override { std::fflush(stdout); }
    Progress& UpdateProgress() override { return m_overall; }
    Progress& ConnectProgress() override { return m_connect; }
    Progress& WriteProgress() override { return m_write; }
    Progress& VerifyProgress() override { return m_verify; }

    // Leaves the terminal on a fresh line: a progress line still open is ended, not left dangling.
    void EndLine()
    {
        if (m_activeLine.empty())
            return;
        std::fputs("\n", stdout);
        std::fflush(stdout);
        m_activeLine.clear();
    }

  private:
    void Print(std::FILE* stream, const std::string& text)
    {
        if (!m_activeLine.empty())
        {
            // After a signal the bar stays on its line, so one sees how far the run got.
            std::fputs(RunInterruption::Pending() != 0 ? "\n" : "\r\033[K", stdout);
            std::fflush(stdout);
            m_activeLine.clear();
        }
        std::fputs((text + "\n").c_str(), stream);
        std::fflush(stream);
    }

    std::string m_activeLine;
    std::string m_notice;
    PlainProgress m_overall;
    TerminalProgress m_connect;
    TerminalProgress m_write;
    TerminalProgress m_verify;
};

// The window's side of the start handler: here only the firmware reload has something to do.
class TerminalHost : public UpdateControlHost
{
  public:
    TerminalHost(const std::string& fileName, TMemoryBuffer& firmware)
        : m_fileName(fileName), m_firmware(firmware)
    {
    }

    void ReloadFirmware() override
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
    void EnterBusy(bool) override {}
    void LeaveBusy(bool) override {}
    void SetProgressCaption(const std::string& caption, std::optional<std::uint32_t> background) override
    {
        if (background)
            std::cout << caption << '\n';
    }

  private:
    std::string m_fileName;
    TMemoryBuffer& m_firmware;
};

bool IsComName(const std::string& name, int& number)
{
    if (name.size() < 4)
        return false;
    std::string prefix = name.substr(0, 3);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (prefix != "COM" ||
        !std::all_of(name.begin() + 3, name.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    number = ParsePortNumber("COM" + name.substr(3));
    return number > 0 && number <= 255;
}

// The COM number a device path is known by, for the status line; 0 if none.
int ComNumberOfDevice(const std::string& path)
{
#ifdef _WIN32
    (void)path;
    return 0;
#else
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(path, ec);
    for (const auto& link : ListComPortLinks())
    {
        std::error_code linkError;
        if (link.IsPort && std::filesystem::equivalent(link.Target, canonical, linkError))
            return link.Number;
    }
    const int rule = FixedRuleComNumber(path);
    // The rule names the device only when no link has taken its number.
    return rule > 0 && ResolvePortName("COM" + std::to_string(rule)) == path ? rule : 0;
#endif
}

UpdateControlInput BuildInput(const UpdateOptions& o, std::string& firmware)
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
            std::cout << "[Info] " << Format(msg::rsinfonosettingssection, {o.settings}) << '\n';
        s = ParseSettingsText(*text);
        // The advanced options count only when advanced mode is on, as in the window.
        if (!s.AdvancedEnabled)
            ResetSection(s, "Advanced");
        // The window selects the file's rate only when its list has it, else keeps its own.
        if (std::find(std::begin(BaudRates), std::end(BaudRates), s.BaudRate) == std::end(BaudRates))
        {
            std::cout << "[Info] "
                      << Format("BaudRate=%d aus der Einstellungsdatei ist keine wählbare Baudrate, es gilt "
                                "%d Baud (wie im Programmfenster)",
                                {s.BaudRate, DefaultBaudRate})
                      << '\n';
            s.BaudRate = DefaultBaudRate;
        }
        if (s.PaketEnabled)
            s.FirmwareFilename = PaketFirmwarePath(o.settings, s.FirmwareFilename);
        firmware = s.FirmwareFilename;
    }
    UpdateControlInput in = UpdateInputFromSettings(s);
    // No advanced switch here: the flags below are the advanced options. Nothing is asked, and the
    // file is read anew before the run.
    in.AdvancedMode = true;
    in.HideMessages = true;
    in.ReloadFile = true;
    in.PaketModeActive = s.PaketEnabled;
    std::optional<int> comPort = in.ComPort;

    if (!o.firmware.empty())
        firmware = o.firmware;
    if (firmware.empty())
        throw CLI::ValidationError("FIRMWARE", "keine Firmware-Datei angegeben");
    in.FirmwareFilename = firmware;

    if (!o.port.empty())
    {
        // A USB identity names the port its device provides now.
        std::string port;
        try
        {
            port = ResolvePortValue(o.port, [] { return CreateSystemRegistryReader(); });
        }
        catch (const Exception& e)
        {
            throw CLI::ValidationError("--port", e.what());
        }
        int number = 0;
        if (IsComName(port, number))
        {
            comPort = number;
        }
        else
        {
#ifdef _WIN32
            const bool path = port.find_first_of("/\\") != std::string::npos;
#else
            const bool path = port.find('/') != std::string::npos;
#endif
            if (!path)
                throw CLI::ValidationError("--port", BadPortName(port));
            in.PortName = port;
            const int known = ComNumberOfDevice(port);
            comPort = known > 0 ? std::optional<int>(known) : std::optional<int>(0);
        }
    }
    if (!comPort)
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

void RunUpdateCommand(const UpdateOptions& options)
{
    // Signals from here on end the run in order instead of leaving a half-told story.
    RunInterruption::Install();
    std::string firmwareName;
    const UpdateControlInput input = BuildInput(options, firmwareName);

    TMemoryBuffer firmware(MaxMemorySize, true);
    TerminalHost host(firmwareName, firmware);
    // The bars need the image size, so the image is loaded before they are made; the start handler
    // reloads it once more, as the window does. A file that does not load is reported here, once.
    host.ReloadFirmware();
    if (!firmware.Loaded)
        throw CLI::RuntimeError(ExitUsage);
    if (const int signal = RunInterruption::Pending())
        throw CLI::RuntimeError(RunInterruption::ExitCode(signal));
    TerminalUi ui(firmware, isatty(fileno(stdout)) != 0);
    UpdateControl control(ui, host, firmware, [] { return CreateSerialPort(); });

    switch (control.Start(input))
    {
    case UpdateOutcome::Succeeded:
        return;
    case UpdateOutcome::Refused:
        throw CLI::RuntimeError(ExitUsage);
    case UpdateOutcome::Cancelled:
    case UpdateOutcome::Failed:
        throw CLI::RuntimeError(ExitFailed);
    case UpdateOutcome::Interrupted:
        ui.EndLine();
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
    cmd->add_option("--port", o->port, "COM-Port (COM5) oder Gerätepfad (/dev/ttyUSB0)");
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
