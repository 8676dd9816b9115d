/*
 * Builds the fixed-size updater window and ties its tabs to the settings, the firmware buffer and
 * the worker that carries out an update. Start-up hangs on the first show event: ports are listed,
 * texts and lists filled, then the settings are read and, for a package, its restrictions applied.
 * StartUpdate prepares the worker and enters the busy state; the callbacks from PhaseStarted to
 * Finished show the run, and the Ending phase gives the controls back. Switching tabs, dropping
 * files, closing and starting again each check IsUpdateRunning first.
 */
#include "main/main_window.h"

#include "application/disk_file_system.h"
#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "main/accessibility.h"
#include "main/advanced_tab.h"
#include "main/control_factory.h"
#include "main/dialog_button_translator.h"
#include "main/elided_label.h"
#include "main/fit_label.h"
#include "main/form_translator.h"
#include "main/info_tab.h"
#include "main/memory_view_controller.h"
#include "main/notice_announcer.h"
#include "main/option_controls.h"
#include "main/port_watcher.h"
#include "main/product_info.h"
#include "main/qt_app_shell.h"
#include "main/qt_dialogs.h"
#include "main/qt_file_open_dialog.h"
#include "main/update_tab.h"
#include "platform/create_serial_port.h"
#include "platform/port_catalogue.h"
#include "platform/version_info.h"
#ifdef _WIN32
#include "platform/win32_version_resource.h"
#endif
#include "main/update_worker.h"
#include "package/package_maker.h"
#include "package/program_files.h"
#include "protocol/bootloader_session.h"
#include "tools/port_identity.h"
#include "tools/port_lists.h"
#include "update/settings_file.h"
#include "update/settings_text.h"
#include "update/update_job.h"
#include "update/update_texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QWindow>

#include <algorithm>

namespace quarzel
{
namespace
{

// Background colours of lblUpdateProgress after a run.
constexpr std::uint32_t SuccessColour = 0xC0DCC0;
// SetProgressCaption reads both values as 0xRRGGBB: this one is red 166, green 202, blue 240, a
// light blue.
constexpr std::uint32_t FailureColour = 0xA6CAF0;

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

MainWindow::MainWindow() : MainWindow(Environment{}) {}

MainWindow::MainWindow(Environment environment, QWidget* parent)
    : QWidget(parent), m_env(std::move(environment))
{
    accessibility::Install();
    // Each gap in the environment is filled with a real implementation that the window owns. m_env
    // holds the bare pointer either way, so an object passed in by the caller must outlive the
    // window.
    if (!m_env.dialogs)
    {
        m_ownDialogs = std::make_unique<QtDialogs>(this);
        m_env.dialogs = m_ownDialogs.get();
    }
    if (!m_env.fileDialog)
    {
        m_ownFileDialog = std::make_unique<QtFileOpenDialog>(this);
        m_env.fileDialog = m_ownFileDialog.get();
    }
    if (!m_env.shell)
    {
        m_ownShell = std::make_unique<QtAppShell>();
        m_env.shell = m_ownShell.get();
    }
    if (!m_env.ports)
        m_env.ports = [] { return ListPorts(); };
    if (!m_env.createPort)
        m_env.createPort = [] { return CreateSerialPort(); };
    if (!m_env.clock)
        m_env.clock = &SystemClock();
    if (m_env.executablePath.empty())
        m_env.executablePath = QCoreApplication::applicationFilePath().toStdString();
    if (!m_env.files)
    {
        m_ownFiles = std::make_unique<DiskFileSystem>();
        m_env.files = m_ownFiles.get();
    }
    // Takes the file system and the program's path, so it is built after both defaults are filled
    // in.
    m_app = std::make_unique<UpdaterApplication>(*m_env.files, m_env.executablePath);

    setObjectName("MainWindow");
    setWindowTitle("Quarzel");
    // The flags name neither a minimise nor a maximise button, which suits the fixed size set
    // below.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The fixed layout was drawn for an Arial-like face at 12 pixels; wider faces cut captions.
    QFont base = font();
#ifdef _WIN32
    // Arial on Windows; its metric twin where Arial is missing (Wine).
    base.setFamilies({"Arial", "Liberation Sans"});
#else
    base.setFamily("Liberation Sans");
#endif
    base.setStyleHint(QFont::SansSerif);
    // A pixel size, not a point size: the controls sit at pixel positions, and a point size would
    // grow with the screen's logical resolution and overflow them.
    base.setPixelSize(12);
    setFont(base);
    // The children are laid out for exactly this size: the tab widget ends at y 430, the progress
    // frame runs from 435 to 472 and the status bar from 471 to 500.
    setFixedSize(600, 500);
    setAcceptDrops(true);
    CreateControls();
    // Finds the controls by object name, so it has to follow CreateControls. The German texts
    // given there stay wherever the translation has no entry.
    FormTranslator::Apply(*this);
    m_noticeAnnouncer = new NoticeAnnouncer(*this);
    accessibility::Apply(*this);
    // Narrower gaps than the style's own, as the fixed widths expect: check box and radio texts
    // start 4 pixels after the indicator ("1x" ends before "/10" begins), and the drop-down text
    // reaches into the empty left part of the arrow button ("ASCII" in 55 pixels). Set after the
    // controls exist: children polished by a parent's style sheet before they inherit the
    // window's font would keep the application font (so is a control's own style sheet: the hidden
    // password's "*" is set here too). The style sheet also overrides palettes, so the borderless
    // version line gets its see-through background here.
    setStyleSheet("QCheckBox, QRadioButton { spacing: 4px; }"
                  "QComboBox { padding-left: 3px; padding-right: -2px; }"
                  "QLineEdit#edtVersionInfo { background: transparent; }"
                  "QLineEdit#edtBootloaderPassword { lineedit-password-character: 42; }");
    // Comes after font and style sheet, since the height of a group's caption decides where its
    // client area begins.
    FitGroupClients(this);

    // FormCreate
    m_firmware = std::make_unique<MemoryBuffer>(MaxMemorySize, true);
    // Qt's own dialogs (file dialog, any standard button) get the catalogue's German captions.
    static DialogButtonTranslator* buttonTranslator = nullptr;
    // One translator serves the whole process: a further window finds the pointer set and installs
    // nothing. The application object is its parent and deletes it.
    if (!buttonTranslator)
    {
        buttonTranslator = new DialogButtonTranslator(QCoreApplication::instance());
        QCoreApplication::installTranslator(buttonTranslator);
    }
    MemoryViewController::Environment view;
    m_advancedTab->AttachMemoryView(view);
    view.FirmwareBuffer = m_firmware.get();
    view.UpdateProgress = m_updateProgress.get();
    // Passed as functions, not values, because ckbAdvancedModeChange shows and hides the tab while
    // the program runs and the answer has to be current at each call.
    view.TabAdvancedAvailable = [this] { return TabAdvancedAvailable(); };
    view.TabAdvancedOnScreen = [this]
    { return isVisible() && PageControl->currentWidget() == m_advancedTab; };
    view.LogLine = [this](const std::string& line) { LogMessage(line, false, true, mb::IconWarning); };
    m_memoryView = std::make_unique<MemoryViewController>(std::move(view));
    m_options = std::make_unique<OptionControls>(*this);
    m_updateWorker = std::make_unique<UpdateWorker>(*this, *this, *this);

    // Connected once m_memoryView, m_options and m_updateWorker exist, since the handlers use them
    // without a null check.
    ConnectHandlers();
    // Centres the window on the area free of task bars. With 1920 x 1040 pixels available from the
    // origin the centres are (959, 519) and (299, 249), so the window goes to (660, 270).
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow()
{
    // A window that goes while a run goes on (a test's, a program's end) ends the run in order first.
    if (IsUpdateRunning())
    {
        // The worker was given m_firmware and this window to report to. Both go right after this
        // body, so the run has to be over by then.
        m_updateWorker->RequestStop();
        m_updateWorker->WaitUntilDone();
    }
}

void MainWindow::CreateControls()
{
    PageControl = Make<QTabWidget>(this, "PageControl", 5, 5, 590, 425);
    // The pages are made without a parent; addTab puts them into the tab widget's stack, which
    // owns them from then on.
    m_updateTab = new UpdateTab;
    m_advancedTab = new AdvancedTab;
    m_infoTab = new InfoTab;
    PageControl->addTab(m_updateTab, "Update");
    PageControl->addTab(m_advancedTab, "Erweitert");
    PageControl->addTab(m_infoTab, "Sonstiges");
    PageControl->setCurrentIndex(0);

    pnlProgressInfo = Make<QFrame>(this, "pnlProgressInfo", 5, 435, 590, 37);
    pnlProgressInfo->setFrameShape(QFrame::StyledPanel);
    pgbUpdateProgress = Bar(pnlProgressInfo, "pgbUpdateProgress", 2, 2, 586, 33);
    // Same parent and rectangle as the bar, but created later and therefore stacked above it: the
    // caption is drawn over the progress and stays when LeaveBusy hides the bar.
    lblUpdateProgress = Make<FitLabel>(pnlProgressInfo, "lblUpdateProgress", 2, 2, 586, 33);
    lblUpdateProgress->setText("Fortschritt");
    // An upper bound, not the drawn size: the label is 33 pixels high and the whole line height
    // has to fit, so FitLabel settles on a smaller one.
    lblUpdateProgress->SetMaxPixelSize(34);
    SetPixelFont(lblUpdateProgress, 34);
    lblUpdateProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_updateProgress = std::make_unique<ProgressBarAdapter>(pgbUpdateProgress);

    StatusBar = Make<QStatusBar>(this, "StatusBar", 0, 471, 600, 29);
    // The window has a fixed size, so there is nothing for a grip to resize.
    StatusBar->setSizeGripEnabled(false);
    // Windows gives status bars a font of their own (the system's); this one keeps the window's.
    StatusBar->setFont(font());
    StatusPanel = new ElidedLabel(StatusBar);
    StatusPanel->setObjectName("StatusBarPanel0");
    // With a minimum of 1 and a stretch of 1 the panel takes the bar's free width without
    // demanding its text's width; a long file name is elided instead of pushing against the fixed
    // window.
    StatusPanel->setMinimumWidth(1);
    StatusBar->addWidget(StatusPanel, 1);

    // Key presses on the tab row and its page switching shortcuts are refused during a run.
    PageControl->tabBar()->installEventFilter(this);
    PageControl->installEventFilter(this);
    // Tabs switch from every control, before a list or drop-down takes the keys as its own.
    const std::pair<QKeySequence, int> switches[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
    // Qt can report Shift+Tab as Key_Backtab, with or without the Shift modifier, which is why one
    // step back has three Tab entries. The step is copied into each lambda, as the array ends with
    // this method.
    for (const auto& [keys, step] : switches)
    {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { SwitchTab(step); });
    }
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel->setContext(Qt::WindowShortcut);
    connect(cancel, &QShortcut::activated, this,
            [this]
            {
                // The order of the tests matters: without a run Escape does nothing, and no
                // question appears.
                if (IsUpdateRunning() && ConfirmCancel())
                    m_updateWorker->RequestStop();
            });
}

void MainWindow::SwitchTab(int step)
{
    if (IsUpdateRunning())
        return;
    const int count = PageControl->count();
    int index = PageControl->currentIndex();
    // Tries the other tabs once each, so the loop ends even if none can be shown. Adding count
    // keeps the operand from going negative: from tab 0 of 3 with step -1 the first try is (0 - 1
    // + 3) % 3 = 2. With "Erweitert" hidden, step 1 from tab 0 passes over 1 and lands on 2.
    for (int pass = 1; pass < count; ++pass)
    {
        index = (index + step + count) % count;
        if (PageControl->isTabVisible(index) && PageControl->isTabEnabled(index))
        {
            PageControl->setCurrentIndex(index);
            return;
        }
    }
}

void MainWindow::ConnectHandlers()
{
    // Setting another file name is enough to load the file: the change comes back through this
    // signal. Code that calls SetFirmwareFilename therefore does not call LoadFirmware as well.
    connect(m_updateTab, &UpdateTab::FirmwareFilenameChanged, this,
            [this] { LoadFirmware(LoadReport::Report); });
    connect(m_updateTab, &UpdateTab::SelectFirmwareClicked, this,
            [this] { btnSelectFirmwareFilenameClick(); });
    connect(m_updateTab, &UpdateTab::StartClicked, this, [this] { StartUpdate(); });
    connect(m_updateTab, &UpdateTab::AdvancedModeToggled, this, [this] { ckbAdvancedModeChange(); });
    connect(m_advancedTab, &AdvancedTab::ShowMemoryToggled, this,
            [this] { m_memoryView->ckbShowMemoryChange(); });
    connect(m_updateTab, &UpdateTab::NoticeBlinked, this,
            [this](bool shown)
            {
                // The label blinks in step with the tab's notice while it carries that notice
                // itself. At other times it shows the progress or result caption, which must not
                // vanish.
                if (m_progressLabelBeforeNotice)
                    lblUpdateProgress->setVisible(shown);
            });
    connect(m_infoTab, &InfoTab::CopyrightClicked, this, [this] { lblCopyrightClick(); });
    connect(m_infoTab, &InfoTab::ClearSettingsClicked, this, [this] { btnClearSettingsClick(); });
    connect(m_infoTab, &InfoTab::SavePackageSettingsClicked, this, [this] { btnSavePaketSettingsClick(); });
    connect(PageControl, &QTabWidget::currentChanged, this,
            [this](int index)
            {
                if (PageControl->widget(index) == m_advancedTab)
                    m_memoryView->TabAdvancedShow();
            });
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A show event comes again whenever the window is shown after being hidden, but start-up may
    // run once only.
    if (m_shown)
        return;
    // Set before FormShow, which can open message boxes and hide the window: a show event arriving
    // meanwhile must not start it a second time.
    m_shown = true;
    FormShow();
}

void MainWindow::FormShow()
{
    std::vector<PortRecord> ports;
    // A listing that throws leaves the vector empty, so the start ends with the same message as on
    // a computer without ports.
    try
    {
        ports = m_env.ports();
    }
    catch (...)
    {
    }
    if (ports.empty())
        EndAtStart(i18n::Text(msg::rscomerrnoport) + std::string(LineBreak) +
                   i18n::Text(msg::rscominfonoport));

    // The lists are filled before LoadSettings, whose package part matches the listed port numbers
    // against m_portIdentities.
    ShowVersionTexts();
    FillLists(ports);
    // EndAtStart returns to its caller, so the rest of start-up still runs after it. m_terminating
    // keeps a watcher from being set up for a program that is about to end.
    if (!m_terminating)
        m_portWatcher = new PortWatcher(
            m_env.portFolders.value_or(PortWatcher::SystemFolders()), [this] { RefreshPorts(); },
            [this] { return IsUpdateRunning(); }, this);
    SetStatusText(i18n::Text(msg::rsstatusreadynofile));
    m_memoryView->EmptyView();

    // A firmware file from the start arguments goes in before the settings, because LoadSettings
    // hands the name then shown to ReadSettings.
    if (const std::string firmware = m_app->Start(m_env.arguments); !firmware.empty())
        m_updateTab->SetFirmwareFilename(firmware);
    LoadSettings();

    // Lines logged while loading (the firmware file, for one) are not kept.
    m_updateTab->ClearLists();
    // Texts of the translation that were not taken: their German text is shown instead.
    for (const std::string& name : i18n::RefusedTranslations())
        LogMessageFmt(msg::rsinfotranslationrefused, {name}, false, true, mb::IconWarning);
}

void MainWindow::ShowVersionTexts()
{
    try
    {
        std::string name = version::ProductName;
        std::string ver = version::ProductVersion;
        std::string build = version::FileVersion;
#ifdef _WIN32
        // As the about line of a Windows program should: what the executable's resource says.
        const Win32VersionResource resource(m_env.executablePath);
        // Taken entry by entry: where the resource lacks one, the built-in constant stays for that
        // one alone.
        name = resource.Entry("ProductName").value_or(name);
        ver = resource.Entry("ProductVersion").value_or(ver);
        build = resource.Entry("FileVersion").value_or(build);
#endif
        // The application title is the name, not a display name: the window system appends a
        // display name to every title bar, which would show the product twice.
        QCoreApplication::setApplicationName(Q(name + " " + ver));
        setWindowTitle(Q(name + " " + ver + " (Build " + build + ")"));
        // A port object is created here just to ask for its library version.
        m_infoTab->SetVersionTexts("Version: " + name + " " + ver + " (Build " + build + ", " +
                                       product::BuildDate + ")",
                                   "COM: " + m_env.createPort()->LibraryVersion(),
                                   Format(msg::rsbootloaderversion, {BootloaderSession::SupportedVersion()}));
    }
    catch (...)
    {
    }
    m_infoTab->SetCopyright(product::CopyrightLine);
}

void MainWindow::FillLists(const std::vector<PortRecord>& ports)
{
    EntryList rates;
    ListBaudRates(rates);
    m_advancedTab->FillBaudRates(rates, DefaultBaudRate);
    m_updateTab->FillPorts(PortEntries(ports));
    m_updateTab->WidenPortDropDown(width());
    // Kept beside the drop-down list, which knows ports by number: SelectedUsbDevice and
    // SelectPackageDevice look up a number's USB identity here.
    m_portIdentities = ports;
    m_updateTab->SetPortToolTips(m_portIdentities);
}

void MainWindow::RefreshPorts()
{
    std::vector<PortRecord> identities;
    try
    {
        identities = m_env.ports();
    }
    catch (...)
    {
        // Unlike at start-up, a failed listing changes nothing: the list and the selection stay as
        // they were until the next refresh.
        return;
    }
    // Has to be taken before the refill, since comparing the two lists is what tells which ports
    // are new.
    const std::vector<std::int32_t> listedBefore = m_updateTab->PortNumbers();
    m_portIdentities = std::move(identities);
    m_updateTab->RefillPorts(PortEntries(m_portIdentities));
    m_updateTab->SetPortToolTips(m_portIdentities);
    m_updateTab->WidenPortDropDown(width());
    SelectPackageDevice(listedBefore);
}

void MainWindow::SelectPackageDevice(const std::vector<std::int32_t>& listedBefore)
{
    // Outside package mode a newly plugged device does not touch the user's choice of port.
    if (!m_app->Package().Active)
        return;
    // Collects the ports that were not listed before. With 3 and 4 before and 3, 4 and 7 now, port
    // 7 alone is offered to PackagePort. An empty listedBefore, as LoadSettings passes it, makes
    // every listed port that has a record count as arrived.
    std::vector<PortRecord> arrived;
    for (const std::int32_t number : m_updateTab->PortNumbers())
    {
        if (std::find(listedBefore.begin(), listedBefore.end(), number) != listedBefore.end())
            continue;
        const auto port = std::find_if(m_portIdentities.begin(), m_portIdentities.end(),
                                       [number](const PortRecord& p) { return PortNumber(p) == number; });
        if (port != m_portIdentities.end())
            arrived.push_back(*port);
    }
    // Without a match the present selection stays.
    if (const auto number = m_app->PackagePort(arrived))
        m_updateTab->SelectPort(*number);
}

std::optional<UsbIdentity> MainWindow::SelectedUsbDevice() const
{
    // The result is empty in three cases that callers cannot tell apart: no port is selected, the
    // selected number has no record, or the port is not a USB device.
    const auto number = m_updateTab->SelectedPort();
    if (!number)
        return std::nullopt;
    const auto port = std::find_if(m_portIdentities.begin(), m_portIdentities.end(),
                                   [&](const PortRecord& p) { return PortNumber(p) == *number; });
    return port == m_portIdentities.end() ? std::nullopt : port->usb;
}

void MainWindow::EndAtStart(const std::string& reason)
{
    // Start-up runs while the window is being shown: the box comes without it, and it never
    // reaches the screen, where it would stay undrawn until the program ends.
    setAttribute(Qt::WA_DontShowOnScreen);
    hide();
    const std::string br(LineBreak);
    // Shown as a box and not logged, as nobody will see the log of a window that stays hidden. The
    // box is answered before Terminate is called, so the reason can be read first.
    LogMessage(reason + br + br + i18n::Text(msg::rsexiting), true, false, mb::IconError);
    Terminate();
}

void MainWindow::Terminate()
{
    // Set before the shell is asked to end the program: what still runs until then sees it, so
    // FormClose saves no settings and DroppedFile takes no file.
    m_terminating = true;
    m_env.shell->Terminate();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (IsUpdateRunning())
    {
        // A second request while the first waits for the run's end changes nothing.
        if (m_closingAfterRun || !ConfirmCancel())
        {
            event->ignore();
            return;
        }
        // The run releases the port and writes its log before the window goes.
        m_closingAfterRun = true;
        // The wait can let a further close request through to this method; the flag raised above
        // turns it away, and this first call goes on to close the window.
        m_updateWorker->RequestStop();
        m_updateWorker->WaitUntilDone();
        m_closingAfterRun = false;
    }
    // Reached without a run, or after the wait for it; a refused close returns earlier and saves
    // nothing.
    FormClose();
    event->accept();
}

void MainWindow::FormClose()
{
    // Both tests can keep the settings from being written: a program ended through Terminate, and
    // an application that does not save at close.
    if (!m_terminating && m_app->SavesAtClose())
        SaveSettings();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PageControl->tabBar() || watched == PageControl)
    {
        switch (event->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            // Esc stays free: it asks to cancel the run.
            if (IsUpdateRunning() && static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::lblCopyrightClick()
{
    m_env.shell->OpenUrl(product::WebAddress);
}

// ---------------------------------------------------------------------------------------------
// Settings file and package mode

void MainWindow::LoadSettings()
{
    try
    {
        const SettingsRead read = m_app->ReadSettings(m_updateTab->FirmwareFilename());
        const bool package = read.Values.PackageEnabled;
        m_options->Load(read.Values, package);
        // If the result carries no name, the edit keeps the one it has, for example from the start
        // arguments. Setting a different name loads the file at once through
        // FirmwareFilenameChanged.
        if (read.FirmwareFilename)
        {
            m_updateTab->SetFirmwareFilename(*read.FirmwareFilename);
            // The edit keeps the file's own bytes while it shows them, so a save writes them back.
            if (!package)
                OptionControls::KeepFileBytes(*findChild<QWidget*>("edtFirmwareFilename"),
                                              read.Values.FirmwareFilename);
        }
        if (package)
        {
            // Has to come first: the steps below read m_app->Package(), and SelectPackageDevice
            // returns at once unless the package is active.
            m_app->EnterPackage(read.Values);
            SelectPackageDevice({});
            m_package.Apply(*this, m_app->Package());
            if (m_app->Package().StayOnTop)
                SetStayOnTop(true);
            if (const auto refusal =
                    m_app->PackageStartRefusal(m_updateTab->FirmwareFilename(), read.FirmwareDamaged))
                EndAtStart(*refusal);
        }
        // Called by hand because a check box signals changes only: a loaded value equal to the
        // present one would leave the dependent controls as they were built.
        ckbAdvancedModeChange();
        m_infoTab->ckbEnablePaketModeChange();
        m_advancedTab->ckbFWKeyChange();
        m_updateTab->cmbComPortChange();
        // Follows ckbAdvancedModeChange, since the page number is judged by whether the
        // "Erweitert" tab is shown.
        ApplyStartPage(read.StartPage);
        // Passed over when something above throws, so the application hears of settings that
        // really arrived in the controls.
        m_app->SettingsShown();
    }
    catch (const std::exception& e)
    {
        m_env.dialogs->ShowMessage(i18n::Text(msg::rserrsettingsload) + std::string(LineBreak) + e.what());
    }
}

void MainWindow::ApplyStartPage(int page)
{
    // Page 0 leads to the update tab, and so does any page while "Erweitert" is hidden. With that
    // tab shown, 1 selects it and a higher number leaves the current tab alone.
    if (page == 0 || !TabAdvancedAvailable())
        PageControl->setCurrentWidget(m_updateTab);
    else if (page == 1)
        PageControl->setCurrentWidget(m_advancedTab);
}

// Position of the active tab among the tabs shown in the tab row.
int MainWindow::StartPageOfCurrentTab() const
{
    // Hidden tabs do not count: "Sonstiges", at index 2, gives page 2 while "Erweitert" is shown
    // and page 1 while it is hidden.
    int page = 0;
    for (int i = 0; i < PageControl->currentIndex(); ++i)
        if (PageControl->isTabVisible(i))
            ++page;
    return page;
}

SettingsFile MainWindow::SettingsOfControls() const
{
    SettingsFile values;
    m_options->Save(values);
    values.Page = StartPageOfCurrentTab();
    return values;
}

void MainWindow::SaveSettings()
{
    // A failed save is reported and goes no further, so closing the window still succeeds when the
    // settings file cannot be written.
    try
    {
        m_app->SaveSettings(SettingsOfControls());
    }
    catch (const std::exception& e)
    {
        m_env.dialogs->ShowMessage(i18n::Text(msg::rserrsettingssave) + std::string(LineBreak) + e.what());
    }
}

void MainWindow::btnClearSettingsClick()
{
    // DefButton2 makes No the default, so pressing Enter without reading keeps the settings.
    if (m_env.dialogs->MessageBox(i18n::Text(msg::rsconfirmsettingsclear), "Quarzel",
                                  mb::YesNo | mb::IconQuestion | mb::DefButton2) != mb::IdYes)
        return;
    m_options->Reset();
    m_infoTab->SetPackageForThisDevice(false);
    // Leaves for the first tab before ckbAdvancedModeChange can hide the one on show.
    ApplyStartPage(0);
    ckbAdvancedModeChange();
    m_infoTab->ckbEnablePaketModeChange();
    // Written at once, so the reset does not depend on whether the program saves at close.
    SaveSettings();
}

void MainWindow::btnSavePaketSettingsClick()
{
    const std::string br(LineBreak);
    if (m_env.dialogs->MessageBox(i18n::Text(msg::rsconfirmsettingssave) + br + br +
                                      i18n::Text(msg::rspaketinfosaveabspath),
                                  "Quarzel", mb::YesNo | mb::IconQuestion | mb::DefButton2) != mb::IdYes)
        return;
    // Two sets are in play from here: the settings as the controls show them, and the package's as
    // SavePackage returns them. The end user package gets the latter, but the firmware file is
    // named by the former.
    const SettingsFile controls = SettingsOfControls();
    SettingsFile package;
    try
    {
        package = m_app->SavePackage(controls, SelectedUsbDevice(), m_infoTab->PackageForThisDevice());
    }
    catch (const std::exception& e)
    {
        m_env.dialogs->ShowMessage(i18n::Text(msg::rserrsettingssave) + br + e.what());
        // Leaves before the offer and the question about ending, which both presume a saved
        // configuration.
        return;
    }
    OfferEndUserPackage(package, SettingsValueText(controls.FirmwareFilename));
    // Yes ends the program through Terminate, so FormClose does not write the controls' settings
    // afterwards.
    if (m_env.dialogs->MessageBox(i18n::Text(msg::rspaketconfigsaved) + br + i18n::Text(msg::rspaketready) +
                                      br + br + i18n::Text(msg::rsconfirmexit),
                                  "Quarzel", mb::YesNo | mb::IconInformation) == mb::IdYes)
        Terminate();
}

void MainWindow::OfferEndUserPackage(const SettingsFile& package, const std::string& firmware)
{
    // Without a firmware file there is nothing to ship yet.
    if (!m_env.files->IsFile(firmware))
        return;
    const std::string br(LineBreak);
    const std::string folder = m_app->ProgramFolder();
    // The folder may come with or without its closing slash; one is added where it is missing, so
    // the path has a single separator before the name.
    if (!m_env.files->IsFile(folder + (folder.ends_with('/') ? "" : "/") + WindowsProgramName))
    {
        // The installed program on Linux: the package comes from the Windows folder.
        m_env.dialogs->MessageBox(i18n::Text(msg::rspaketzipfromwindows) + br +
                                      Format(msg::rspaketzipcommand, {m_app->SettingsFilename(), firmware}),
                                  "Quarzel", mb::Ok | mb::IconInformation);
        return;
    }
    // Names are UTF-8 here; QFileInfo splits them alike on every system.
    const QFileInfo firmwareFile(Q(firmware));
    if (m_env.dialogs->MessageBox(
            i18n::Text(msg::rspaketzipoffer) + br + br +
                Format(msg::rspaketzipcontents, {firmwareFile.fileName().toStdString()}),
            "Quarzel", mb::YesNo | mb::IconQuestion) != mb::IdYes)
        return;
    // Proposed beside the firmware, named after it.
    const std::string proposed =
        QDir::toNativeSeparators(firmwareFile.dir().filePath(firmwareFile.completeBaseName() + ".zip"))
            .toStdString();
    // For app.1.hex the proposal is app.1.zip, as completeBaseName drops the last suffix only.
    // Cancelling here gives up the zip file, while the configuration saved before stays.
    const auto output = m_env.fileDialog->SaveAs(i18n::Text(msg::rspaketziptitle),
                                                 i18n::Text(msg::rspaketzipfilter), proposed);
    if (!output)
        return;
    try
    {
        PackageRequest request;
        request.Settings = package;
        request.Firmware = firmware;
        request.ProgramFolder = folder;
        request.Output = *output;
        // The dialog asked before an existing file is replaced.
        request.Replace = true;
        const PackageSummary made = MakePackage(request);
        m_env.dialogs->MessageBox(
            Format(msg::rspaketzipdone, {*output}) + br +
                Format(msg::rspaketzipsummary, {static_cast<std::int64_t>(made.Entries.size()),
                                                static_cast<std::int64_t>(made.Size)}),
            "Quarzel", mb::Ok | mb::IconInformation);
    }
    catch (const std::exception& e)
    {
        m_env.dialogs->ShowMessage(i18n::Text(msg::rspaketziperror) + br + e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Firmware file and options

void MainWindow::LoadFirmware(LoadReport report)
{
    const std::string fileName = m_updateTab->FirmwareFilename();
    if (m_app->FirmwareFileThere(fileName))
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_updateProgress->SetMarquee(true);
        const FirmwareLoad load = m_app->LoadFirmware(fileName, *m_firmware);
        // Failures are told whatever report says, once as a single log line and once as a box with
        // line breaks. LoadReport::Quiet drops nothing but the success line and its status text.
        if (load.Result != FirmwareLoad::Outcome::Loaded)
        {
            const std::string br(LineBreak);
            LogMessage(load.Message + " (" + load.FilePart + ")", false, true, mb::IconWarning);
            LogMessage(i18n::Text(msg::rserrloadfirmware) + br + load.Message + br + br + load.FilePart, true,
                       false, mb::IconError);
        }
        if (m_firmware->Loaded && report == LoadReport::Report)
        {
            LogMessageFmt(msg::rsinfofirmwareloaded, {load.FilePart}, false, true, mb::IconWarning);
            SetStatusText(Format(msg::rsstatusreadyloaded, {load.FilePart}));
        }
        QApplication::restoreOverrideCursor();
        m_updateProgress->SetMarquee(false);
    }
    else
    {
        // The buffer is emptied before the name. Clearing the name can run this method once more
        // through the change signal; that pass finds the name already empty, changes nothing and
        // so ends the chain.
        m_firmware->Clear();
        m_updateTab->SetFirmwareFilename(std::string());
    }
    // Judged by the buffer and not by the name: a file that exists but could not be loaded leaves
    // the start button off.
    m_updateTab->SetStartEnabled(m_firmware->Loaded);
    m_memoryView->ckbShowMemoryChange();
    if (!m_firmware->Loaded)
        SetStatusText(i18n::Text(msg::rsstatusreadynofile));
}

void MainWindow::btnSelectFirmwareFilenameClick()
{
    const std::string current = m_updateTab->FirmwareFilename();
    const std::string preset = current.empty() ? m_app->ProgramFolder() : current;
    const auto chosen = m_env.fileDialog->Execute(
        FormTranslator::Text("OpenFirmwareDialog.Caption", "Quarzel - Firmware-Datei öffnen").toStdString(),
        FormTranslator::Text("OpenFirmwareDialog.Filter", "Firmware-Dateien (*.hex)|*.hex").toStdString(),
        preset);
    // Cancelling leaves the name and the loaded firmware as they are.
    if (chosen)
        ChooseFirmwareFile(*chosen);
}

void MainWindow::ChooseFirmwareFile(const std::string& fileName)
{
    // The same name again does not change the text, so it is loaded here.
    if (fileName == m_updateTab->FirmwareFilename())
        LoadFirmware(LoadReport::Report);
    else
        m_updateTab->SetFirmwareFilename(fileName);
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

std::string MainWindow::DroppedFile(const QMimeData* data) const
{
    // An empty result means refusal. The conditions cover what makes a drop ambiguous (no file or
    // several) and the times when nothing may change: during a run and after Terminate.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || IsUpdateRunning() || m_terminating)
        return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile())
        return {};
    const QFileInfo file(url.toLocalFile());
    // Lower case for the comparison, so APP.HEX is taken like app.hex.
    const QString ext = file.suffix().toLower();
    if (!file.isFile())
        return {};
    // A package keeps its firmware file and its settings.
    if (ext == "hex" && !m_package.Locks().SelectButton && !m_package.Locks().FilenameEdit)
        return QDir::toNativeSeparators(file.absoluteFilePath()).toStdString();
    if (ext == "ini" && m_app->TakesDroppedSettings())
        return QDir::toNativeSeparators(file.absoluteFilePath()).toStdString();
    return {};
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (DroppedFile(event->mimeData()).empty())
    {
        event->ignore();
        return;
    }
    // Set to copy whatever the source proposes: after a drop reported as a move, the source may
    // delete its file.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // Judged again and not remembered from the drag's entry, since the window's state can have
    // changed in between.
    const std::string fileName = DroppedFile(event->mimeData());
    if (fileName.empty())
    {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // DroppedFile lets hex and ini through and nothing else, so the other branch is sure to have a
    // settings file.
    if (QFileInfo(Q(fileName)).suffix().toLower() == "hex")
        ChooseFirmwareFile(fileName);
    else
        DropSettingsFile(fileName);
}

// Loads a dropped settings file as if the program had been started with it, after asking.
void MainWindow::DropSettingsFile(const std::string& fileName)
{
    if (m_env.dialogs->MessageBox(Format(msg::rsconfirmsettingsdrop, {fileName}), "Quarzel",
                                  mb::YesNo | mb::IconQuestion | mb::DefButton2) != mb::IdYes)
        return;
    // The application is switched to the dropped file first, as LoadSettings itself takes no name.
    m_app->UseDroppedSettings(fileName);
    LoadSettings();
}

void MainWindow::ckbAdvancedModeChange()
{
    // The package's HideAdvanced outweighs the check box: with both set, the tab stays hidden.
    const bool visible = m_updateTab->AdvancedModeChecked() && !m_app->Package().HideAdvanced;
    const int index = PageControl->indexOf(m_advancedTab);
    if (PageControl->isTabVisible(index) == visible)
        return;
    // Has to be read before the tab is hidden, because the tab widget then picks another current
    // tab by itself; the code below goes to the update tab instead.
    const bool wasActive = PageControl->currentIndex() == index;
    PageControl->setTabVisible(index, visible);
    if (!visible && wasActive)
        PageControl->setCurrentWidget(m_updateTab);
}

bool MainWindow::TabAdvancedAvailable() const
{
    return PageControl->isTabVisible(PageControl->indexOf(m_advancedTab));
}

// ---------------------------------------------------------------------------------------------
// The start button's side

bool MainWindow::IsUpdateRunning() const
{
    return m_updateWorker->Running();
}

void MainWindow::StartUpdate()
{
    if (IsUpdateRunning())
        return;
    const UpdateOptions options = ReadUpdateOptions();
    // Settled once at the start and kept for the run: Failed uses it to choose the text of its
    // box, depending on whether the information part was hidden.
    m_hintInBox = !m_updateTab->InformationShown();
    // The callback lets the worker have the file read again without a success line. A false result
    // comes before anything was switched to busy, so there is nothing to undo.
    if (!m_updateWorker->Prepare(options, *m_firmware, m_env.createPort, *m_env.clock,
                                 [this] { LoadFirmware(LoadReport::Quiet); }))
        return;
    // Remembered so that LeaveBusy gets the same value as EnterBusy; otherwise the window could be
    // put on top and not taken back.
    m_busyShowMessages = m_updateWorker->Options().ShowMessages();
    // Set here because Escape may ask ConfirmCancel before the first phase is reported, and the
    // phase of the last run must not shape that question.
    m_phase = UpdatePhase::Opening;
    EnterBusy(m_busyShowMessages);
    // No background: this removes the success or failure colour of the run before.
    SetProgressCaption(i18n::Text(msg::rsprogress), std::nullopt);
    for (ProgressBarAdapter* bar : {m_updateProgress.get(), &m_updateTab->ConnectProgress(),
                                    &m_updateTab->WriteProgress(), &m_updateTab->VerifyProgress()})
    {
        bar->SetMax(100);
        bar->SetPosition(0);
    }
    // Comes last, after caption and bars are reset, so that the reset cannot wipe out what the run
    // reports first.
    m_updateWorker->Start({});
}

bool MainWindow::ConfirmCancel()
{
    std::string text = i18n::Text(msg::rsconfirmcancel);
    // The extra paragraph is added while the device is being written or verified; in the other
    // phases the question stands alone.
    if (m_phase == UpdatePhase::Programming || m_phase == UpdatePhase::Verifying)
        text += std::string(LineBreak) + std::string(LineBreak) + i18n::Text(msg::rsinfocancelincomplete);
    const bool yes =
        m_env.dialogs->MessageBox(text, "Quarzel", mb::YesNo | mb::IconWarning | mb::DefButton2) == mb::IdYes;
    // The run may have ended while the question was open.
    return yes && IsUpdateRunning();
}

namespace
{

int IconOf(InfoKind kind)
{
    return kind == InfoKind::Error     ? mb::IconError
           : kind == InfoKind::Warning ? mb::IconWarning
                                       : mb::IconInformation;
}

} // namespace

void MainWindow::PhaseStarted(UpdatePhase phase)
{
    m_phase = phase;
    // Ending is the one phase that changes the display: the four bars return to 0 and LeaveBusy
    // undoes EnterBusy. The caption with the result is left to Finished.
    if (phase != UpdatePhase::Ending)
        return;
    for (ProgressBarAdapter* bar : {&m_updateTab->ConnectProgress(), &m_updateTab->WriteProgress(),
                                    &m_updateTab->VerifyProgress(), m_updateProgress.get()})
        bar->SetPosition(0);
    LeaveBusy(m_busyShowMessages);
}

void MainWindow::Information(const std::string& text, InfoKind kind)
{
    LogMessage(text, false, true, IconOf(kind));
}

void MainWindow::Notice(UpdateNotice notice)
{
    // The running update blinks slower than a request to act.
    ShowFlashNotice(notice != UpdateNotice::Off, UpdateTexts::NoticeText(notice),
                    notice == UpdateNotice::Running ? 1000 : 500);
}

void MainWindow::Progress(UpdatePhase phase, std::int32_t done, std::int32_t total)
{
    ProgressBarAdapter* bar = phase == UpdatePhase::Connecting    ? &m_updateTab->ConnectProgress()
                              : phase == UpdatePhase::Programming ? &m_updateTab->WriteProgress()
                              : phase == UpdatePhase::Verifying   ? &m_updateTab->VerifyProgress()
                                                                  : nullptr;
    // Phases without a bar of their own, such as Opening and Ending, are dropped here.
    if (!bar)
        return;
    // The maximum goes first, because a QProgressBar ignores values outside its range: 150 of 200
    // would be lost while the maximum is still 100.
    bar->SetMax(total);
    bar->SetPosition(done);
}

void MainWindow::OverallProgress(int step, int steps)
{
    m_updateProgress->SetMax(steps);
    m_updateProgress->SetPosition(step);
}

void MainWindow::Note(UpdateNote note, std::int64_t durationMs)
{
    LogMessage(UpdateTexts::NoteBox(note, durationMs), true, false, mb::IconInformation);
}

void MainWindow::Failed(const UpdateFailure& failure)
{
    // An empty text stands for a failure that gets no box.
    const std::string box = UpdateTexts::FailureBox(failure, m_hintInBox);
    if (!box.empty())
        LogMessage(box, true, false, IconOf(UpdateTexts::FailureBoxKind(failure)));
}

bool MainWindow::Ask(UpdateQuestion question, const std::string& text)
{
    // Enter answers Yes for VerifyAnyway alone; the other questions carry DefButton2 and default
    // to No.
    const int flags = question == UpdateQuestion::VerifyAnyway ? mb::YesNo | mb::IconQuestion
                                                               : mb::YesNo | mb::IconWarning | mb::DefButton2;
    return m_env.dialogs->MessageBox(text, "Quarzel", flags) == mb::IdYes;
}

void MainWindow::Finished(const UpdateResult& result)
{
    // Each outcome other than Succeeded shows the failure caption. The colour stays until
    // StartUpdate clears it, so the result can still be read after the controls are free again.
    if (result.Outcome == UpdateOutcome::Succeeded)
        SetProgressCaption(
            Format(msg::rsstatussuccess, {UpdateJob::FileNamePart(m_updateTab->FirmwareFilename())}),
            SuccessColour);
    else
        SetProgressCaption(i18n::Text(msg::rsstatusfailed), FailureColour);
}

UpdateOptions MainWindow::ReadUpdateOptions() const
{
    UpdateOptions in;
    m_options->ReadOptions(in);
    // Package mode is a state of the application and not of a control, so it is added to what
    // OptionControls has read.
    in.PackageModeActive = m_app->Package().Active;
    return in;
}

void MainWindow::EnterBusy(bool showMessages)
{
    m_updateTab->SetBusy(true, m_package.Locks());
    PageControl->setCurrentWidget(m_updateTab);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // LeaveBusy puts this text back, so the two methods must be called in pairs: a second
    // EnterBusy would save the busy text itself and leave one wait cursor too many on Qt's stack.
    m_savedStatusText = StatusPanel->text();
    pgbUpdateProgress->show();
    if (showMessages)
        SetStayOnTop(true);
    SetStatusText(i18n::Text(msg::rsstatusbusy));
}

void MainWindow::LeaveBusy(bool showMessages)
{
    m_updateTab->SetBusy(false, m_package.Locks());
    pgbUpdateProgress->hide();
    QApplication::restoreOverrideCursor();
    StatusPanel->setText(m_savedStatusText);
    // Goes back to the package's own choice and not simply to off, as a package may keep the
    // window on top all the time.
    if (showMessages)
        SetStayOnTop(m_app->Package().StayOnTop);
}

void MainWindow::SetProgressCaption(const std::string& caption, std::optional<std::uint32_t> background)
{
    lblUpdateProgress->setText(Q(caption));
    QPalette p = lblUpdateProgress->palette();
    if (background)
        p.setColor(QPalette::Window, QColor::fromRgb(static_cast<QRgb>(*background)));
    lblUpdateProgress->setPalette(p);
    // Without a background the palette may still hold the colour of an earlier run; switching the
    // filling off keeps it from being painted.
    lblUpdateProgress->setAutoFillBackground(background.has_value());
    lblUpdateProgress->update();
}

QColor MainWindow::ResultColor() const
{
    // A palette has a window colour at all times, so the filling tells whether it is a result's
    // colour. If not, the returned QColor is invalid.
    if (!lblUpdateProgress->autoFillBackground())
        return {};
    return lblUpdateProgress->palette().color(QPalette::Window);
}

bool MainWindow::StaysOnTop() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void MainWindow::SetStayOnTop(bool onTop)
{
    // Leaves early so that an unchanged state does not touch the native window.
    if (StaysOnTop() == onTop)
        return;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    // Before the window is first shown there may be no native window; nothing can flicker then,
    // and the plain call is enough.
    QWindow* native = windowHandle();
    if (!native)
    {
        setWindowFlags(flags);
        return;
    }
    // The widget's own flag change would rebuild the native window (it vanishes and reappears);
    // the native window takes the new flag in place.
    overrideWindowFlags(flags);
    // overrideWindowFlags changes the widget's record alone, which StaysOnTop reads; the native
    // window has to be told separately.
    native->setFlags(flags);
}

// ---------------------------------------------------------------------------------------------
// Notices and logging

void MainWindow::LogMessage(const std::string& text, bool showDialog, bool addToLog, int dialogFlags)
{
    // Logged first, because the box holds this method up until it is answered and the line should
    // be in the log by then.
    if (addToLog)
        m_updateTab->AppendLog(text);
    if (showDialog)
        m_env.dialogs->MessageBox(text, i18n::Text(msg::rsmessagetitle), dialogFlags);
}

void MainWindow::LogMessageFmt(MessageId fmt, std::initializer_list<FormatArg> args, bool showDialog,
                               bool addToLog, int dialogFlags)
{
    LogMessage(Format(fmt, args), showDialog, addToLog, dialogFlags);
}

void MainWindow::AddStatus(const std::string& text)
{
    m_updateTab->AppendStatus(text);
}

void MainWindow::AddStatusFmt(MessageId fmt, std::initializer_list<FormatArg> args)
{
    AddStatus(Format(fmt, args));
}

void MainWindow::ShowFlashNotice(bool visible, const std::string& text, unsigned intervalMs)
{
    m_updateTab->ShowFlashNotice(visible, text, intervalMs);
    // The progress label stands in for the notice while the information part is hidden. In the
    // other cases, a notice switched off included, a look saved earlier is given back.
    if (visible && !m_updateTab->InformationShown())
        ShowNoticeOnProgressLabel(text);
    else
        EndNoticeOnProgressLabel();
    m_noticeAnnouncer->Notice(visible, Q(text));
}

void MainWindow::ShowNoticeOnProgressLabel(const std::string& text)
{
    // Saved for the first of several notices in a row only: saving again would take the red text
    // of the notice before for the original look.
    if (!m_progressLabelBeforeNotice)
        m_progressLabelBeforeNotice =
            ProgressLabelLook{lblUpdateProgress->text(), lblUpdateProgress->palette(),
                              lblUpdateProgress->font(), lblUpdateProgress->autoFillBackground()};
    lblUpdateProgress->setText(Q(text));
    // Starts from the saved palette, not the present one, so that changes do not pile up from
    // notice to notice; the font below does the same.
    QPalette p = m_progressLabelBeforeNotice->Palette;
    p.setColor(QPalette::WindowText, Qt::red);
    lblUpdateProgress->setPalette(p);
    QFont f = m_progressLabelBeforeNotice->Font;
    f.setBold(true);
    lblUpdateProgress->setFont(f);
    lblUpdateProgress->show();
}

void MainWindow::EndNoticeOnProgressLabel()
{
    if (!m_progressLabelBeforeNotice)
        return;
    // Replaces whatever was set on the label since the notice began, so a new caption has to be
    // set after this call to last.
    lblUpdateProgress->setText(m_progressLabelBeforeNotice->Text);
    lblUpdateProgress->setPalette(m_progressLabelBeforeNotice->Palette);
    lblUpdateProgress->setFont(m_progressLabelBeforeNotice->Font);
    lblUpdateProgress->setAutoFillBackground(m_progressLabelBeforeNotice->AutoFill);
    // Blinking may have left the label hidden, and once the saved look is reset, NoticeBlinked no
    // longer shows it.
    lblUpdateProgress->show();
    m_progressLabelBeforeNotice.reset();
}

void MainWindow::tmrFlashNoticeTimer()
{
    m_updateTab->tmrFlashNoticeTimer();
}

std::string MainWindow::StatusText() const
{
    // Gives the whole text, even where the panel shows it shortened, as ElidedLabel shortens while
    // painting.
    return StatusPanel->text().toStdString();
}

void MainWindow::SetStatusText(const std::string& text)
{
    StatusPanel->setText(Q(text));
}

std::string MainWindow::StatusListText() const
{
    return m_updateTab->StatusListText();
}

} // namespace quarzel
