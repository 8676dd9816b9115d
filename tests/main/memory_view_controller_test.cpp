/*
 * Puts the memory view's controller into a small stand-alone window and checks when the table is
 * filled, emptied or left waiting. Each test loads an image into FirmwareBuffer, ticks the box or
 * changes tabs, then reads back the table model, the group box title, the log or ViewOutdated.
 * With the box ticked, an image over 10240 bytes is turned away if it arrives in advanced mode
 * while the tab is off screen. A smaller one waits with ViewOutdated at 1 and is drawn when the
 * tab is next shown.
 */
#include "main/memory_view_controller.h"
#include "main/memory_view_model.h"
#include "memory_view_test_app.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarzel
{
namespace
{

// Notes the cursor that is shown while the fill prepares the progress bar.
class CursorProbeProgress : public PlainProgress
{
  public:
    void SetMax(int max) override
    {
        // overrideCursor() returns null while no override is set, so nullopt means that SetMax ran
        // without a wait cursor. A later SetMax overwrites the note.
        const QCursor* cursor = QApplication::overrideCursor();
        cursorDuringFill = cursor ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt;
        PlainProgress::SetMax(max);
    }
    std::optional<Qt::CursorShape> cursorDuringFill;
};

// The part of the main window the memory view lives in, with the real object names and the wiring
// the window uses.
class MemoryViewControllerTest : public ::testing::Test
{
  protected:
    MemoryViewControllerTest()
    {
        // The layout and the tab widget belong to the window, and addTab hands the pages over too,
        // so the raw pointers below need no delete and are valid as long as the window is.
        auto* layout = new QVBoxLayout(&window);
        PageControl = new QTabWidget(&window);
        PageControl->setObjectName(QStringLiteral("PageControl"));
        layout->addWidget(PageControl);
        TabUpdate = new QWidget;
        TabUpdate->setObjectName(QStringLiteral("TabUpdate"));
        TabAdvanced = new QWidget;
        TabAdvanced->setObjectName(QStringLiteral("TabAdvanced"));
        PageControl->addTab(TabUpdate, QStringLiteral("Update"));
        PageControl->addTab(TabAdvanced, QStringLiteral("Erweitert"));
        ckbShowMemory = new QCheckBox(QStringLiteral("Programm anzeigen"), TabAdvanced);
        ckbShowMemory->setObjectName(QStringLiteral("ckbShowMemory"));
        ckbShowMemory->setGeometry(5, 155, 158, 24);
        gpbMemoryView = new QGroupBox(QStringLiteral(" Programm "), TabAdvanced);
        gpbMemoryView->setObjectName(QStringLiteral("gpbMemoryView"));
        gpbMemoryView->setGeometry(5, 210, 568, 180);
        stgMemoryView = new QTableView(gpbMemoryView);
        stgMemoryView->setObjectName(QStringLiteral("stgMemoryView"));
        stgMemoryView->setGeometry(5, 5, 552, 150);
        window.resize(600, 500);

        MemoryViewController::Environment env;
        env.FirmwareBuffer = &FirmwareBuffer;
        env.ckbShowMemory = ckbShowMemory;
        env.gpbMemoryView = gpbMemoryView;
        env.stgMemoryView = stgMemoryView;
        env.UpdateProgress = &progress;
        // The tab callbacks read the fixture at the moment they are called, so a test can change
        // the mode or the page after the controller has been built.
        env.TabAdvancedAvailable = [this] { return advancedMode; };
        env.TabAdvancedOnScreen = [this]
        { return window.isVisible() && PageControl->currentWidget() == TabAdvanced; };
        env.LogLine = [this](const std::string& line) { log.push_back(line); };
        controller = std::make_unique<MemoryViewController>(env);

        // Connected only now because the lambdas use the controller. The currentChanged that comes
        // from adding the first tab has already passed and must not reach an empty pointer.
        QObject::connect(ckbShowMemory, &QCheckBox::toggled, [this] { controller->ckbShowMemoryChange(); });
        QObject::connect(PageControl, &QTabWidget::currentChanged,
                         [this](int)
                         {
                             if (PageControl->currentWidget() == TabAdvanced)
                                 controller->TabAdvancedShow();
                         });
        controller->EmptyView();
    }

    // What the firmware file handler does after a load: the buffer refilled, then the change handler.
    void Load(int size, bool loaded = true)
    {
        FirmwareBuffer.Clear();
        // The pattern wraps at 256: byte 16 is 112 (0x70), byte 37 is 259 - 256 = 3.
        for (int i = 0; i < size; ++i)
            FirmwareBuffer.SetByte(i, static_cast<std::uint8_t>(i * 7));
        FirmwareBuffer.Loaded = loaded;
        // Called directly because a load leaves the check box as it is, so no toggled signal would
        // bring the controller in.
        controller->ckbShowMemoryChange();
    }

    void SetAdvancedMode(bool on)
    {
        advancedMode = on;
        // The flag and the tab's visibility change together; the controller sees the flag through
        // its callback, the tab widget only the visibility.
        PageControl->setTabVisible(PageControl->indexOf(TabAdvanced), on);
    }

    const MemoryViewModel& Model() const
    {
        // Goes through the view, so the tests see the model that is really attached to it. The
        // cast relies on the controller having attached a MemoryViewModel.
        return static_cast<const MemoryViewModel&>(*stgMemoryView->model());
    }
    std::string Caption() const { return gpbMemoryView->title().toStdString(); }
    bool ViewEmpty() const { return Model().columnCount() == 0 && Model().rowCount() == 0; }

    // Before any widget.
    QApplication& app = test::MemoryViewTestApp();
    QWidget window;
    QTabWidget* PageControl;
    QWidget* TabUpdate;
    QWidget* TabAdvanced;
    QCheckBox* ckbShowMemory;
    QGroupBox* gpbMemoryView;
    QTableView* stgMemoryView;
    // Declared before the controller, which holds a pointer to it. Members die in reverse order,
    // so the controller goes before the buffer, the progress and the window.
    MemoryBuffer FirmwareBuffer{262144, true};
    CursorProbeProgress progress;
    bool advancedMode = true;
    std::vector<std::string> log;
    std::unique_ptr<MemoryViewController> controller;
};

// 10241 is one byte over 10 * 1024. The message must appear exactly once, even if clearing the box
// leads back into the handler through toggled.
TEST_F(MemoryViewControllerTest, LargeImageWhileTabHiddenSwitchesDisplayOff)
{
    ckbShowMemory->setChecked(true);
    window.show();
    PageControl->setCurrentWidget(TabAdvanced);
    Load(100);
    // 100 bytes at 16 to a row give six full rows and one with 4 bytes.
    ASSERT_EQ(Model().rowCount(), 7);
    PageControl->setCurrentWidget(TabUpdate);

    Load(10241);
    EXPECT_EQ(log, std::vector<std::string>{"Datei >10kiB, Automatische Darstellung deaktiviert"});
    EXPECT_FALSE(ckbShowMemory->isChecked());
    EXPECT_TRUE(ViewEmpty());
    EXPECT_EQ(Caption(), " Programm ");
    // Nothing may stay pending, or showing the tab below would draw the refused image after all.
    EXPECT_EQ(FirmwareBuffer.ViewOutdated, 0);

    PageControl->setCurrentWidget(TabAdvanced);
    EXPECT_TRUE(ViewEmpty());
    EXPECT_EQ(log.size(), 1u);
}

// TabAdvanced is the current page here, but the window is never shown. The on-screen callback
// needs both, so 20000 bytes are refused as if another tab were in front.
TEST_F(MemoryViewControllerTest, HiddenWindowCountsAsTabNotOnScreen)
{
    ckbShowMemory->setChecked(true);
    PageControl->setCurrentWidget(TabAdvanced);
    Load(20000);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_FALSE(ckbShowMemory->isChecked());
    EXPECT_TRUE(ViewEmpty());
}

// The limit itself still passes: 10240 bytes make 10240 / 16 = 640 rows. 20 bytes need a second,
// partly filled row, and their title counts bytes instead of kiB.
TEST_F(MemoryViewControllerTest, ImageUpToLimitWaitsForTheTab)
{
    struct Case
    {
        int size;
        std::string caption;
        int rows;
    };
    for (const Case& c : {Case{10240, " Programm (10kiB) ", 640}, Case{20, " Programm (20 Byte) ", 2}})
    {
        ckbShowMemory->setChecked(true);
        window.show();
        PageControl->setCurrentWidget(TabUpdate);
        controller->EmptyView();
        // EmptyView leaves the title alone, so the second case would otherwise start with the
        // title of the first.
        gpbMemoryView->setTitle(QStringLiteral(" Programm "));

        Load(c.size);
        EXPECT_TRUE(log.empty()) << c.size;
        EXPECT_TRUE(ckbShowMemory->isChecked()) << c.size;
        EXPECT_TRUE(ViewEmpty()) << c.size;
        EXPECT_EQ(Caption(), " Programm ") << c.size;
        EXPECT_EQ(FirmwareBuffer.ViewOutdated, 1) << c.size;

        PageControl->setCurrentWidget(TabAdvanced);
        EXPECT_EQ(Model().columnCount(), 5) << c.size;
        EXPECT_EQ(Model().rowCount(), c.rows) << c.size;
        EXPECT_EQ(Caption(), c.caption);
        EXPECT_EQ(FirmwareBuffer.ViewOutdated, 0) << c.size;
    }
}

// The 10 kiB limit does not apply when the user ticks the box with the tab in front: all 262144
// bytes are shown in 16384 rows, and the last one starts at 16383 * 16 = 0x3FFF0.
TEST_F(MemoryViewControllerTest, CheckingWhileTabShownDisplaysAnySize)
{
    window.show();
    PageControl->setCurrentWidget(TabAdvanced);
    Load(262144);
    EXPECT_TRUE(ViewEmpty());

    ckbShowMemory->setChecked(true);
    EXPECT_EQ(Model().rowCount(), 16384);
    EXPECT_EQ(Model().index(16383, 0).data().toString(), "03FFF0");
    EXPECT_EQ(Caption(), " Programm (256kiB) ");
    EXPECT_TRUE(log.empty());
    // A missing cursor would be nullopt and fail this comparison; the next check makes sure that
    // the override was taken back after the fill.
    EXPECT_EQ(progress.cursorDuringFill, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // One step for each 100 bytes: 262144 / 100 = 2621, rest dropped.
    EXPECT_EQ(progress.Max(), 2621);
    EXPECT_EQ(progress.Position(), 0);

    ckbShowMemory->setChecked(false);
    EXPECT_TRUE(ViewEmpty());
    EXPECT_EQ(Caption(), " Programm ");
}

// The second half matters most: 48 bytes are in the buffer, but Loaded is false, so nothing of
// them may be shown.
TEST_F(MemoryViewControllerTest, ClearedOrFailedImageEmptiesTheView)
{
    ckbShowMemory->setChecked(true);
    window.show();
    PageControl->setCurrentWidget(TabAdvanced);
    Load(64);
    ASSERT_EQ(Model().rowCount(), 4);

    Load(0, false);
    EXPECT_TRUE(ViewEmpty());
    EXPECT_EQ(Caption(), " Programm ");
    EXPECT_EQ(FirmwareBuffer.ViewOutdated, 0);

    Load(64);
    ASSERT_EQ(Model().rowCount(), 4);
    Load(48, false);
    EXPECT_TRUE(ViewEmpty());
    EXPECT_EQ(Caption(), " Programm ");
}

TEST_F(MemoryViewControllerTest, WithoutAdvancedModeNothingHappensUntilTheTabIsShown)
{
    ckbShowMemory->setChecked(true);
    SetAdvancedMode(false);
    window.show();
    Load(50000);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(ckbShowMemory->isChecked());
    EXPECT_TRUE(ViewEmpty());
    EXPECT_EQ(FirmwareBuffer.ViewOutdated, 1);

    SetAdvancedMode(true);
    PageControl->setCurrentWidget(TabAdvanced);
    EXPECT_EQ(Model().rowCount(), 3125);
    EXPECT_EQ(Caption(), " Programm (49kiB) ");
    EXPECT_TRUE(log.empty());
}

// Writing to the buffer does not refresh the table, and a tab change redraws only an outdated
// view. Byte 16 opens row 1, so its old value 0x70 stays until the handler runs; byte 100 then
// stretches the image to 101 bytes, or 7 rows.
TEST_F(MemoryViewControllerTest, ViewKeepsItsContentUntilTheNextChange)
{
    ckbShowMemory->setChecked(true);
    window.show();
    PageControl->setCurrentWidget(TabAdvanced);
    Load(32);
    const QString before = Model().index(1, 1).data().toString();

    FirmwareBuffer.SetByte(16, 0xAA);
    FirmwareBuffer.SetByte(100, 0xBB);
    PageControl->setCurrentWidget(TabUpdate);
    PageControl->setCurrentWidget(TabAdvanced);
    EXPECT_EQ(Model().rowCount(), 2);
    EXPECT_EQ(Model().index(1, 1).data().toString(), before);

    controller->ckbShowMemoryChange();
    EXPECT_EQ(Model().rowCount(), 7);
    EXPECT_TRUE(Model().index(1, 1).data().toString().startsWith("AA "));
}

// EmptyView clears only the table. The plain title comes back through the change handler, as when
// the box is unticked.
TEST_F(MemoryViewControllerTest, EmptyViewKeepsCaption)
{
    ckbShowMemory->setChecked(true);
    window.show();
    PageControl->setCurrentWidget(TabAdvanced);
    Load(20);
    controller->EmptyView();
    EXPECT_TRUE(ViewEmpty());
    EXPECT_EQ(Caption(), " Programm (20 Byte) ");
}

} // namespace
} // namespace quarzel
