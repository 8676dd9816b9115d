// quarzel-cli update and ports end to end against quarzel-devsim: output and exit codes.
#include "tests/support/child_process.h"
#include "tests/support/devsim_process.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_image.h"

#include <gtest/gtest.h>
#include <optional>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace quarzel
{
namespace
{

using Result = test::CommandResult;

// Runs quarzel-cli (after environment assignments, if given) with stdout and stderr together (not a terminal,
// so no progress bars).
Result Cli(const std::string& args, const std::string& environment = {})
{
    // The line goes through a shell. An environment therefore has to end with a space, or it would
    // run into the program's name, and arguments with a dollar sign or an empty value need quotes.
    return test::RunCommand(environment + QUARZEL_CLI_EXE + " " + args + " 2>&1");
}

// A small Intel-Hex file: 64 bytes at address 0.
std::string WriteHex(const test::TempDir& folder, const std::string& name)
{
    const std::string path = folder.File(name);
    std::ofstream out(path);
    for (int address = 0; address < 64; address += 16)
    {
        // The checksum covers the count (16), both address bytes and the data. The record type is
        // 00 and adds nothing.
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        char line[64];
        std::snprintf(line, sizeof line, ":10%04X00", address);
        out << line;
        for (int i = 0; i < 16; ++i)
        {
            // The address goes into the value, so the four records differ and data written to the
            // wrong place would not match.
            const unsigned value = (address + i * 7) & 0xFF;
            sum += value;
            std::snprintf(line, sizeof line, "%02X", value);
            out << line;
        }
        // The checksum is the two's complement of the low byte of the sum. For address 0 the sum
        // is 16 + 7 * 120 = 856 = 0x358, so 0x100 - 0x58 gives A8. The outer mask turns 0x100 into
        // 00 when the low byte is zero.
        std::snprintf(line, sizeof line, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
        out << line;
    }
    // The end-of-file record. The stream is closed on return, so callers get the path of a
    // complete file.
    out << ":00000001FF\n";
    return path;
}

TEST(CliUpdate, SuccessPrintsTheStatusLinesAndWritesTheLog)
{
    test::TempDir folder;
    const std::string hex = WriteHex(folder, "app.hex");
    // 32768 bytes are the "32kiB" of the programming line expected below.
    test::DevsimProcess devsim({"--flash-size", "32768"});
    const Result r = Cli("update --port " + devsim.Port() + " --tries 5 " + hex);
    EXPECT_EQ(r.Code, 0) << r.Output;
    EXPECT_NE(r.Output.find("Upload gestartet (app.hex, 64 Byte)\nCOM-Port #"), std::string::npos)
        << r.Output;
    EXPECT_NE(r.Output.find("\nVerbunden: 2-Draht-Modus, 1 Versuch\n"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("\nProgrammiere 64 Byte von 32kiB Flash (0%)...\nProgrammieren erfolgreich\n"),
              std::string::npos)
        << r.Output;
    EXPECT_NE(r.Output.find("\n[Info] Firmware-Update erfolgreich beendet!\n"), std::string::npos)
        << r.Output;
    // The log checked next keeps CR LF, so the conversion may happen only on the way to the
    // terminal.
    EXPECT_EQ(r.Output.find('\r'), std::string::npos) << "CR LF must become LF on the terminal";
    // The log lies beside the firmware file, its name appended to the full name:
    // app.hex_UpdateLog.txt.
    const std::string log = test::ReadFile(hex + "_UpdateLog.txt");
    EXPECT_EQ(log.rfind("Upload gestartet (app.hex, 64 Byte)\r\nCOM-Port #", 0), 0u) << log;
}

TEST(CliUpdate, FailedUpdateExitsWithOne)
{
    test::TempDir folder;
    const std::string hex = WriteHex(folder, "app.hex");
    // A device that answers, but with a version the update does not support: the connection works
    // and the run still fails.
    test::DevsimProcess devsim({"--revision", "2.0"});
    const Result r = Cli("update --port " + devsim.Port() + " --tries 5 --no-log " + hex);
    EXPECT_EQ(r.Code, 1) << r.Output;
    EXPECT_NE(r.Output.find(
                  "Ungültige Bootloader-Version erkannt: 2.0\nAusschließlich Version 2.1 wird unterstützt!"),
              std::string::npos)
        << r.Output;
    EXPECT_NE(r.Output.find("Fehler aufgetreten, Update abgebrochen!"), std::string::npos) << r.Output;
    // --no-log must hold for a failed run too.
    EXPECT_FALSE(std::ifstream(hex + "_UpdateLog.txt").good());
}

TEST(CliUpdate, QuietLineTimesOutWithOne)
{
    test::TempDir folder;
    const std::string hex = WriteHex(folder, "app.hex");
    // The device stays silent for the whole run, so the run must end in the timeout. Two tries
    // keep the test short.
    test::DevsimProcess devsim({"--power-on-after", "600000"});
    const Result r = Cli("update --port " + devsim.Port() + " --tries 2 " + hex);
    EXPECT_EQ(r.Code, 1) << r.Output;
    EXPECT_NE(r.Output.find("Verbindungsaufbau:\nZeitüberschreitung"), std::string::npos) << r.Output;
}

// A run can succeed with steps switched off or not supported; the JSON object says which ran.
TEST(CliUpdate, JsonTellsWhichStepsRan)
{
    test::TempDir folder;
    const std::string hex = WriteHex(folder, "app.hex");
    struct Row
    {
        std::vector<std::string> devsim;
        std::string options;
        // Searched for as one piece, so the order of the four fields in the object counts as well.
        std::string steps; // programmed, verified, crc, started as the object gives them
    };
    // Every row succeeds. A step can be missing because the device does not support it or because
    // the user switched it off: --refuse-start and --no-start lead to the same "started":false.
    const std::vector<Row> rows = {
        {{}, "", "\"programmed\":true,\"verified\":true,\"crc\":true,\"started\":true"},
        {{"--no-verify"}, "", "\"programmed\":true,\"verified\":false,\"crc\":true,\"started\":true"},
        {{"--no-crc"}, "", "\"programmed\":true,\"verified\":true,\"crc\":false,\"started\":true"},
        {{"--refuse-start"}, "", "\"programmed\":true,\"verified\":true,\"crc\":true,\"started\":false"},
        {{}, "--no-start", "\"programmed\":true,\"verified\":true,\"crc\":true,\"started\":false"},
    };
    for (const Row& row : rows)
    {
        // Names the row in every failure message of this pass, as the checks themselves are the
        // same for all rows.
        SCOPED_TRACE(row.options + (row.devsim.empty() ? "" : " device " + row.devsim[0]));
        test::DevsimProcess devsim(row.devsim);
        const Result r =
            Cli("update --port " + devsim.Port() + " --tries 5 --no-log --json " + row.options + " " + hex);
        EXPECT_EQ(r.Code, 0) << r.Output;
        EXPECT_NE(r.Output.find("\"ok\":true"), std::string::npos) << r.Output;
        EXPECT_NE(r.Output.find(row.steps), std::string::npos) << r.Output;
    }
}

TEST(CliUpdate, PackageFileWithItsVerifyRuleAndComNumberFromThePortFolder)
{
    test::TempDir folder;
    WriteHex(folder, "fw.hex");
    // Set in the environment of the test itself, before the simulator starts, so that the
    // simulator and both runs of the program use the same port folder. It is held in an optional
    // so that it can be ended before the checks.
    std::optional<test::ScopedEnvironment> portFolder(std::in_place, "QUARZEL_PORTS_DIR",
                                                      folder.File("ports"));
    // COM number 7 is the one the settings file asks for; --no-verify takes away the step the
    // package demands.
    test::DevsimProcess devsim({"--com", "7", "--no-verify"});
    // The firmware is given as a bare file name; it is the fw.hex that WriteHex put beside the
    // settings file.
    std::ofstream(folder.File("Quarzel.ini"))
        << "[Quarzel]\nComPort=7\nBootloaderPassword=Kivo\n"
        << "FirmwareFilename=fw.hex\n[Advanced]\nEnabled=1\nConnectTries=5\n"
        << "[PaketMode]\nEnabled=1\n";
    // Neither --port nor a firmware argument: both come from the package file.
    const Result r = Cli("update --settings " + folder.File("Quarzel.ini"));
    // Has to run while the simulator is alive and the port folder is still set, otherwise COM 7
    // would not be listed.
    const Result ports = Cli("ports");
    portFolder.reset();
    // The same kind of device gives exit code 0 and "verified":false in JsonTellsWhichStepsRan.
    // Here [PaketMode] makes verifying a requirement, so the missing step is a failure.
    EXPECT_EQ(r.Code, 1) << r.Output;
    EXPECT_NE(r.Output.find("Upload gestartet (fw.hex, 64 Byte)\nCOM-Port #7 öffnen..."), std::string::npos)
        << r.Output;
    EXPECT_NE(
        r.Output.find("Die Überprüfung (Verify) der Übertragung wird nicht unterstützt, ist jedoch für das "
                      "aktuelle Programmpaket erforderlich!"),
        std::string::npos)
        << r.Output;
    EXPECT_EQ(ports.Code, 0) << ports.Output;
    EXPECT_NE(ports.Output.find("COM 7: " + devsim.Port() + " - (ROOT)\n"), std::string::npos)
        << ports.Output;
}

TEST(CliUpdate, BadUsageOrInputExitsWithTwo)
{
    test::TempDir folder;
    const std::string hex = WriteHex(folder, "app.hex");
    // The record announces 16 data bytes, but what follows is not hexadecimal.
    std::ofstream(folder.File("bad.hex")) << ":10000000ZZ\n";
    std::ofstream(folder.File("baud.ini")) << "[Advanced]\nEnabled=1\nBaudRate=12345\n";
    // The length is given because the second byte is NUL, at which a string made from the bare
    // literal would end. The count is four odd bytes, the nine characters of "Quarzel=1" and the
    // newline, 14 in all.
    std::ofstream(folder.File("noise.ini"), std::ios::binary)
        << std::string("\x9C\x00\x13\xFFQuarzel=1\n", 14);
    // With programming and verifying both switched off the run is refused, as in the "Mindestens
    // einen Schritt" case. The notes about the settings file can thus be tested without an update
    // being started.
    const std::string noTask = "update --port /dev/null --no-program --no-verify --settings ";
    const std::string noSection = "[Info] Einstellungsdatei enthält keinen bekannten Abschnitt ([Quarzel], "
                                  "[Advanced], [PaketMode]), es gelten die Standardwerte: ";
    const struct
    {
        // These go through the shell: the single quotes keep '$4G' from being expanded and make ''
        // arrive as an empty argument.
        std::string Args;
        std::string Says;
    } cases[] = {
        {"update " + hex, "Kein COM-Port ausgewählt."},
        {"update --port /dev/null --baud 1234 " + hex, "1234"},
        {"update --port /dev/null", "FIRMWARE"},
        {"update --port /dev/null " + folder.File("missing.hex"), "Datei nicht gefunden"},
        {"update --port /dev/null " + folder.File("bad.hex"), "Laden der Firmware-Datei fehlgeschlagen:"},
        {"update --port /dev/null --key '$4G' --key-hex " + hex, "Fehlerhaftes Firmwarepasswort:"},
        {"update --port /dev/null --no-program --no-verify " + hex, "Mindestens einen Schritt"},
        {"update --port /dev/null --settings " + folder.File("none.ini") + " " + hex, "none.ini"},
        {"update --port /dev/null --tries 0 " + hex, "--tries: \"0\" ist keine ganze Zahl von 1 bis 9999\n"},
        // The most attempts the window's field takes.
        {"update --port /dev/null --tries 10000 " + hex,
         "--tries: \"10000\" ist keine ganze Zahl von 1 bis 9999\n"},
        {"update --port /dev/null --tries 1e3 " + hex, "--tries: \"1e3\" ist keine ganze Zahl"},
        {"update --port /dev/null --baud fast " + hex,
         "--baud: \"fast\" ist keine wählbare Baudrate (4800, "},
        {"update --port COM0 " + hex, "--port: \"COM0\" ist weder ein COM-Port (COM1 bis COM255) noch"},
        {"update --port COM-1 " + hex, "--port: \"COM-1\" ist weder"},
        {"update --port COM " + hex, "--port: \"COM\" ist weder"},
        {"update --port com5x " + hex, "--port: \"com5x\" ist weder"},
        {"update --port COM256 " + hex, "--port: \"COM256\" ist weder"},
        {"update --port /dev/null --key '$' --key-hex " + hex,
         "--key: \"$\" ergibt einen leeren Firmware-Schlüssel"},
        {"update --port /dev/null --key '' " + hex, "ergibt einen leeren Firmware-Schlüssel"},
        // What a settings file's odd content means is said before the run is refused.
        {noTask + folder.File("baud.ini") + " " + hex, "[Info] BaudRate=12345 aus der Einstellungsdatei ist "
                                                       "keine wählbare Baudrate, es gilt 115200 Baud (wie "
                                                       "im Programmfenster)\n"},
        {noTask + folder.File("noise.ini") + " " + hex, noSection + folder.File("noise.ini") + "\n"},
        {noTask + hex + " " + hex, noSection + hex + "\n"},
    };
    for (const auto& c : cases)
    {
        const Result r = Cli(c.Args);
        // 2 stands for a call that was refused, as opposed to the 1 of an update that was started
        // and failed.
        EXPECT_EQ(r.Code, 2) << c.Args << "\n" << r.Output;
        EXPECT_NE(r.Output.find(c.Says), std::string::npos) << c.Args << "\n" << r.Output;
        // "Run with" begins the English hint to --help that CLI11 adds to its error messages by
        // default.
        EXPECT_EQ(r.Output.find("Run with"), std::string::npos) << "German words only: " << r.Output;
    }
}

// A USB serial adapter in a sysfs tree of our own.
void WriteAdapter(const std::filesystem::path& sys, const std::string& tty, const std::string& usb,
                  const std::string& serial, const std::string& manufacturer = "Quarzel Labor",
                  const std::string& product = "Testadapter für COM")
{
    namespace fs = std::filesystem;
    // For ttyUSB0 on 1-1 this gives devices/pci0000:00/usb1/1-1, with the port below it in
    // 1-1:1.0/ttyUSB0. The identity files lie in the device's directory, two levels above the one
    // the link leads to, so a reader has to climb up from the port to find them.
    const fs::path device = sys / "devices/pci0000:00/usb1" / usb;
    fs::create_directories(device / (usb + ":1.0") / tty);
    fs::create_directories(sys / "class/tty" / tty);
    // The first argument is the target and the second the link; both directories have to exist by
    // now.
    fs::create_directory_symlink(device / (usb + ":1.0") / tty, sys / "class/tty" / tty / "device");
    // Each value ends with a newline, as in the real sysfs. Binary mode and std::string let
    // control bytes, even a NUL, reach the file unchanged.
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"idVendor", "16c0"},
                                      {"idProduct", "05e1"},
                                      {"serial", serial},
                                      {"manufacturer", manufacturer},
                                      {"product", product}})
        std::ofstream(device / name, std::ios::binary) << value << "\n";
}

// A sysfs tree of our own: two adapters of one kind told apart by their serial numbers, and a
// built-in port.
void WriteSysfs(const std::filesystem::path& sys)
{
    namespace fs = std::filesystem;
    // The serial numbers run against the port names: QZ0001 belongs to the second adapter.
    // Choosing by serial number thus gives another port than taking the first match.
    WriteAdapter(sys, "ttyUSB0", "1-1", "QZ0002");
    WriteAdapter(sys, "ttyUSB1", "1-2", "QZ0001");
    // The built-in port has no identity files, which is why the long table shows dashes for it.
    fs::create_directories(sys / "devices/pnp0/00:05");
    fs::create_directories(sys / "class/tty/ttyS0");
    fs::create_directory_symlink(sys / "devices/pnp0/00:05", sys / "class/tty/ttyS0/device");
}

TEST(CliPorts, LongTableAndUsbIdentityOnAFakeSysfsTree)
{
    test::TempDir folder;
    const std::string hex = WriteHex(folder, "app.hex");
    WriteSysfs(folder.Path() / "sys");
    // Both variables point into the test's own folder, so the machine's real ports stay out of the
    // lists, which are compared exactly. The space at the end separates the assignments from the
    // program's name.
    const std::string env =
        "QUARZEL_SYSFS_ROOT=" + folder.File("sys") + " QUARZEL_PORTS_DIR=" + folder.File("ports") + " ";

    const Result table = Cli("ports --long", env);
    EXPECT_EQ(table.Code, 0) << table.Output;
    // ttyS0 becomes COM1, ttyUSB0 COM33 and ttyUSB1 COM34. A column is as wide as its longest
    // entry plus two spaces: "Quarzel Labor" has 13 characters, so "Produkt" starts 15 after
    // "Hersteller".
    EXPECT_EQ(table.Output, "Port   VID:PID    Seriennummer  Hersteller     Produkt\n"
                            "COM1   -          -             -              -\n"
                            "COM33  16C0:05E1  QZ0002        Quarzel Labor  Testadapter für COM\n"
                            "COM34  16C0:05E1  QZ0001        Quarzel Labor  Testadapter für COM\n");
    // Without --long the list is the window's, as before.
    const Result list = Cli("ports", env);
    EXPECT_EQ(list.Output, "COM 1: /dev/ttyS0 - (SERIAL)\nCOM 33: Testadapter für COM - (USB)\n"
                           "COM 34: Testadapter für COM - (USB)\n");

    // Prefix, hex digits and serial number are matched without regard to case, and 5E1 is the same
    // as 05e1. An identity that fits two ports is refused rather than guessed, and so is one that
    // fits none or lacks the PID; these give 2.
    const struct
    {
        std::string Port;
        int Code;
        std::string Says;
    } cases[] = {
        // The device exists only in the tree, so opening fails after the port was chosen.
        {"usb:16c0:05e1:qz0001", 1, "COM-Port #34 öffnen..."},
        {"USB:16C0:5E1:QZ0002", 1, "COM-Port #33 öffnen..."},
        {"usb:16c0:05e1", 2,
         "Die USB-Kennung \"usb:16c0:05e1\" passt auf mehrere COM-Ports: COM33 (16C0:05E1, QZ0002), COM34 "
         "(16C0:05E1, QZ0001)"},
        {"usb:16c0:05e1:QZ0003", 2, "Kein COM-Port gehört zu einem USB-Gerät mit der Kennung"},
        {"usb:16c0", 2, "Ungültige USB-Kennung \"usb:16c0\""},
    };
    for (const auto& c : cases)
    {
        const Result r = Cli("update --port " + c.Port + " --no-log --tries 1 " + hex, env);
        EXPECT_EQ(r.Code, c.Code) << c.Port << "\n" << r.Output;
        EXPECT_NE(r.Output.find(c.Says), std::string::npos) << c.Port << "\n" << r.Output;
    }
}

// What a device reports goes to the terminal escaped: a bell, an escape sequence, a NUL (which would
// cut the line) and DEL.
TEST(CliPorts, ControlBytesOfADeviceAreEscaped)
{
    test::TempDir folder;
    // The NUL is appended as a single character, since inside the literal it would end the string.
    // The 1 is kept apart from it as well, because "\01" would be read as one octal escape.
    WriteAdapter(folder.Path() / "sys", "ttyUSB0", "1-1", std::string("QZ\a0") + '\0' + '1', "Lab\x1b[2Jor",
                 "Adapter\x7f");
    const std::string env =
        "QUARZEL_SYSFS_ROOT=" + folder.File("sys") + " QUARZEL_PORTS_DIR=" + folder.File("ports") + " ";

    const Result table = Cli("ports --long", env);
    EXPECT_EQ(table.Code, 0) << table.Output;
    // Each control byte becomes a backslash, an x and two digits, and the characters around it
    // stay. The column widths count the escaped text: the maker's name takes 12 characters here,
    // so "Produkt" starts 14 after "Hersteller".
    EXPECT_EQ(table.Output, "Port   VID:PID    Seriennummer  Hersteller    Produkt\n"
                            "COM33  16C0:05E1  QZ\\x070\\x001  Lab\\x1b[2Jor  Adapter\\x7f\n");
    const Result list = Cli("ports", env);
    // The short list has to escape as well, not just the long table.
    EXPECT_EQ(list.Output, "COM 33: Adapter\\x7f - (USB)\n");
}

// A package that names its USB device: without --port the run takes the first port of that device,
// else the file's port; --port still decides when given.
TEST(CliPorts, PackageUsbDeviceChoosesThePortWithoutPortOption)
{
    test::TempDir folder;
    const std::string hex = WriteHex(folder, "app.hex");
    WriteSysfs(folder.Path() / "sys");
    const std::string env =
        "QUARZEL_SYSFS_ROOT=" + folder.File("sys") + " QUARZEL_PORTS_DIR=" + folder.File("ports") + " ";
    const std::string ini = folder.File("Quarzel.ini");
    const std::string Malformed = " aus der Paketdatei: ungültiger Wert, erwartet wird VID:PID oder "
                                  "VID:PID:SERIENNUMMER (VID und PID hexadezimal)";

    // Without a serial number the first of the two adapters is taken, COM33, where --port refuses
    // the same ambiguity. A missing device or a malformed value falls back to ComPort=1 from the
    // file, hence "#1". The "usb:" prefix belongs to --port only and is malformed in the file.
    const struct
    {
        std::string Device;
        // Ends with a space when it is set, because the command line puts "--settings" directly
        // behind it.
        std::string Port; // --port, or empty
        std::string Info; // the information line, or empty for none
        std::string Opens;
    } cases[] = {
        {"16C0:05E1:QZ0001", "", "UsbDevice=16C0:05E1:QZ0001 aus der Paketdatei: COM34 gewählt", "#34"},
        {"16c0:5e1", "", "UsbDevice=16c0:5e1 aus der Paketdatei: COM33 gewählt", "#33"},
        {"16C0:05E1:QZ0003", "",
         "UsbDevice=16C0:05E1:QZ0003 aus der Paketdatei: kein solches Gerät angeschlossen", "#1"},
        // A value not of the form VID:PID[:SERIAL] says so, not that no such device is there.
        {"16C0", "", "UsbDevice=16C0" + Malformed, "#1"},
        {"usb:16C0:05E1", "", "UsbDevice=usb:16C0:05E1" + Malformed, "#1"},
        {"16C0:05E1:", "", "UsbDevice=16C0:05E1:" + Malformed, "#1"},
        {"0x16C0:0x05E1", "", "UsbDevice=0x16C0:0x05E1" + Malformed, "#1"},
        // A control byte in the value reaches the terminal escaped.
        {"16C0:05E1:Q\x07Z", "",
         "UsbDevice=16C0:05E1:Q\\x07Z aus der Paketdatei: kein solches Gerät angeschlossen", "#1"},
        {"16C0:05E1:QZ0002", "--port usb:16c0:05e1:qz0001 ", "", "#34"},
    };
    for (const auto& c : cases)
    {
        // Opening truncates, so each case has a file of its own. Binary mode leaves the control
        // byte of one value as it is, and the temporary stream is closed before the program reads
        // the file.
        std::ofstream(ini, std::ios::binary)
            << "[Quarzel]\nComPort=1\nFirmwareFilename=app.hex\n[PaketMode]\nEnabled=1\nUsbDevice="
            << c.Device << "\n";
        const Result r = Cli("update " + c.Port + "--settings " + ini + " --no-log --tries 1", env);
        // Even a malformed UsbDevice does not refuse the run: every case gets as far as opening a
        // port and fails there, so the code is 1 and not 2.
        EXPECT_EQ(r.Code, 1) << c.Device << "\n" << r.Output;
        EXPECT_NE(r.Output.find("COM-Port " + c.Opens + " öffnen..."), std::string::npos) << c.Device << "\n"
                                                                                          << r.Output;
        // With --port the file's device is not even mentioned; otherwise the line must say what
        // became of it.
        if (c.Info.empty())
            EXPECT_EQ(r.Output.find("UsbDevice"), std::string::npos) << r.Output;
        else
            EXPECT_NE(r.Output.find("[Info] " + c.Info + "\n"), std::string::npos) << c.Device << "\n"
                                                                                   << r.Output;
    }
}

} // namespace
} // namespace quarzel
