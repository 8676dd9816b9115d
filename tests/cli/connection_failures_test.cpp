// A failed connection keeps its message and adds a hint line that says what the failure most likely
// was: quarzel-cli update against quarzel-devsim, one row per kind of failure.
#include "platform/posix_serial_port.h"
#include "tests/support/devsim_process.h"
#include "tests/support/test_image.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/hex_records.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quarzel
{
namespace
{

constexpr int ImageSize = 1024;

// The gid of a group in /etc/group; -1 when there is none.
int GroupId(const std::string& name)
{
    std::ifstream groups("/etc/group");
    std::string line;
    while (std::getline(groups, line))
        if (line.rfind(name + ":", 0) == 0)
        {
            const auto second = line.find(':', name.size() + 1);
            return std::stoi(line.substr(second + 1));
        }
    return -1;
}

// How a row sets up the port before quarzel-cli runs, and what it puts in front of the command.
struct PortSetup
{
    std::string Prefix;
    std::string Group; // the group the hint must name
    std::function<void()> Undo;
};

// The port can be opened only through a group we are not in. As root the command runs as an
// unprivileged user (root opens anything), the port in a group of its own; otherwise the port's
// owner bits are cleared and its group is our own, which we may not use then.
PortSetup DenyAccess(const std::string& port)
{
    PortSetup setup;
    if (geteuid() == 0)
    {
        const int dialout = GroupId("dialout");
        setup.Group = dialout >= 0 ? "dialout" : "root";
        if (chown(port.c_str(), 0, dialout >= 0 ? dialout : 0) != 0 || chmod(port.c_str(), 0660) != 0)
            ADD_FAILURE() << "cannot set the port's group";
        setup.Prefix = "HOME=/tmp setpriv --reuid=65534 --regid=65534 --clear-groups ";
        return setup;
    }
    std::ifstream groups("/etc/group");
    std::string line;
    while (std::getline(groups, line))
    {
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        const auto third = line.find(':', second + 1);
        if (third != std::string::npos &&
            std::stoi(line.substr(second + 1, third - second - 1)) == static_cast<int>(getegid()))
            setup.Group = line.substr(0, first);
    }
    if (chown(port.c_str(), -1, getegid()) != 0 || chmod(port.c_str(), 0060) != 0)
        ADD_FAILURE() << "cannot change the port's mode";
    setup.Undo = [port] { chmod(port.c_str(), 0600); };
    return setup;
}

TEST(ConnectionFailures, EndWithTheMessageAndTheHintOfTheirClass)
{
    test::TempDir folder;
    const auto image = test::MakeTestImage(ImageSize);
    const std::string hex = folder.Write("fw.hex", test::HexFileText(image->Bytes(), ImageSize)).string();
    // Readable by the unprivileged user of the permission row.
    chmod(folder.Path().c_str(), 0755);
    chmod(hex.c_str(), 0644);

    const std::string silentHint =
        "\n[Info] Hinweis: Vom Gerät kam keine Antwort. Bitte der Reihe nach prüfen: "
        "richtiger Port; Gerät eingeschaltet und Bootloader aktiv";
    const std::string steadyHint =
        "\n[Info] Hinweis: Vom Gerät kommen laufend Zeichen, aber keine Bestätigung.";
    struct Row
    {
        const char* name;
        std::vector<std::string> devsim;
        std::string message;   // the line that reports the failure, as before
        std::string hint;      // the hint line of the expected class
        std::string hintClass; // the class as the JSON result names it
        std::function<PortSetup(const std::string& port)> setup;
    };
    const std::vector<Row> rows = {
        {"silent device",
         {"--power-on-after", "600000"},
         "Verbindungsaufbau:\nZeitüberschreitung\n",
         silentHint,
         "silent",
         nullptr},
        {"inverted answer on a one-wire line",
         {"--one-wire", "--invert", "--echo-inverted"},
         "Verbindungsaufbau:\nZeitüberschreitung\n",
         "\n[Info] Hinweis: Zurück kam das Bitkomplement der gesendeten Zeichen: eine Eindrahtleitung, die "
         "invertiert. \"Übertragung invertieren\" und \"1-Wire Erkennung\" einschalten.\n",
         "complement",
         nullptr},
        {"wrong baud rate, the application's output arrives garbled",
         {"--app-key", "GO", "--app-talk-ms", "20", "--fault", "wrong-baud"},
         "Verbindungsaufbau:\nZeitüberschreitung\n",
         steadyHint,
         "steady",
         nullptr},
        {"running application",
         {"--app-key", "GO", "--app-talk-ms", "20"},
         "Verbindungsaufbau:\nZeitüberschreitung\n",
         steadyHint,
         "steady",
         nullptr},
        {"device pulled while programming",
         {"--fault", "hangup", "--fault-block", "3"},
         "\nVerbindung zum Gerät unterbrochen (0x000180)\n",
         "\n[Info] Verbindung unterbrochen: ",
         "connection-lost",
         nullptr},
        {"permission denied",
         {},
         "\nPermission denied\n",
         "",
         "permission-denied",
         [](const std::string& port) { return DenyAccess(port); }},
        {"port held by another process",
         {},
         "\nPort wird bereits von einem anderen Programm benutzt\n",
         "wird gehalten von: ",
         "port-held",
         nullptr},
    };

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        test::DevsimProcess devsim(row.devsim);
        PortSetup setup;
        if (row.setup)
            setup = row.setup(devsim.Port());
        std::string hint = row.hint;
        if (!setup.Group.empty())
            hint = "\n[Info] Hinweis: Keine Berechtigung für " + devsim.Port() +
                   ". Das Gerät gehört der Gruppe \"" + setup.Group + "\": mit \"sudo usermod -aG " +
                   setup.Group +
                   " $USER\" beitreten und danach neu "
                   "anmelden.\n";
        PosixSerialPort holder;
        if (std::string(row.name) == "port held by another process")
        {
            holder.OpenPort(devsim.Port());
            ASSERT_TRUE(holder.IsOpen());
            hint = "\n[Info] Hinweis: " + devsim.Port() + " wird gehalten von: ";
        }
        const test::CommandResult r =
            test::RunCommand(setup.Prefix + QUARZEL_CLI_EXE + " update --port " + devsim.Port() +
                             " --tries 10 --no-log --json " + hex + " 2>&1");
        if (setup.Undo)
            setup.Undo();
        EXPECT_EQ(r.Code, 1) << r.Output;
        const auto message = r.Output.find(row.message);
        const auto hintAt = r.Output.find(hint);
        EXPECT_NE(message, std::string::npos) << r.Output;
        ASSERT_NE(hintAt, std::string::npos) << r.Output;
        EXPECT_LT(message, hintAt) << "the hint follows the message\n" << r.Output;
        EXPECT_NE(r.Output.find("\"hint\":\"" + row.hintClass + "\""), std::string::npos) << r.Output;
        if (holder.IsOpen())
        {
            EXPECT_NE(r.Output.find("(PID " + std::to_string(getpid()) + ")", hintAt), std::string::npos)
                << r.Output;
        }
    }
}

// With --repeat only a port where no bootloader answers waits for the next board. A port that
// cannot be used fails at once, counted and shown, instead of waiting forever and ending as a
// success at the signal.
TEST(ConnectionFailures, RepeatFailsAtOnceOnAPortItCannotUse)
{
    test::TempDir folder;
    const auto image = test::MakeTestImage(ImageSize);
    const std::string hex = folder.Write("fw.hex", test::HexFileText(image->Bytes(), ImageSize)).string();
    chmod(folder.Path().c_str(), 0755);
    chmod(hex.c_str(), 0644);
    const std::string notAPort = folder.Write("not-a-port.txt", "text").string();
    const std::string ports = folder.File("ports");
    mkdir(ports.c_str(), 0755);

    struct Row
    {
        const char* name;
        bool device;      // a simulated device is the port
        std::string port; // else this port
        std::string says; // the failure as the run shows it
    };
    const std::vector<Row> rows = {
        {"permission denied", true, "", "Permission denied"},
        {"port held by another process", true, "", "Port wird bereits von einem anderen Programm benutzt"},
        {"not a serial port", false, "/dev/null", "Inappropriate ioctl for device"},
        {"a regular file", false, notAPort, "Inappropriate ioctl for device"},
        {"a missing device", false, folder.File("gone"), "Port nicht vorhanden"},
        {"an unknown COM name", false, "COM200", "COM200"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        std::unique_ptr<test::DevsimProcess> devsim;
        std::string port = row.port;
        PortSetup setup;
        PosixSerialPort holder;
        if (row.device)
        {
            devsim = std::make_unique<test::DevsimProcess>(std::vector<std::string>{});
            port = devsim->Port();
            if (std::string(row.name) == "permission denied")
                setup = DenyAccess(port);
            else
                holder.OpenPort(port);
        }
        // The time-out only ends a run that hangs; a run that waits would end as a success then.
        const test::CommandResult r =
            test::RunCommand(setup.Prefix + "env QUARZEL_PORTS_DIR=" + ports + " timeout -s TERM 20 " +
                             QUARZEL_CLI_EXE + " update --repeat --port " + port +
                             " --tries 3 --no-log --json " + hex + " 2>&1");
        if (setup.Undo)
            setup.Undo();
        EXPECT_EQ(r.Code, 1) << r.Output;
        EXPECT_NE(r.Output.find(row.says), std::string::npos) << r.Output;
        // The failure is shown whole, as without --repeat.
        EXPECT_NE(r.Output.find("COM-Port konnte nicht geöffnet werden."), std::string::npos) << r.Output;
        EXPECT_EQ(r.Output.find("Warte auf das nächste Gerät"), std::string::npos) << r.Output;
        EXPECT_NE(r.Output.find("\"failed\":1"), std::string::npos) << r.Output;
        EXPECT_NE(r.Output.find("\"ok\":false"), std::string::npos) << r.Output;
    }
}

} // namespace
} // namespace quarzel
