// Values beyond the controls' limits, read-only targets, titles, scrolling, staying on top and the
// boxes that end the program at start.
#include "window_fixture.h"

#include "platform/version_info.h"
#include "update/update_options.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QWindow>

namespace quarzel::test
{
namespace
{

// Lines of the settings file end as the platform's do.
#ifdef _WIN32
const std::string LineEnd = "\r\n";
#else
const std::string LineEnd = "\n";
#endif

using WindowEdges = WindowFixture;

// The file has blanks around each "=", so the test shows that they are trimmed on reading, and
// that closing leaves the file byte for byte as it was. A save in the plain "Key=Value" form would
// already make the last comparison fail.
TEST_F(WindowEdges, PackageWithBlanksAroundValuesIsAPackageAndIsKept)
{
    WriteAll(File("pak.hex"), SmallHex());
    WriteAll(Ini(), "[Quarzel]\nFirmwareFilename = pak.hex\nBootloaderPassword = Geheim\n"
                    "[PaketMode]\nEnabled = 1\n");
    const std::string before = ReadFile(Ini());
    auto& w = Start();
    EXPECT_TRUE(w.IsPackageModeActive());
    EXPECT_EQ(Ctl<QLineEdit>(w, "edtBootloaderPassword")->text(), "Geheim");
    EXPECT_TRUE(w.Firmware().Loaded);
    Close();
    EXPECT_EQ(ReadFile(Ini()), before);
}

// The title bar as the window system draws it: Qt appends " — " and the application's display
// name when one was set apart from the application's name and the title does not end with it.
QString TitleBar(const QString& title)
{
    const QString display = QGuiApplication::applicationDisplayName();
    // With nothing appended for "Quarzel - Nachricht", which does not end with the versioned
    // display name, the test below can pass only if the application's name equals its display
    // name.
    if (display == QCoreApplication::applicationName() || title.endsWith(display))
        return title;
    return title + QString::fromUtf8(" \u2014 ") + display;
}

TEST_F(WindowEdges, TitleBarsNameTheProductOnce)
{
    auto& w = Start();
    const std::string product = std::string("Quarzel ") + version::ProductVersion;
    EXPECT_EQ(TitleBar(w.windowTitle()).toStdString(), product + " (Build " + version::FileVersion + ")");
    EXPECT_EQ(TitleBar("Quarzel - Nachricht").toStdString(), "Quarzel - Nachricht");
    EXPECT_EQ(TitleBar("Quarzel").toStdString(), "Quarzel");
    // The application title, which the simple message dialog shows, is still set.
    EXPECT_EQ(QGuiApplication::applicationDisplayName().toStdString(), product);
}

// One edit field with a length limit. Settings ends right after the "=" of its last key, so
// appending Value and a line break gives a complete file.
struct LimitCase
{
    const char* Name;
    std::string Settings; // the key line is completed with Value
    const char* Control;
    std::string Value;
    int Limit;
    char Typed;
};

class WindowLimits : public WindowFixture, public ::testing::WithParamInterface<LimitCase>
{
};

// The limit must bind only what the user types. A longer value from the file has to reach the
// field whole and survive the save on closing.
TEST_P(WindowLimits, ValuesFromTheFileAreNotCutTypingIs)
{
    const LimitCase& c = GetParam();
    WriteAll(Ini(), c.Settings + c.Value + "\n");
    auto& w = Start();
    auto* edit = Ctl<QLineEdit>(w, c.Control);
    EXPECT_EQ(edit->text().toStdString(), c.Value);
    // The password is also followed into the options an update run would use, where all 30
    // characters must arrive.
    if (std::string(c.Control) == "edtBootloaderPassword")
    {
        EXPECT_EQ(w.ReadUpdateOptions().Password, c.Value);
    }
    Close();
    // The "=" before and the line end after the value make this a match of the whole entry: 30
    // characters cut to 25 would not be found.
    EXPECT_NE(ReadFile(Ini()).find("=" + c.Value + LineEnd), std::string::npos);

    // Closing does not destroy the window object, which the fixture still owns, so the field can
    // still be used here.
    edit->clear();
    // Five keys more than the limit are sent. For the password that is 30 times 'q', of which 25
    // must remain.
    QTest::keyClicks(edit, QString(c.Limit + 5, QChar(c.Typed)));
    EXPECT_EQ(edit->text(), QString(c.Limit, QChar(c.Typed)));
}

// Each Value is longer than its Limit: 30 against 25, 5 against 4 and 80 against 75. Typed differs
// from the characters of Value, so leftovers of the loaded text would show.
INSTANTIATE_TEST_SUITE_P(
    Values, WindowLimits,
    ::testing::Values(LimitCase{"Password", "[Quarzel]\nBootloaderPassword=", "edtBootloaderPassword",
                                std::string(30, 'p'), 25, 'q'},
                      LimitCase{"ConnectTries", "[Advanced]\nEnabled=1\nConnectTries=", "edtConnectTries",
                                "12345", 4, '7'},
                      LimitCase{"FirmwareKey", "[Advanced]\nEnabled=1\nEnableFirmwareKey=1\nFirmwareKey=",
                                "edtFWKey", std::string(80, 'k'), 75, 'x'}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowEdges, ReadOnlySettingsFileIsReportedAndKept)
{
    WriteAll(Ini(), "[Quarzel]\nComPort=7\n");
    namespace fs = std::filesystem;
    fs::permissions(Ini(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto& w = Start();
    // Ticking the box changes a setting, so closing has something to write and runs into the write
    // protection.
    Ctl<QCheckBox>(w, "ckbAdvancedMode")->setChecked(true);
    Close();
    // The error arrives through ShowMessage, which the recorder keeps in Messages, apart from the
    // boxes with caption and flags.
    ASSERT_EQ(DialogsRec.Messages.size(), 1u);
    EXPECT_EQ(DialogsRec.Messages[0], "Fehler beim Speichern der Programmeinstellungen:\r\nDatei \"" +
                                          Native(Ini()) +
                                          "\" kann nicht geschrieben werden (Permission denied)");
    EXPECT_EQ(ReadFile(Ini()), "[Quarzel]\nComPort=7\n");
}

TEST_F(WindowEdges, NewestInformationLineIsShownWhenLinesWrap)
{
    auto& w = Start();
    auto* memo = Ctl<QPlainTextEdit>(w, "memUpdateLog");
    // Eight long entries, each with a line break of its own, fill the memo well past its height.
    // The false and true arguments mean no message box, but a line in the log.
    for (int i = 0; i < 8; ++i)
        w.LogMessage(
            "Ausnahmefehler:\r\nVerbindungsaufbau: Zeitüberschreitung beim Warten auf die Antwort des "
            "Bootloaders nach dem Senden des Passworts",
            false, true, mb::IconError);
    w.LogMessage("Fehler beim Firmware-Update, Ausführung abgebrochen", false, true, mb::IconWarning);
    QCoreApplication::processEvents();
    QTextCursor end(memo->document());
    end.movePosition(QTextCursor::End);
    // cursorRect is in viewport coordinates, so a top of at least 0 and a bottom within the
    // viewport's height mean that the last line is in view.
    const QRect last = memo->cursorRect(end);
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), memo->viewport()->height());
}

// Counts the hide events of the object it is installed on. It returns false so that each event
// still reaches its target; returning true would swallow it.
class HideCounter : public QObject
{
  public:
    int Hides = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            ++Hides;
        return false;
    }
};

// Changing the flags with QWidget::setWindowFlags hides a window. The test therefore demands that
// the hint is switched on the existing native window, with no hide event and the same handle
// before and after.
TEST_F(WindowEdges, StayingOnTopDuringARunKeepsTheWindow)
{
    auto& w = Start();
    HideCounter hides;
    w.installEventFilter(&hides);
    QWindow* native = w.windowHandle();
    ASSERT_NE(native, nullptr);
    w.EnterBusy(true);
    EXPECT_TRUE(w.StaysOnTop());
    EXPECT_TRUE(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    w.LeaveBusy(true);
    EXPECT_FALSE(w.StaysOnTop());
    EXPECT_FALSE(w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(hides.Hides, 0);
    EXPECT_EQ(w.windowHandle(), native);
    EXPECT_TRUE(w.isVisible());
}

struct EndCase
{
    const char* Name;
    bool NoPort; // else a minimal package whose firmware is missing
};

class WindowEndsAtStart : public WindowFixture, public ::testing::WithParamInterface<EndCase>
{
};

// Both cases end the program during start-up. The message must come up while the window is not yet
// visible, and the window must not appear afterwards either.
TEST_P(WindowEndsAtStart, BoxComesWithoutTheWindow)
{
    if (GetParam().NoPort)
        Ports.clear();
    else
        WriteAll(Ini(), "[Quarzel]\nFirmwareFilename=gone.hex\n[PaketMode]\nEnabled=1\nMiniGUI=1\n");
    // Starts as true so that the test fails if the callback never runs.
    bool windowShownAtBox = true;
    DialogsRec.OnBox = [&]
    {
        // Start assigns Window before it calls show, so this pointer is valid only for boxes
        // raised from show onwards, not for one raised in the constructor. The native handle may
        // still be null at that point.
        QWindow* native = Window->windowHandle();
        windowShownAtBox = Window->isVisible() || (native && native->isVisible());
    };
    auto& w = Start();
    ASSERT_EQ(DialogsRec.Boxes.size(), 1u);
    EXPECT_FALSE(windowShownAtBox);
    EXPECT_FALSE(w.windowHandle() && w.windowHandle()->isVisible());
    // The recording shell only counts the call, so the window still exists and can be examined
    // after the program's "end".
    EXPECT_EQ(Shell.Terminations, 1);
}

INSTANTIATE_TEST_SUITE_P(Values, WindowEndsAtStart,
                         ::testing::Values(EndCase{"NoPort", true}, EndCase{"PackageFirmwareMissing", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace quarzel::test
