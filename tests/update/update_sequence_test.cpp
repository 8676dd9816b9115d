// The update sequence (start handler and run) against quarzel-devsim over a pseudo-terminal, recorded
// through a recording observer: exact status lines, information lines and boxes for every exit of the run.
#include "platform/create_serial_port.h"
#include "platform/posix_serial_port.h"
#include "platform/run_interruption.h"
#include "tests/support/read_file.h"
#include "update/update_job.h"

#include "tests/support/devsim_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"
#include "tests/update/recording_ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quarzel
{
namespace
{

// Has to stay above the constants built from it: objects at namespace scope in one source file are
// initialised in the order of their definitions, and StartQuestion and ShutdownBox read CRLF while
// they are being built.
const std::string CRLF = "\r\n";
const std::string Canceling = "Update-Vorgang wird abgebrochen";
// In the table below, this line closes only the box of a failure in the middle of programming. The
// box for a CRC mismatch after programming ends with Canceling alone.
const std::string Corruption =
    "Achtung: Original-Firmware wurde möglicherweise überschrieben oder beschädigt!";
const std::string Exception1W = "Eindrahtverbindung erkannt, Modus ist jedoch deaktiviert!";
const std::string StartQuestion =
    "Warnung: Die Aktualisierung der Firmware kann nicht mehr rückgängig gemacht werden. Im "
    "Fehlerfall kann das Gerät beschädigt werden." +
    CRLF + CRLF + "Update wirklich durchführen?";
const std::string ShutdownBox =
    "Gerät jetzt ausschalten und weitere Anweisungen abwarten." + CRLF + CRLF + "Verbindung nicht trennen!";
// Stands for the one line whose text depends on the time the run took.
const std::string Duration = "Gesamtdauer: ##:##:##";
const std::string Success = "Firmware-Update erfolgreich beendet!";
// Last status line of a failed run. CancelledInfo is its counterpart in the information list, with
// different wording, so the two cannot be swapped in the expectations. An interrupted run ends
// with neither.
const std::string Cancelled = "Fehler aufgetreten, Update abgebrochen!";
const std::string CancelledInfo = "Fehler beim Firmware-Update, Ausführung abgebrochen";

using Lines = std::vector<std::string>;

// Lets the expected lists be written as a chain of phases. The left operand is taken by value, so
// appending changes a copy and shared constants such as Programming or CrcBefore keep their
// content.
Lines operator+(Lines a, const Lines& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Status lines from the start to the wire mode, for a 16 KiB image on COM5.
Lines Opening(const std::string& connected = "Verbunden: 2-Draht-Modus, 1 Versuch")
{
    // The size in the first line is fixed text. A case with another image size, or one that never
    // connects, therefore spells out its opening lines instead of calling this.
    return {"Upload gestartet (app.hex, 16kiB)", "COM-Port #5 öffnen...", "Verbindungsaufbau...", connected};
}

// The flags mirror the simulator's switches: a case that passes --no-crc expects crc = false, and
// one that passes --no-verify expects verify = false. These lines report what the device supports,
// not what the options ask for.
Lines Capabilities(bool crc = true, bool verify = true)
{
    return {"Funktionen ermitteln...",
            crc ? "Übertragung CRC-gesichert!" : "CRC-Überprüfung nicht unterstützt",
            verify ? "Überprüfung (Verify) unterstützt!" : "Überprüfung (Verify) nicht unterstützt"};
}

// Expected lines of a configuration that passes all checks. The flash line comes last and is
// missing when a size or buffer check fails, so those cases take only front() from here and list
// the signature and bootloader lines themselves before the error text.
Lines Configuration(const std::string& flash = "32kiB", int buffer = 128,
                    const std::string& chip = "ATmega328P", const std::string& signature = "1E 95 0F")
{
    return {"Konfiguration auslesen...", "Chip-Signatur: " + signature,
            "Bootloader V2.1 auf " + chip + " erkannt",
            "Flash-Größe: " + flash + " (Puffer: " + std::to_string(buffer) + " Byte)"};
}

const Lines CrcBefore{"CRC Initialisierung...", "CRC-Prüfsumme OK"};
// The numbers hold only for the usual pair of a 16384 byte image and 32768 bytes of flash: 16384 /
// 32768 = 50%. A successful case with other sizes needs its own line.
const Lines Programming{"Programmiere 16kiB von 32kiB Flash (50%)...", "Programmieren erfolgreich"};
const Lines Verification{"Firmware überprüfen...", "Überprüfung erfolgreich"};
const Lines CrcAfter{"CRC Prüfung nach Übertragung...", "CRC-Prüfsumme OK"};
const Lines Started{"Neue Firmware starten...", "Neue Firmware gestartet"};
// Holds the Duration pattern, so it has to be compared through ExpectLines; a plain == against the
// recorded lines would fail on the '#' characters.
const Lines SuccessEnd{Success, Duration};
const Lines FailureEnd{Cancelled};

// One row of the table for ReportsEveryStep. Rows are filled by position, so a new field belongs
// at the end with a default, or the existing rows shift. Fields left out still count: a row that
// stops after Boxes states that no question is asked.
struct Case
{
    const char* Name;
    // Command line of the simulator. It decides what the device is and which fault it shows,
    // whereas Configure decides what the run is asked to do.
    std::vector<std::string> DevsimArgs;
    // Called on the options that Harness::Input has already filled, so a row names only what
    // differs from those values.
    std::function<void(UpdateOptions&)> Configure;
    std::vector<int> Answers; // to the questions, in order
    UpdateOutcome Outcome;
    Lines Status;
    Lines Info;
    // Boxes that only inform, as text and flags. Prompts that take an answer are recorded apart
    // from them, in Questions.
    std::vector<test::Box> Boxes;
    std::vector<test::Question> Questions = {};
    // Also decides the rounded size in the start line: 4000 bytes are shown as 4kiB, while the
    // error of that same case gives the exact 4000 against 3968 bytes of flash.
    int ImageSize = 16384;
    // Overall bar: steps taken and the maximum it ended with (before the reset to 0).
    int Steps = -1;
    // Need not equal Steps even when the run succeeds: the run through all phases ends at 11 of
    // 12, the one that only programs at 6 of 8. A negative Steps leaves both unchecked.
    int Maximum = -1;
};

// Hiding messages removes the start question and the shutdown box, so such a case needs no
// answers. Error boxes still appear, as does the success box in package mode, and the rows have to
// list them.
void PlainRun(UpdateOptions& in)
{
    in.HideMessages = true;
}

// First information line of a run with the 16 KiB image. The case with 4000 bytes writes its own
// line with 4kiB.
const std::string Ok = "Firmware-Update gestartet (16kiB)";

// Columns in order: name, simulator arguments, option changes, answers, outcome, status lines,
// information lines, boxes, questions, image size, steps and maximum. Most rows leave out the tail
// and take the defaults of Case.
std::vector<Case> Cases()
{
    return {
        {"EveryPhaseWithMessages",
         {"--flash-size", "32768"},
         [](UpdateOptions&) {},
         {mb::IdYes},
         UpdateOutcome::Succeeded,
         Opening() + Capabilities() + Configuration() + CrcBefore + Programming + Verification + CrcAfter +
             Started + SuccessEnd,
         {Ok, Success, Duration},
         {{ShutdownBox, mb::IconInformation}, {Success + CRLF + Duration, mb::IconInformation}},
         {{StartQuestion, "Quarzel", 0x134}},
         16384,
         11,
         12},
        {"ProgrammingOnlyWithoutCrc",
         {"--flash-size", "32768", "--no-crc"},
         [](UpdateOptions& in)
         {
             // With messages hidden, switching verification off is simply obeyed. The next case
             // uses the same device and the same two switches with messages shown, and there the
             // run asks whether to verify after all.
             PlainRun(in);
             in.ProgramVerify = false;
             in.ProgramStart = false;
         },
         {},
         UpdateOutcome::Succeeded,
         Opening() + Capabilities(false) + Configuration() + Programming + SuccessEnd,
         {Ok, Success, Duration},
         {},
         {},
         16384,
         6,
         8},
        {"VerificationQuestionAnsweredYes",
         {"--flash-size", "32768", "--no-crc"},
         [](UpdateOptions& in)
         {
             // Verification is off in the options, yet the expected lines contain it: the second
             // Yes switches it on for this run. That also moves the bar from 6 of 8, as in the
             // case before, to 8 of 9.
             in.ProgramVerify = false;
             in.ProgramStart = false;
         },
         {mb::IdYes, mb::IdYes},
         UpdateOutcome::Succeeded,
         Opening() + Capabilities(false) + Configuration() + Programming + Verification + SuccessEnd,
         {Ok, Success, Duration},
         {{ShutdownBox, mb::IconInformation}, {Success + CRLF + Duration, mb::IconInformation}},
         {{StartQuestion, "Quarzel", 0x134},
          {"Die geschriebenen Daten sollte zur Erhöhung der Funktionssicherheit überprüft werden." + CRLF +
               "In den erweiterten Einstellungen wurde die Überprüfung jedoch deaktiviert." + CRLF + CRLF +
               "Überprüfung jetzt trotzdem durchführen?",
           "Quarzel", 0x24}},
         16384,
         8,
         9},
        {"Revision20",
         {"--flash-size", "32768", "--revision", "2.0"},
         PlainRun,
         {},
         UpdateOutcome::Failed,
         Opening() + Capabilities() +
             Lines{"Konfiguration auslesen...", "Ungültige Bootloader-Version erkannt: 2.0" + CRLF +
                                                    "Ausschließlich Version 2.1 wird unterstützt!"} +
             FailureEnd,
         {Ok,
          "Ungültige Bootloader-Version erkannt: 2.0" + CRLF + "Ausschließlich Version 2.1 wird unterstützt!",
          CancelledInfo},
         {{"Einstellungen auslesen:" + CRLF + "Ungültige Bootloader-Version erkannt: 2.0" + CRLF +
               "Ausschließlich Version 2.1 wird unterstützt!" + CRLF + CRLF + Canceling,
           mb::IconError}}},
        {"UnknownChipAnsweredYes",
         {"--flash-size", "32768", "--signature", "1E9999"},
         [](UpdateOptions& in) { in.ProgramStart = false; },
         {mb::IdYes, mb::IdYes},
         UpdateOutcome::Succeeded,
         Opening() + Capabilities() + Configuration("32kiB", 128, "Unbekannt", "1E 99 99") + CrcBefore +
             Programming + Verification + CrcAfter + SuccessEnd,
         {Ok, Success, Duration},
         {{ShutdownBox, mb::IconInformation}, {Success + CRLF + Duration, mb::IconInformation}},
         {{StartQuestion, "Quarzel", 0x134},
          {"Es wurde ein unbekannter Mikrocontroller gefunden (unbekannte Signatur)." + CRLF +
               "Das Firmware-Update könnte fehlschlagen und Daten verloren gehen. Fortfahren?" + CRLF + CRLF +
               "Update trotzdem durchführen?",
           "Quarzel", 0x134}}},
        {"UnknownChipAnsweredNo",
         {"--flash-size", "32768", "--signature", "1E9999"},
         [](UpdateOptions&) {},
         {mb::IdYes, mb::IdNo},
         UpdateOutcome::Failed,
         Opening() + Capabilities() + Lines{"Konfiguration auslesen..."} + FailureEnd,
         {Ok, CancelledInfo},
         {{ShutdownBox, mb::IconInformation}},
         {{StartQuestion, "Quarzel", 0x134},
          {"Es wurde ein unbekannter Mikrocontroller gefunden (unbekannte Signatur)." + CRLF +
               "Das Firmware-Update könnte fehlschlagen und Daten verloren gehen. Fortfahren?" + CRLF + CRLF +
               "Update trotzdem durchführen?",
           "Quarzel", 0x134}}},
        {"UnknownChipWithoutMessagesIsLogged",
         {"--flash-size", "32768", "--signature", "1E9999", "--no-crc", "--no-verify"},
         [](UpdateOptions& in)
         {
             // With messages hidden nobody can be asked about the unknown signature, so the run
             // goes on and leaves a warning in the information list only. The two cases before
             // show the question: Yes continues, No ends the run before the signature line is
             // reported.
             PlainRun(in);
             // The device supports neither CRC nor verification here, so without writing only the
             // start command is left to do, and the run still counts as succeeded.
             in.ProgramWrite = false;
         },
         {},
         UpdateOutcome::Succeeded,
         Opening() + Capabilities(false, false) + Configuration("32kiB", 128, "Unbekannt", "1E 99 99") +
             Started + SuccessEnd,
         {Ok, "Achtung: Unbekannter Mikrocontroller!", Success, Duration},
         {}},
        {"Buffer4",
         {"--flash-size", "32768", "--buffer-size", "4"},
         PlainRun,
         {},
         UpdateOutcome::Failed,
         Opening() + Capabilities() + Lines{Configuration().front()} +
             Lines{"Chip-Signatur: 1E 95 0F", "Bootloader V2.1 auf ATmega328P erkannt",
                   "Sendepuffer zu klein" + CRLF + "(4 Byte Puffer <<< 8 Byte Minimum)"} +
             FailureEnd,
         {Ok, "Sendepuffer zu klein" + CRLF + "(4 Byte Puffer <<< 8 Byte Minimum)", CancelledInfo},
         {{"Einstellungen auslesen:" + CRLF + "Sendepuffer zu klein" + CRLF +
               "(4 Byte Puffer <<< 8 Byte Minimum)" + CRLF + CRLF + Canceling,
           mb::IconError}}},
        {"Buffer64WarnsAndGoesOn",
         {"--flash-size", "32768", "--buffer-size", "64", "--no-crc"},
         [](UpdateOptions& in)
         {
             // 64 bytes lie above the minimum of 8 that the case with a 4 byte buffer violates, so
             // the run only warns. The warning goes to the information list; in the status list
             // just the buffer size in the flash line differs.
             PlainRun(in);
             in.ProgramVerify = false;
             in.ProgramStart = false;
         },
         {},
         UpdateOutcome::Succeeded,
         Opening() + Capabilities(false) + Configuration("32kiB", 64) + Programming + SuccessEnd,
         {Ok, "Achtung: Kleiner Sendepuffer!", Success, Duration},
         {}},
        // The flash of exactly the buffer's capacity passes the checks; verifying an image that was never
        // programmed fails at the end of the transfer.
        {"Flash262144AcceptedThenVerificationFails",
         {"--flash-size", "262144", "--no-crc"},
         [](UpdateOptions& in)
         {
             PlainRun(in);
             // Nothing is programmed, so the comparison has to fail. The reported address is the
             // end of the image, 16384 = 0x004000, not the first differing byte. The case after
             // this one has a flash of 262145 bytes, one more than the limit, and stops at the
             // size check; its message shows 256kiB on both sides because the odd byte is lost in
             // rounding.
             in.ProgramWrite = false;
             in.ProgramStart = false;
         },
         {},
         UpdateOutcome::Failed,
         Opening() + Capabilities(false) + Configuration("256kiB") + Lines{"Firmware überprüfen..."} +
             Lines{"Überprüfung fehlgeschlagen (0x004000)"} + FailureEnd,
         {Ok, "Überprüfung fehlgeschlagen (0x004000)", CancelledInfo},
         {{"Programm überprüfen: (Adresse 0x004000)" + CRLF + "Überprüfung fehlgeschlagen" + CRLF + CRLF +
               Canceling,
           mb::IconError}}},
        {"Flash262145TooLarge",
         {"--flash-size", "262145"},
         PlainRun,
         {},
         UpdateOutcome::Failed,
         Opening() + Capabilities() + Lines{Configuration().front()} +
             Lines{"Chip-Signatur: 1E 95 0F", "Bootloader V2.1 auf ATmega328P erkannt",
                   "Flash-Speicher größer als maximal mit diesem Programm ansprechbarer Bereich" + CRLF +
                       "(256kiB Flash >>> 256kiB Puffer)"} +
             FailureEnd,
         {Ok,
          "Flash-Speicher größer als maximal mit diesem Programm ansprechbarer Bereich" + CRLF +
              "(256kiB Flash >>> 256kiB Puffer)",
          CancelledInfo},
         {{"Einstellungen auslesen:" + CRLF +
               "Flash-Speicher größer als maximal mit diesem Programm ansprechbarer Bereich" + CRLF +
               "(256kiB Flash >>> 256kiB Puffer)" + CRLF + CRLF + Canceling,
           mb::IconError}}},
        {"ImageLargerThanFlash",
         {"--flash-size", "3968"},
         PlainRun,
         {},
         UpdateOutcome::Failed,
         Lines{"Upload gestartet (app.hex, 4kiB)", "COM-Port #5 öffnen...", "Verbindungsaufbau...",
               "Verbunden: 2-Draht-Modus, 1 Versuch"} +
             Capabilities() +
             Lines{"Konfiguration auslesen...", "Chip-Signatur: 1E 95 0F",
                   "Bootloader V2.1 auf ATmega328P erkannt",
                   "Flash-Speicher kleiner als Firmware-Datei" + CRLF +
                       "(3968 Byte Flash <<< 4000 Byte Firmware)"} +
             FailureEnd,
         {"Firmware-Update gestartet (4kiB)",
          "Flash-Speicher kleiner als Firmware-Datei" + CRLF + "(3968 Byte Flash <<< 4000 Byte Firmware)",
          CancelledInfo},
         {{"Einstellungen auslesen:" + CRLF + "Flash-Speicher kleiner als Firmware-Datei" + CRLF +
               "(3968 Byte Flash <<< 4000 Byte Firmware)" + CRLF + CRLF + Canceling,
           mb::IconError}},
         {},
         4000},
        {"ProgrammingRefusedAtBlock3",
         {"--flash-size", "32768", "--fault", "refuse", "--fault-block", "3"},
         PlainRun,
         {},
         UpdateOutcome::Failed,
         Opening() + Capabilities() + Configuration() + CrcBefore + Lines{Programming.front()} +
             Lines{"Ungültige Daten empfangen (0x000180)"} + FailureEnd,
         {Ok, "Ungültige Daten empfangen (0x000180)", CancelledInfo},
         {{"Programmieren: (Adresse 0x000180)" + CRLF + "Ungültige Daten empfangen" + CRLF + CRLF +
               Canceling + CRLF + Corruption,
           mb::IconError}}},
        {"CrcMismatchAfterProgramming",
         {"--flash-size", "32768", "--fault", "crc-mismatch"},
         [](UpdateOptions& in)
         {
             // The injected fault spares the CRC check before programming, which still reports OK,
             // and hits only the one after the transfer. With verification off, that check follows
             // directly on programming.
             PlainRun(in);
             in.ProgramVerify = false;
         },
         {},
         UpdateOutcome::Failed,
         Opening() + Capabilities() + Configuration() + CrcBefore + Programming +
             Lines{"CRC Prüfung nach Übertragung...", "Prüfsumme falsch, Übertragungsfehler!"} + FailureEnd,
         {Ok, "Prüfsumme falsch, Übertragungsfehler!", CancelledInfo},
         {{"CRC-Prüfsumme:" + CRLF + "Prüfsumme falsch, Übertragungsfehler!" + CRLF + CRLF + Canceling,
           mb::IconError}}},
        {"VerifyUnsupportedInPackageMode",
         {"--flash-size", "32768", "--no-verify"},
         [](UpdateOptions& in)
         {
             PlainRun(in);
             // Package mode turns missing verify support from something to skip into an error. The
             // run ends right after the capabilities, before the configuration is read, and the
             // reason appears in the status list and the box but not in the information list.
             in.PackageModeActive = true;
         },
         {},
         UpdateOutcome::Failed,
         Opening() + Capabilities(true, false) +
             Lines{"Die Überprüfung (Verify) der Übertragung wird nicht unterstützt, ist jedoch für das "
                   "aktuelle "
                   "Programmpaket erforderlich!"} +
             FailureEnd,
         {Ok, CancelledInfo},
         {{"Die Überprüfung (Verify) der Übertragung wird nicht unterstützt, ist jedoch für das aktuelle "
           "Programmpaket erforderlich!" +
               CRLF + CRLF + Canceling,
           mb::IconError}}},
        {"VerifyOnlyWhenUnsupportedOutsidePackageMode",
         {"--flash-size", "32768", "--no-verify", "--no-crc"},
         [](UpdateOptions& in)
         {
             PlainRun(in);
             // Counterpart to the case above: outside package mode the unsupported verification is
             // left out without an error. As nothing is written either, the run goes from the
             // configuration straight to the start command.
             in.ProgramWrite = false;
         },
         {},
         UpdateOutcome::Succeeded,
         Opening() + Capabilities(false, false) + Configuration() + Started + SuccessEnd,
         {Ok, Success, Duration},
         {}},
        {"OneWireLineWithDetectionOff",
         {"--flash-size", "32768", "--one-wire"},
         PlainRun,
         {},
         UpdateOutcome::Failed,
         Opening() + Lines{Exception1W} + FailureEnd,
         // Not a failure of the port: the report says nothing about the port.
         {Ok, "Ausnahmefehler:" + CRLF + Exception1W, Exception1W, CancelledInfo},
         {{"Ausnahmefehler:" + CRLF + Exception1W, mb::IconError}}},
        {"OneWireLineWithDetectionOn",
         {"--flash-size", "32768", "--one-wire", "--no-crc"},
         [](UpdateOptions& in)
         {
             PlainRun(in);
             // The same kind of line makes the case above fail with Exception1W. With detection
             // on, the run accepts it, and only the connection line differs from a two-wire run.
             in.DetectOneWire = true;
             in.ProgramVerify = false;
         },
         {},
         UpdateOutcome::Succeeded,
         Opening("Verbunden: 1-Draht-Modus, 1 Versuch") + Capabilities(false) + Configuration() +
             Programming + Started + SuccessEnd,
         {Ok, Success, Duration},
         {}},
        {"StartRefusedWithMessages",
         {"--flash-size", "32768", "--refuse-start", "--no-crc"},
         [](UpdateOptions& in) { in.ProgramVerify = true; },
         {mb::IdYes},
         UpdateOutcome::Succeeded,
         Opening() + Capabilities(false) + Configuration() + Programming + Verification +
             Lines{"Neue Firmware starten...", "Firmware nicht gestartet (Kommando unbekannt)"} + SuccessEnd,
         {Ok, Success, Duration},
         {{ShutdownBox, mb::IconInformation},
          {"Die neue Firmware konnte nicht automatisch gestartet werden. (Kommando wird nicht unterstützt)" +
               CRLF + CRLF + "Gerät bitte manuell neu starten um die neue Firmware zu aktivieren!",
           mb::IconInformation},
          {Success + CRLF + Duration, mb::IconInformation}},
         {{StartQuestion, "Quarzel", 0x134}}},
        {"StartRefusedWithoutMessages",
         {"--flash-size", "32768", "--refuse-start", "--no-crc"},
         [](UpdateOptions& in)
         {
             // A refused start command does not make the run fail: the firmware is already on the
             // device. With messages hidden the refusal shows in the status list alone; the case
             // before also expects the box that asks for a manual restart.
             PlainRun(in);
             in.ProgramVerify = false;
         },
         {},
         UpdateOutcome::Succeeded,
         Opening() + Capabilities(false) + Configuration() + Programming +
             Lines{"Neue Firmware starten...", "Firmware nicht gestartet (Kommando unbekannt)"} + SuccessEnd,
         {Ok, Success, Duration},
         {}},
        {"SuccessBoxInPackageModeWithoutMessages",
         {"--flash-size", "32768"},
         [](UpdateOptions& in)
         {
             PlainRun(in);
             // Package mode brings back the success box although messages are hidden. The start
             // question and the shutdown box stay suppressed, so no answer is supplied.
             in.PackageModeActive = true;
         },
         {},
         UpdateOutcome::Succeeded,
         Opening() + Capabilities() + Configuration() + CrcBefore + Programming + Verification + CrcAfter +
             Started + SuccessEnd,
         {Ok, Success, Duration},
         {{Success + CRLF + Duration, mb::IconInformation}}},
        {"TimeOutOnAQuietLine",
         {"--power-on-after", "600000"},
         PlainRun,
         {},
         UpdateOutcome::Failed,
         Lines{"Upload gestartet (app.hex, 16kiB)", "COM-Port #5 öffnen...", "Verbindungsaufbau...",
               "Zeitüberschreitung"} +
             FailureEnd,
         // What was heard (nothing) adds its hint beside the message.
         {Ok, "Zeitüberschreitung",
          "Hinweis: Vom Gerät kam keine Antwort. Bitte der Reihe nach prüfen: richtiger Port; Gerät "
          "eingeschaltet und Bootloader aktiv (Gerät während der blinkenden Aufforderung einschalten); "
          "Passwort; Baudrate (eingestellt: 115200 Baud); invertierende Leitung (\"Übertragung invertieren\" "
          "einschalten).",
          CancelledInfo},
         {{"Verbindungsaufbau:" + CRLF + "Zeitüberschreitung" + CRLF + CRLF + Canceling, mb::IconError}}},
        {"TimeOutOnABusyLine",
         {"--fault", "busy"},
         PlainRun,
         {},
         UpdateOutcome::Failed,
         Lines{"Upload gestartet (app.hex, 16kiB)", "COM-Port #5 öffnen...", "Verbindungsaufbau...",
               "Zeitüberschreitung" + CRLF + "Verbindungsaufbau durch laufende Kommunikation blockiert"} +
             FailureEnd,
         {Ok, "Zeitüberschreitung" + CRLF + "Verbindungsaufbau durch laufende Kommunikation blockiert",
          "Hinweis: Die Leitung ist ununterbrochen belegt. Wahrscheinlich sendet die laufende Anwendung "
          "(Firmware-Schlüssel senden lassen), oder die Baudrate stimmt nicht (eingestellt: 115200 Baud).",
          CancelledInfo},
         {{"Verbindungsaufbau:" + CRLF + "Zeitüberschreitung" + CRLF +
               "Verbindungsaufbau durch laufende Kommunikation blockiert" + CRLF + CRLF + Canceling,
           mb::IconError}}},
    };
}

// Equal, where a '#' of the expected text stands for any digit.
bool SameLine(const std::string& expected, const std::string& actual)
{
    // Equal lengths are needed for the loop to index both strings with one counter. They also fix
    // the width of the duration: each '#' stands for exactly one digit.
    if (expected.size() != actual.size())
        return false;
    // Equal characters are accepted first, so the literal '#' in "COM-Port #5" matches itself. The
    // cast is needed because the texts hold umlauts, whose bytes may be negative as char, and
    // std::isdigit is undefined for such values.
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (expected[i] != actual[i] &&
            !(expected[i] == '#' && std::isdigit(static_cast<unsigned char>(actual[i]))))
            return false;
    return true;
}

// Compares with SameLine and so accepts the Duration pattern. The failure it adds is not fatal:
// the calling test goes on, and one run can show differences in the status lines, information
// lines and boxes together.
void ExpectLines(const Lines& expected, const Lines& actual, const char* what)
{
    bool same = expected.size() == actual.size();
    // Starts only when the sizes agree and stops at the first mismatch, so neither list is read
    // past its end.
    for (std::size_t i = 0; same && i < expected.size(); ++i)
        same = SameLine(expected[i], actual[i]);
    if (same)
        return;
    std::string text;
    // Prints the whole actual list in quotes, so that blanks at the ends of a line stay visible
    // and the text can be set beside the expected list.
    for (const auto& line : actual)
        text += "  \"" + line + "\"\n";
    ADD_FAILURE() << what << " differ; actual:\n" << text;
}

// Builds the expected content of the log file. The separator stands between lines only: there is
// none after the last line, and an empty list gives an empty string.
std::string JoinLines(const Lines& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? CRLF : "") + lines[i];
    return text;
}

// Surroundings of a run: a temporary folder, the recorder, the stop token and the image. Start may
// be called more than once on the same object; the recorder then keeps adding to its lists, so a
// test that looks at the second run alone has to clear them first.
struct Harness
{
    explicit Harness(int imageSize) : image(test::MakeTestImage(imageSize)) {}

    // One job with these options, as the start button runs it.
    UpdateResult Start(const UpdateOptions& in)
    {
        // A new job for each call, with the port coming from the same factory function each time.
        // The recorder fills both observer parameters, so reports and answers meet in one object,
        // and its Clock is handed over as well.
        UpdateJob job(
            in, *image, [] { return CreateSerialPort(); }, ui, ui, stop, ui.Clock);
        UpdateResult result = job.Start({});
        // Taken after the run, so a test can see what the run did to its options; the caller's own
        // copy is passed as const.
        settings = job.Options();
        return result;
    }

    // Baseline that a test then changes, so it has to be called before those changes. Messages,
    // writing, verifying and starting are not set here and keep the defaults of UpdateOptions.
    UpdateOptions Input(const std::string& port) const
    {
        UpdateOptions in;
        // Only the number shown in "COM-Port #5 öffnen..."; the device to open is given by
        // PortName. The expected texts rely on this value.
        in.ComPort = 5;
        in.PortName = port;
        in.AdvancedMode = true;
        // Quoted in the hints that the two time-out cases expect ("eingestellt: 115200 Baud"), so
        // a change here has to be made there too.
        in.BaudRate = 115200;
        in.Password = "Kivo";
        // The job gets its image from memory. The file name below serves for the start line and as
        // the stem of the log file's name.
        in.ReloadFile = false;
        // Counts the repetitions after the first attempt: attempts 0 to 3 make four, the number
        // FactsOfTheRun expects from a device that stays silent.
        in.ConnectTries = 3;
        in.FirmwareFilename = folder.File("app.hex");
        return in;
    }

    test::TempDir folder;
    test::RecordingUi ui;
    // Nothing here resets it after RequestStop, so a test that stops several runs makes a new
    // Harness for each.
    StopToken stop;
    std::unique_ptr<MemoryBuffer> image;
    UpdateOptions settings;
};

class UpdateSequence : public ::testing::TestWithParam<Case>
{
};

// Runs one row: start the simulator, fill the options with its port, let the row change them,
// queue the answers, then compare everything the recorder collected. The simulator has to come
// first because its port is known only once it exists.
TEST_P(UpdateSequence, ReportsEveryStep)
{
    const Case& c = GetParam();
    test::DevsimProcess devsim(c.DevsimArgs);
    Harness run(c.ImageSize);
    UpdateOptions in = run.Input(devsim.Port());
    c.Configure(in);
    run.ui.Answers.assign(c.Answers.begin(), c.Answers.end());

    const UpdateResult result = run.Start(in);
    EXPECT_EQ(result.Outcome, c.Outcome);

    ExpectLines(c.Status, run.ui.StatusLines, "status lines");
    ExpectLines(c.Info, run.ui.InfoLines, "information lines");
    // Boxes are flattened to "text [flags]" so that ExpectLines can compare them. This is needed
    // for the success box, which contains the Duration pattern and would never be equal to the
    // real text under ==. Questions hold no such pattern and are compared directly.
    Lines boxes;
    for (const auto& box : run.ui.Boxes)
        boxes.push_back(box.Text + " [" + std::to_string(box.Flags) + "]");
    Lines expectedBoxes;
    for (const auto& box : c.Boxes)
        expectedBoxes.push_back(box.Text + " [" + std::to_string(box.Flags) + "]");
    ExpectLines(expectedBoxes, boxes, "boxes");
    EXPECT_EQ(run.ui.Questions, c.Questions);
    // The other half of the check on questions: an answer left in the queue means that a prompt
    // the row counts on never came.
    EXPECT_TRUE(run.ui.Answers.empty()) << "questions not asked";

    // The log file holds the status lines of the run, joined by CR LF.
    const std::string log = test::ReadFile(in.FirmwareFilename + "_UpdateLog.txt");
    // Compared with the recorded lines rather than with the row's, because the file holds the real
    // duration and not the pattern.
    EXPECT_EQ(log, JoinLines(run.ui.StatusLines));
    EXPECT_TRUE(result.LogWritten);
    EXPECT_EQ(result.LogPath, in.FirmwareFilename + "_UpdateLog.txt");
    EXPECT_EQ(result.StatusLines, run.ui.StatusLines);

    // The run opened the port, released it at the end and then said how it went, once.
    ASSERT_FALSE(run.ui.Phases.empty());
    EXPECT_EQ(run.ui.Phases.front(), UpdatePhase::Opening);
    EXPECT_EQ(run.ui.Phases.back(), UpdatePhase::Ending);
    ASSERT_EQ(run.ui.Results.size(), 1u);
    EXPECT_EQ(run.ui.Results[0].Outcome, c.Outcome);
    ASSERT_FALSE(run.ui.Notices.empty());
    // Holds for failed runs and runs without messages too: whatever notice was shown before, the
    // last entry switches it off.
    EXPECT_EQ(run.ui.Notices.back(), "off:@500");
    // The bar is back at 0 when the run returns, so its course can be checked only through the
    // recorded steps and maxima below.
    EXPECT_EQ(run.ui.Overall.Position(), 0);
    if (c.Steps >= 0)
    {
        EXPECT_EQ(run.ui.Overall.Steps, c.Steps);
        EXPECT_EQ(run.ui.Overall.Maxima.back(), c.Maximum);
    }
}

// The row's Name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and requires the names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Devsim, UpdateSequence, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.Name; });

TEST(UpdateSequenceDetails, SuccessfulRunWritesTheImageAndShowsTheGuidance)
{
    test::TempDir out;
    const std::string flash = out.File("flash.bin");
    // With --once the simulator ends by itself after the run, which is what allows the test to
    // wait for its exit code and only then read the flash file.
    test::DevsimProcess devsim({"--flash-size", "32768", "--flash-out", flash, "--once"});
    Harness run(16384);
    UpdateOptions in = run.Input(devsim.Port());
    run.ui.Answers = {mb::IdYes};
    ASSERT_EQ(run.Start(in).Outcome, UpdateOutcome::Succeeded);
    EXPECT_EQ(devsim.Wait(10000), 0);
    // The flash is twice as large as the image, so only its first 16384 bytes are compared. A file
    // that is too short gives a shorter string and fails as well.
    EXPECT_EQ(test::ReadFile(flash).substr(0, 16384), test::ImageBytes(*run.image));
    // Messages are not hidden in this test, so the complete guidance appears: first the request to
    // switch the device on, then the notice that the update is running, and at the end the
    // switch-off.
    EXPECT_EQ(run.ui.Notices,
              (Lines{"on:Gerät wieder einschalten!@500", "on:Update läuft@1000", "off:@500"}));
    // Fixes the pauses by length and order, so a pause added, dropped or moved in the run shows up
    // here.
    EXPECT_EQ(run.ui.Delays, (std::vector<int>{500, 500, 150, 150, 500}));
    EXPECT_EQ(run.settings.ConnectTries, 3);
}

// A signal and the window's cancel end a run the same way; only the line names who ended it.
struct InterruptionCase
{
    const char* Name;
    std::function<void(Harness&)> Request;
    // Name that the closing line puts after "Update durch".
    const char* By;
};

class UpdateInterruption : public ::testing::TestWithParam<InterruptionCase>
{
};

// The run blocks the test's own thread, so a second thread makes the request while programming is
// under way. The callback on status lines tells that thread when programming has begun.
TEST_P(UpdateInterruption, EndsTheRunAndTheLogSaysSo)
{
    const InterruptionCase& c = GetParam();
    // Slows the transfer down so that the request falls well inside it: 16384 bytes of ten bits
    // each at 38400 baud take about 4.3 seconds.
    test::DevsimProcess devsim({"--flash-size", "32768", "--baud", "38400"});
    Harness run(16384);
    UpdateOptions in = run.Input(devsim.Port());
    in.HideMessages = true;
    // Programming 16 kiB at the simulator's pace takes about four seconds: the request comes half a
    // second into it.
    std::atomic<bool> programming{false};
    // Lets the helper thread leave its loop when the run ends without reaching the programming
    // phase; otherwise the join below would wait forever. Both flags are atomic because two
    // threads use them.
    std::atomic<bool> ended{false};
    run.ui.OnStatusLine = [&](const std::string& line)
    {
        // rfind with position 0 tests for a prefix. The blank at the end matters: it keeps
        // "Programmieren erfolgreich", which comes after the phase, from matching.
        if (line.rfind("Programmiere ", 0) == 0)
            programming = true;
    };
    std::thread signal(
        [&]
        {
            while (!programming && !ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (ended)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            c.Request(run);
        });
    const UpdateOutcome outcome = run.Start(in).Outcome;
    // The order counts. The flag has to be set before the join so that the helper can finish, and
    // Clear has to follow the join, because a late request would otherwise stay set and end a run
    // of a later test.
    ended = true;
    signal.join();
    RunInterruption::Clear();

    EXPECT_EQ(outcome, UpdateOutcome::Interrupted);
    const std::string line = "Update durch " + std::string(c.By) +
                             " unterbrochen: Das Gerät enthält möglicherweise eine unvollständige Firmware!";
    ASSERT_FALSE(run.ui.StatusLines.empty());
    EXPECT_EQ(run.ui.StatusLines.back(), line);
    EXPECT_EQ(run.ui.InfoLines.back(), line);
    // The streamed text is evaluated only when the check fails, that is when there is at least one
    // box, so the index is valid.
    EXPECT_TRUE(run.ui.Boxes.empty()) << run.ui.Boxes[0].Text;
    EXPECT_EQ(test::ReadFile(in.FirmwareFilename + "_UpdateLog.txt"), JoinLines(run.ui.StatusLines));
    // The port is free again at once.
    PosixSerialPort again;
    EXPECT_NO_THROW(again.OpenPort(devsim.Port()));
    EXPECT_TRUE(again.IsOpen());
}

// The first case calls RunInterruption directly and sends no real signal to the process; the
// second uses the stop token of the Harness. Both have to lead to the same closing line apart from
// the name in it.
INSTANTIATE_TEST_SUITE_P(
    Devsim, UpdateInterruption,
    ::testing::Values(InterruptionCase{"Signal", [](Harness&) { RunInterruption::Request(SIGTERM); },
                                       "SIGTERM"},
                      InterruptionCase{"Cancel", [](Harness& run) { run.stop.RequestStop(); }, "Benutzer"}),
    [](const ::testing::TestParamInfo<InterruptionCase>& info) { return info.param.Name; });

// A stop says what the run left on the device: before programming began (also in a run that only
// verifies) its firmware is unchanged; during programming it may be incomplete; once the whole image
// is on the device the firmware is complete: while the start command waits for its answer the run
// ends as interrupted, and after the success line the run has succeeded.
TEST(UpdateSequenceDetails, StopSaysWhatTheRunLeftOnTheDevice)
{
    const std::string by = "Update durch Benutzer unterbrochen: ";
    const struct
    {
        const char* Name;
        const char* At; // the beginning of the status line after which the stop comes
        bool Program;
        UpdateOutcome Outcome;
        // Expected value of Facts.Programmed. It is false for a stop during programming and true
        // only once the whole image is on the device.
        bool Programmed;
        // Empty for the run that still succeeds: its last line is the duration, which varies, so
        // only the beginning of that line is checked.
        std::string LastLine;
    } cases[] = {
        {"connecting", "Verbindungsaufbau...", true, UpdateOutcome::Interrupted, false,
         by + "Die Firmware des Geräts ist unverändert."},
        {"verifying without programming", "Firmware überprüfen...", false, UpdateOutcome::Interrupted, false,
         by + "Die Firmware des Geräts ist unverändert."},
        {"programming", "Programmiere ", true, UpdateOutcome::Interrupted, false,
         by + "Das Gerät enthält möglicherweise eine unvollständige Firmware!"},
        {"waiting for the start's answer", "Neue Firmware starten...", true, UpdateOutcome::Interrupted, true,
         by + "Die Firmware wurde vollständig übertragen."},
        {"after the success line", "Firmware-Update erfolgreich beendet!", true, UpdateOutcome::Succeeded,
         true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // The simulated device answers nothing to the start, so the run waits for it.
        test::DevsimProcess devsim({"--flash-size", "32768"});
        // A small image is enough, since the expected lines contain no size and the stop does not
        // depend on timing.
        Harness run(4096);
        UpdateOptions in = run.Input(devsim.Port());
        in.HideMessages = true;
        in.ProgramWrite = c.Program;
        // The stop is requested from within the report of the chosen line, so it comes at the same
        // point of the run each time and needs neither a second thread nor a pause.
        run.ui.OnStatusLine = [&](const std::string& line)
        {
            if (line.rfind(c.At, 0) == 0)
                run.stop.RequestStop();
        };
        const UpdateResult result = run.Start(in);
        EXPECT_EQ(result.Outcome, c.Outcome);
        EXPECT_EQ(result.Facts.Programmed, c.Programmed);
        // Once the image is complete, no status line may warn of incomplete firmware, neither the
        // closing one nor an earlier one.
        if (c.Programmed)
        {
            for (const std::string& line : run.ui.StatusLines)
                EXPECT_EQ(line.find("unvollständige"), std::string::npos) << line;
        }
        if (!c.LastLine.empty())
            EXPECT_EQ(run.ui.StatusLines.back(), c.LastLine);
        else
            EXPECT_EQ(run.ui.StatusLines.back().rfind("Gesamtdauer", 0), 0u) << run.ui.StatusLines.back();
    }
}

TEST(UpdateSequenceDetails, PortThatCannotBeOpened)
{
    Harness run(16384);
    // A path in the fresh temporary folder where nothing has been created, so opening it fails
    // without a simulator.
    UpdateOptions in = run.Input(run.folder.File("no-such-tty"));
    in.HideMessages = true;
    ASSERT_EQ(run.Start(in).Outcome, UpdateOutcome::Failed);
    ASSERT_EQ(run.ui.StatusLines.size(), 4u);
    // The text comes from the system and can differ between machines, so it is taken from the run
    // itself. The size check above makes the index valid, and the two checks below are needed
    // because comparing the text with itself would accept an empty string or "OK".
    const std::string description = run.ui.StatusLines[2];
    EXPECT_FALSE(description.empty());
    EXPECT_NE(description, "OK");
    ExpectLines({"Upload gestartet (app.hex, 16kiB)", "COM-Port #5 öffnen...", description, Cancelled},
                run.ui.StatusLines, "status lines");
    ExpectLines({Ok, description, CancelledInfo}, run.ui.InfoLines, "information lines");
    ASSERT_EQ(run.ui.Boxes.size(), 1u);
    // Unlike the boxes for failures in later phases, this one has no phase heading and does not
    // end with Canceling; it names the likely cause instead.
    EXPECT_EQ(run.ui.Boxes[0],
              (test::Box{description + CRLF + CRLF + "COM-Port konnte nicht geöffnet werden." + CRLF +
                             "Port wird eventuell von anderer Anwendung blockiert",
                         mb::IconError}));
    // The log is written even though the run never got as far as an open port.
    EXPECT_EQ(test::ReadFile(in.FirmwareFilename + "_UpdateLog.txt"), JoinLines(run.ui.StatusLines));
}

TEST(UpdateSequenceDetails, TwoRunsAndALogFileThatCannotBeWritten)
{
    // Checks, verification and start are all left out, because only the log file matters here and
    // the image is transferred twice.
    test::DevsimProcess devsim({"--flash-size", "32768", "--no-crc"});
    Harness run(16384);
    UpdateOptions in = run.Input(devsim.Port());
    in.HideMessages = true;
    in.ProgramVerify = false;
    in.ProgramStart = false;
    ASSERT_EQ(run.Start(in).Outcome, UpdateOutcome::Succeeded);
    const std::size_t firstInfo = run.ui.InfoLines.size();

    // The log file's place is taken by a folder: the line is logged, the result stands.
    std::filesystem::remove(in.FirmwareFilename + "_UpdateLog.txt");
    // A folder cannot be opened as a file for writing, and the entry x inside keeps it from being
    // empty, so a plain remove would not clear the way either.
    std::filesystem::create_directories(in.FirmwareFilename + "_UpdateLog.txt/x");
    // Only the status lines are cleared, so that they can be compared with the second result. The
    // information lines stay and are counted across both runs.
    run.ui.StatusLines.clear();
    const UpdateResult second = run.Start(in);
    ASSERT_EQ(second.Outcome, UpdateOutcome::Succeeded);
    EXPECT_EQ(second.StatusLines, run.ui.StatusLines);
    EXPECT_EQ(second.StatusLines.front(), "Upload gestartet (app.hex, 16kiB)");
    EXPECT_FALSE(second.LogWritten);
    // Both runs report the same lines, and the second adds one for the log: a successful run gives
    // three, so 2 * 3 + 1 = 7.
    ASSERT_EQ(run.ui.InfoLines.size(), 2 * firstInfo + 1);
    // Only the first line of the message is compared; what follows the line break is left open.
    EXPECT_EQ(run.ui.InfoLines.back().rfind("Datei konnte nicht gespeichert werden!" + CRLF, 0), 0u)
        << run.ui.InfoLines.back();
    EXPECT_TRUE(run.ui.Boxes.empty());
}

// What the run learned, as reports beyond the status list take it.
struct FactsCase
{
    const char* Name;
    std::vector<std::string> DevsimArgs;
    bool OneWire; // one-wire detection on
    // Facts.Programmed is not compared in this test; StopSaysWhatTheRunLeftOnTheDevice covers it.
    UpdateFacts Expected;
};

TEST(UpdateSequenceDetails, FactsOfTheRun)
{
    const std::vector<FactsCase> cases = {
        {"Success",
         {"--flash-size", "32768"},
         false,
         {true, WireMode::TwoWire, 1, "1E 95 0F", "ATmega328P", 16384}},
        {"OneWireOtherChip",
         {"--flash-size", "32768", "--one-wire", "--signature", "1E 94 06"},
         true,
         {true, WireMode::OneWire, 1, "1E 94 06", "ATmega168", 16384}},
        // The echo shows a one-wire line; with detection off the run ends there, but the line it had
        // was one-wire.
        {"OneWireLineWithDetectionOff",
         {"--flash-size", "32768", "--one-wire"},
         false,
         {true, WireMode::OneWire, 1, "", "", 0}},
        // Blocks 1 and 2 of 128 bytes were acknowledged, the third refused.
        {"RefusedAtBlock3",
         {"--flash-size", "32768", "--fault", "refuse", "--fault-block", "3"},
         false,
         {true, WireMode::TwoWire, 1, "1E 95 0F", "ATmega328P", 256}},
        // Attempt numbers 0 to 3: four attempts, none answered.
        {"NoAnswer", {"--power-on-after", "600000"}, false, {false, WireMode::Unknown, 4, "", "", 0}},
    };
    // Simulator and Harness are made anew for each case, so neither a fault nor recorded lines
    // carry over to the next.
    for (const FactsCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        test::DevsimProcess devsim(c.DevsimArgs);
        Harness run(16384);
        UpdateOptions in = run.Input(devsim.Port());
        in.HideMessages = true;
        in.DetectOneWire = c.OneWire;
        const UpdateFacts f = run.Start(in).Facts;
        EXPECT_EQ(f.Connected, c.Expected.Connected);
        EXPECT_EQ(f.WireMode, c.Expected.WireMode);
        EXPECT_EQ(f.Attempts, c.Expected.Attempts);
        EXPECT_EQ(f.Signature, c.Expected.Signature);
        EXPECT_EQ(f.Device, c.Expected.Device);
        // Counts acknowledged bytes only: with the third block refused it is 2 * 128 = 256, while
        // the error line for the same fault in the table above names 0x000180 = 384, the end of
        // the refused block.
        EXPECT_EQ(f.BytesWritten, c.Expected.BytesWritten);
    }
}

} // namespace
} // namespace quarzel
