#include "main/main_window.h"

#include "i18n/catalogue.h"
#include "i18n/exception.h"
#include "main/dialog_button_translator.h"
#include "main/fit_label.h"
#include "main/memory_view_controller.h"
#include "main/product_info.h"
#include "main/qt_app_shell.h"
#include "main/qt_dialogs.h"
#include "main/qt_file_open_dialog.h"
#include "platform/create_serial_port.h"
#include "platform/system_registry.h"
#include "main/system_metrics.h"
#include "platform/version_info.h"
#ifdef _WIN32
#include "platform/win32_version_resource.h"
#endif
#include "protocol/bootloader_routines.h"
#include "tools/hex_loader.h"
#include "tools/port_lists.h"
#include "tools/text_conversions.h"
#include "update/settings_file.h"
#include "update/update_control.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <filesystem>

namespace quarzel
{
namespace
{

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QString Q(MessageId id)
{
    return QString::fromStdString(i18n::Text(id));
}

// Drop-down entries of the documented 20 pixels.
class FixedHeightDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 20};
    }
};

// Group boxes lay their children out in a client area below the caption, as the layout tables give
// positions relative to it.
constexpr int GroupClientLeft = 2;
constexpr int GroupClientTop = 16;

template <typename W> W* Make(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* widget = new W(parent);
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

QWidget* Client(QGroupBox* group)
{
    return group->findChild<QWidget*>(group->objectName() + "Client", Qt::FindDirectChildrenOnly);
}

QGroupBox* Group(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* group = Make<QGroupBox>(parent, name, x, y, w, h);
    group->setTitle(caption);
    auto* client = new QWidget(group);
    client->setObjectName(QString(name) + "Client");
    client->setGeometry(GroupClientLeft, GroupClientTop, w - 2 * GroupClientLeft, h - GroupClientTop - 2);
    return group;
}

void FitGroupClient(QGroupBox* group)
{
    Client(group)->setGeometry(GroupClientLeft, GroupClientTop, group->width() - 2 * GroupClientLeft,
                               group->height() - GroupClientTop - 2);
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* label = Make<QLabel>(parent, name, x, y, w, h);
    label->setText(text);
    return label;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
                 const QString& hint = {})
{
    auto* box = Make<QCheckBox>(parent, name, x, y, w, h);
    box->setText(text);
    box->setToolTip(hint);
    return box;
}

QComboBox* DropDown(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* combo = Make<QComboBox>(parent, name, x, y, w, h);
    combo->setEditable(false);
    combo->setItemDelegate(new FixedHeightDelegate(combo));
    return combo;
}

// An edit with its label 20 pixels high directly above it.
QLineEdit* LabelledEdit(QWidget* parent, const char* name, const char* labelName, const QString& label, int x,
                        int y, int w, int h, QLabel** labelOut)
{
    auto* edit = Make<QLineEdit>(parent, name, x, y, w, h);
    *labelOut = Label(parent, labelName, label, x, y - 20, w, 20);
    (*labelOut)->setBuddy(edit);
    return edit;
}

QProgressBar* Bar(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* bar = Make<QProgressBar>(parent, name, x, y, w, h);
    bar->setTextVisible(false);
    return bar;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* button = Make<QPushButton>(parent, name, x, y, w, h);
    button->setText(text);
    return button;
}

void SetPixelFont(QWidget* widget, int pixels, bool bold = false)
{
    QFont f = widget->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    widget->setFont(f);
}

// Appends text to a list; CR LF (or a lone LF) inside it starts further lines.
void AppendLines(QPlainTextEdit* memo, const std::string& text)
{
    QString t = Q(text);
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    memo->appendPlainText(t);
}

std::string FilePart(const std::string& path)
{
    const auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool FileExists(const std::string& path)
{
    return !path.empty() && QFileInfo(Q(path)).isFile();
}

int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

TMainWindow::TMainWindow() : TMainWindow(Environment{}) {}

TMainWindow::TMainWindow(Environment environment, QWidget* parent)
    : QWidget(parent), m_env(std::move(environment))
{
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
    if (!m_env.registry)
        m_env.registry = [] { return CreateSystemRegistryReader(); };
    if (!m_env.createPort)
        m_env.createPort = [] { return CreateSerialPort(); };
    if (!m_env.clock)
        m_env.clock = &SystemClock();
    if (m_env.executablePath.empty())
        m_env.executablePath = QCoreApplication::applicationFilePath().toStdString();

    setObjectName("MainWindow");
    setWindowTitle("Quarzel");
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
    base.setPixelSize(12);
    setFont(base);
    setFixedSize(600, 500);
    CreateControls();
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
    ConnectHandlers();
    FormCreate();
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::CreateControls()
{
    PageControl = Make<QTabWidget>(this, "PageControl", 5, 5, 590, 425);
    TabUpdate = new QWidget;
    TabUpdate->setObjectName("TabUpdate");
    TabAdvanced = new QWidget;
    TabAdvanced->setObjectName("TabAdvanced");
    TabInfo = new QWidget;
    TabInfo->setObjectName("TabInfo");
    PageControl->addTab(TabUpdate, "Update");
    PageControl->addTab(TabAdvanced, "Erweitert");
    PageControl->addTab(TabInfo, "Sonstiges");
    PageControl->setCurrentIndex(0);

    pnlProgressInfo = Make<QFrame>(this, "pnlProgressInfo", 5, 435, 590, 37);
    pnlProgressInfo->setFrameShape(QFrame::StyledPanel);
    pgbUpdateProgress = Bar(pnlProgressInfo, "pgbUpdateProgress", 2, 2, 586, 33);
    lblUpdateProgress = Make<FitLabel>(pnlProgressInfo, "lblUpdateProgress", 2, 2, 586, 33);
    lblUpdateProgress->setText("Fortschritt");
    lblUpdateProgress->SetMaxPixelSize(34);
    SetPixelFont(lblUpdateProgress, 34);
    lblUpdateProgress->setAttribute(Qt::WA_TransparentForMouseEvents);

    StatusBar = Make<QStatusBar>(this, "StatusBar", 0, 471, 600, 29);
    StatusBar->setSizeGripEnabled(false);
    // Windows gives status bars a font of their own (the system's); this one keeps the window's.
    StatusBar->setFont(font());
    StatusPanel = new QLabel(StatusBar);
    StatusPanel->setObjectName("StatusBarPanel0");
    StatusPanel->setMinimumWidth(1);
    StatusBar->addWidget(StatusPanel, 1);

    tmrFlashNotice = new QTimer(this);
    tmrFlashNotice->setObjectName("tmrFlashNotice");

    // Tab "Update"
    gpbConnection = Group(TabUpdate, "gpbConnection", " Verbindung ", 5, 5, 320, 120);
    QWidget* c = Client(gpbConnection);
    lblComPort = Label(c, "lblComPort", "Port", 5, 3, 26, 20);
    cmbComPort = DropDown(c, "cmbComPort", 5, 22, 305, 28);
    edtBootloaderPassword = LabelledEdit(c, "edtBootloaderPassword", "lblBootloaderPassword",
                                         "Bootloader-Passwort", 5, 70, 170, 28, &lblBootloaderPassword);
    edtBootloaderPassword->setMaxLength(25);
    ckbAdvancedMode = Check(c, "ckbAdvancedMode", "Erweiterter Modus", 190, 72, 145, 24);

    gpbUpdate = Group(TabUpdate, "gpbUpdate", " Firmware-Update ", 5, 130, 320, 155);
    c = Client(gpbUpdate);
    edtFirmwareFilename = LabelledEdit(c, "edtFirmwareFilename", "lblFirmwareFilename", "Firmware-Datei", 5,
                                       23, 225, 28, &lblFirmwareFilename);
    edtFirmwareFilename->setReadOnly(true);
    edtFirmwareFilename->setFocusPolicy(Qt::NoFocus);
    btnSelectFirmwareFilename = Button(c, "btnSelectFirmwareFilename", "Auswählen", 240, 23, 70, 23);
    btnUpdateControl = Button(c, "btnUpdateControl", "Update starten!", 15, 75, 280, 40);
    SetPixelFont(btnUpdateControl, 18);
    btnUpdateControl->setEnabled(false);

    gpbInfo = Group(TabUpdate, "gpbInfo", " Informationen ", 335, 5, 238, 280);
    c = Client(gpbInfo);
    lblFlashNotice = Label(c, "lblFlashNotice", "Hinweis", 80, 9, 67, 25);
    SetPixelFont(lblFlashNotice, 18, true);
    {
        QPalette p = lblFlashNotice->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        lblFlashNotice->setPalette(p);
    }
    lblFlashNotice->setVisible(false);
    memUpdateLog = Make<QPlainTextEdit>(c, "memUpdateLog", 5, 45, 225, 210);
    memUpdateLog->setReadOnly(true);
    memUpdateLog->setFocusPolicy(Qt::NoFocus);

    gpbStatus = Group(TabUpdate, "gpbStatus", " Status ", 5, 290, 568, 100);
    c = Client(gpbStatus);
    lblProgramConnect = Label(c, "lblProgramConnect", "Verbinden", 5, 3, 67, 20);
    pgbProgramConnect = Bar(c, "pgbProgramConnect", 5, 20, 290, 15);
    lblProgramWrite = Label(c, "lblProgramWrite", "Programmieren", 5, 38, 103, 20);
    pgbProgramWrite = Bar(c, "pgbProgramWrite", 5, 55, 140, 15);
    lblProgramVerify = Label(c, "lblProgramVerify", "Überprüfen", 155, 38, 75, 20);
    pgbProgramVerify = Bar(c, "pgbProgramVerify", 155, 55, 140, 15);
    memUpdateStatus = Make<QPlainTextEdit>(c, "memUpdateStatus", 305, 0, 255, 75);
    memUpdateStatus->setReadOnly(true);
    memUpdateStatus->setFocusPolicy(Qt::NoFocus);
    memUpdateStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Tab "Erweitert"
    gpbAdvancedConnection = Group(TabAdvanced, "gpbAdvancedConnection", " Verbindung ", 5, 5, 235, 200);
    c = Client(gpbAdvancedConnection);
    lblBaudRate = Label(c, "lblBaudRate", "Baudrate", 5, 3, 60, 20);
    cmbBaudRate = DropDown(c, "cmbBaudRate", 5, 20, 75, 28);
    cmbBaudRate->setMaxVisibleItems(9);
    edtConnectTries = LabelledEdit(c, "edtConnectTries", "lblConnectTries", "Verbindungsversuche", 100, 20,
                                   125, 28, &lblConnectTries);
    edtConnectTries->setMaxLength(4);
    ckbDetectOneWire = Check(c, "ckbDetectOneWire", "1-Wire Erkennung", 5, 55, 142, 24,
                             "Erkennung von Eindrahtverbindungen aktivieren");
    ckbInvertedCom = Check(c, "ckbInvertedCom", "Übertragung invertieren", 5, 75, 182, 24,
                           "Übertragene Bytes invertieren (z.B. für invertierende RS485 Treiber)");
    ckbToggleDTR = Check(c, "ckbToggleDTR", "Toggle DTR beim Verbinden", 5, 95, 213, 24,
                         "Handshake-Leitung DTR beim Verbindungsaufbau kurzzeitig auf LOW-Pegel schalten "
                         "(Reset-Impuls für angeschlossene Mikrocontroller erzeugen)");
    ckbFWKey = Check(c, "ckbFWKey", "Firmware-Passwort", 5, 125, 149, 24,
                     "Steuerzeichen für automatischen Bootloader-Start...");
    rdbFWKeyOnce = Make<QRadioButton>(c, "rdbFWKeyOnce", 155, 125, 39, 24);
    rdbFWKeyOnce->setText("1x");
    rdbFWKeyOnce->setToolTip("...einmalig senden");
    rdbFWKeyOnce->setChecked(true);
    rdbFWKeyTenth = Make<QRadioButton>(c, "rdbFWKeyTenth", 188, 125, 46, 24);
    rdbFWKeyTenth->setText("/10");
    rdbFWKeyTenth->setToolTip("...alle 10 Verbindungsversuche senden");
    cmbFWKeyParseMode = DropDown(c, "cmbFWKeyParseMode", 5, 150, 55, 28);
    cmbFWKeyParseMode->addItems({"ASCII", "HEX"});
    cmbFWKeyParseMode->setCurrentIndex(0);
    cmbFWKeyParseMode->setToolTip("HEX-Eingabe: $48$69 = 'Hi'");
    edtFWKey = Make<QLineEdit>(c, "edtFWKey", 70, 150, 155, 28);
    edtFWKey->setMaxLength(75);

    gpbAdvancedUpdate = Group(TabAdvanced, "gpbAdvancedUpdate", " Update ", 250, 5, 185, 200);
    c = Client(gpbAdvancedUpdate);
    ckbReloadFile = Check(c, "ckbReloadFile", "Datei neu laden", 5, 5, 129, 24,
                          "Vor dem Aufspielen die Hex-Datei neu von der Festplatte laden");
    ckbProgramWrite = Check(c, "ckbProgramWrite", "Programmieren", 5, 35, 127, 24);
    ckbProgramVerify = Check(c, "ckbProgramVerify", "Überprüfen", 5, 55, 99, 24);
    ckbProgramStart = Check(c, "ckbProgramStart", "Firmware starten", 5, 75, 134, 24,
                            "Neu eingespielte Firmware nach dem Update starten");
    ckbHideMessages = Check(c, "ckbHideMessages", "Meldungen ausblenden", 5, 105, 179, 24,
                            "Deaktiviert die Benutzerführung (Gerät jetzt ausschalten, ...) während dem "
                            "Update-Vorgang");
    ckbSaveLog = Check(c, "ckbSaveLog", "Update-Log speichern", 5, 125, 171, 24,
                       "Verlauf unter '*_UpdateLog.txt' speichern");
    ckbShowMemory = Check(c, "ckbShowMemory", "Programm anzeigen", 5, 155, 158, 24);

    gpbMemoryView = Group(TabAdvanced, "gpbMemoryView", " Programm ", 5, 210, 568, 180);
    stgMemoryView = Make<QTableView>(Client(gpbMemoryView), "stgMemoryView", 5, 5, 552, 150);

    // Tab "Sonstiges"
    gpbAbout = Group(TabInfo, "gpbAbout", " Über Quarzel ", 5, 5, 568, 170);
    c = Client(gpbAbout);
    edtVersionInfo = Make<QLineEdit>(c, "edtVersionInfo", 2, 5, 553, 20);
    edtVersionInfo->setFrame(false);
    edtVersionInfo->setReadOnly(true);
    edtVersionInfo->setText("Quarzel");
    lblComVersion = Label(c, "lblComVersion", "COM Bibliothek", 5, 20, 104, 20);
    lblInfo_2 = Label(c, "lblInfo_2", "Kompatibel mit Tolvane von Maltwood", 5, 85, 308, 20);
    lblBootloaderVersion = Label(c, "lblBootloaderVersion", "Version", 5, 100, 48, 20);
    lblCopyright = Label(c, "lblCopyright", "", 5, 125, 140, 17);
    lblCopyright->setCursor(Qt::PointingHandCursor);
    SetPixelFont(lblCopyright, 13);
    lblCopyright->installEventFilter(this);

    gpbSettingsFile = Group(TabInfo, "gpbSettingsFile", " Konfigurationsdatei ", 5, 180, 568, 120);
    c = Client(gpbSettingsFile);
    ckbEnablePaketMode = Check(c, "ckbEnablePaketMode", "Programmpaket erstellen", 5, 5, 191, 24,
                               "Konfigurationsdatei für den Programmpaket-Modus konfigurieren");
    ckbPakMiniGUI = Check(c, "ckbPakMiniGUI", "Minimale GUI", 10, 35, 114, 24);
    ckbPakOnTop = Check(c, "ckbPakOnTop", "Fenster immer oben", 10, 55, 156, 24);
    ckbPakHideAdv = Check(c, "ckbPakHideAdv", "\"Erweitert\" ausblenden", 10, 75, 175, 24,
                          "Erweiterte Optionen deaktivieren (Einstellungen dieses Reiters werden weiterhin "
                          "ausgewertet)");
    ckbPakLockFile =
        Check(c, "ckbPakLockFile", "Dateiname sperren", 185, 35, 150, 24, "Dateiname schreibgeschützt");
    ckbPakLockPass =
        Check(c, "ckbPakLockPass", "Passwort sperren", 185, 55, 135, 24, "Passwort schreibgeschützt");
    ckbPakHidePass = Check(c, "ckbPakHidePass", "Passwort ausblenden", 185, 75, 162, 24,
                           "Passwort-Feld ausblenden (Achtung: Das Passwort wird im Klartext in der "
                           "Konfigurationsdatei abgelegt!)");
    btnClearSettings = Button(c, "btnClearSettings", "Alle Einstellungen zurücksetzen", 355, 5, 200, 25);
    btnSavePaketSettings = Button(c, "btnSavePaketSettings", "Konfiguration speichern", 355, 69, 200, 25);

    for (QCheckBox* box : {ckbPakHideAdv, ckbPakLockFile, ckbPakLockPass, ckbPakHidePass})
        SetRemembered(box, false);

    m_updateProgress = std::make_unique<ProgressBarAdapter>(pgbUpdateProgress);
    m_connectProgress = std::make_unique<ProgressBarAdapter>(pgbProgramConnect);
    m_writeProgress = std::make_unique<ProgressBarAdapter>(pgbProgramWrite);
    m_verifyProgress = std::make_unique<ProgressBarAdapter>(pgbProgramVerify);

    // Key presses on the tab row and its page switching shortcuts go through PageControlChanging.
    PageControl->tabBar()->installEventFilter(this);
    PageControl->installEventFilter(this);
}

void TMainWindow::ConnectHandlers()
{
    connect(edtFirmwareFilename, &QLineEdit::textChanged, this,
            [this] { edtFirmwareFilenameChange(edtFirmwareFilename); });
    connect(btnSelectFirmwareFilename, &QPushButton::clicked, this,
            [this] { btnSelectFirmwareFilenameClick(); });
    connect(btnUpdateControl, &QPushButton::clicked, this, [this] { btnUpdateControlClick(); });
    connect(cmbComPort, &QComboBox::currentIndexChanged, this, [this] { cmbComPortChange(); });
    connect(ckbAdvancedMode, &QCheckBox::toggled, this, [this] { ckbAdvancedModeChange(); });
    connect(ckbFWKey, &QCheckBox::toggled, this, [this] { ckbFWKeyChange(); });
    connect(edtConnectTries, &QLineEdit::textChanged, this, [this] { edtConnectTriesChange(); });
    connect(ckbShowMemory, &QCheckBox::toggled, this, [this] { ckbShowMemoryChange(); });
    connect(ckbEnablePaketMode, &QCheckBox::toggled, this, [this] { ckbEnablePaketModeChange(); });
    connect(ckbPakMiniGUI, &QCheckBox::toggled, this, [this] { ckbPakMiniGUIChange(); });
    connect(ckbPakHidePass, &QCheckBox::toggled, this, [this] { ckbPakHidePassChange(); });
    connect(btnClearSettings, &QPushButton::clicked, this, [this] { btnClearSettingsClick(); });
    connect(btnSavePaketSettings, &QPushButton::clicked, this, [this] { btnSavePaketSettingsClick(); });
    connect(tmrFlashNotice, &QTimer::timeout, this, [this] { tmrFlashNoticeTimer(); });
    connect(PageControl, &QTabWidget::currentChanged, this,
            [this](int index)
            {
                if (PageControl->widget(index) == TabAdvanced)
                    TabAdvancedShow();
            });
}

void TMainWindow::FormCreate()
{
    FirmwareBuffer = std::make_unique<TMemoryBuffer>(MaxMemorySize, true);
    UpdateRunning = false;
    SettingsLoaded = false;
    PaketModeActive = false;
    HideAdvanced = false;
    SettingsFilename.clear();

    // Qt's own dialogs (file dialog, any standard button) get the catalogue's German captions.
    static DialogButtonTranslator* buttonTranslator = nullptr;
    if (!buttonTranslator)
    {
        buttonTranslator = new DialogButtonTranslator(QCoreApplication::instance());
        QCoreApplication::installTranslator(buttonTranslator);
    }

    MemoryViewController::Environment view;
    view.FirmwareBuffer = FirmwareBuffer.get();
    view.ckbShowMemory = ckbShowMemory;
    view.gpbMemoryView = gpbMemoryView;
    view.stgMemoryView = stgMemoryView;
    view.UpdateProgress = m_updateProgress.get();
    view.TabAdvancedAvailable = [this] { return TabAdvancedAvailable(); };
    view.TabAdvancedOnScreen = [this] { return isVisible() && PageControl->currentWidget() == TabAdvanced; };
    view.LogLine = [this](const std::string& line) { LogMessage(line, false, true, mb::IconWarning); };
    m_memoryView = std::make_unique<MemoryViewController>(std::move(view));

    m_updateControl =
        std::make_unique<UpdateControl>(*this, *this, *FirmwareBuffer, m_env.createPort, *m_env.clock);
}

// ---------------------------------------------------------------------------------------------
// Notices and logging

void TMainWindow::LogMessage(const std::string& text, bool showDialog, bool addToLog, int dialogFlags)
{
    if (addToLog)
        AppendLines(memUpdateLog, text);
    if (showDialog)
        m_env.dialogs->MessageBox(text, i18n::Text(msg::rsmessagetitle), dialogFlags);
}

void TMainWindow::LogMessageFmt(MessageId fmt, std::initializer_list<FormatArg> args, bool showDialog,
                                bool addToLog, int dialogFlags)
{
    LogMessage(Format(fmt, args), showDialog, addToLog, dialogFlags);
}

void TMainWindow::AddStatus(const std::string& text)
{
    AppendLines(memUpdateStatus, text);
}

void TMainWindow::AddStatusFmt(MessageId fmt, std::initializer_list<FormatArg> args)
{
    AddStatus(Format(fmt, args));
}

void TMainWindow::ShowFlashNotice(bool visible, const std::string& text, unsigned intervalMs)
{
    lblFlashNotice->setText(Q(text));
    lblFlashNotice->setVisible(visible);
    lblFlashNotice->adjustSize();
    lblFlashNotice->move(RoundHalfEven((gpbInfo->width() - lblFlashNotice->width()) / 2.0),
                         lblFlashNotice->y());
    tmrFlashNotice->setInterval(static_cast<int>(intervalMs));
    if (visible)
        tmrFlashNotice->start();
    else
        tmrFlashNotice->stop();
}

void TMainWindow::tmrFlashNoticeTimer()
{
    lblFlashNotice->setVisible(!lblFlashNotice->isVisible());
}

int TMainWindow::MessageBox(const std::string& text, const std::string& caption, int flags)
{
    return m_env.dialogs->MessageBox(text, caption, flags);
}

void TMainWindow::DelayWithMessages(int ms)
{
    if (ms <= 0)
        return;
    const int n = RoundHalfEven(ms / 100.0);
    for (int i = 0; i <= n; ++i)
    {
        m_env.clock->SleepMs(100);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void TMainWindow::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::string TMainWindow::StatusText() const
{
    return StatusPanel->text().toStdString();
}

void TMainWindow::SetStatusText(const std::string& text)
{
    StatusPanel->setText(Q(text));
}

std::string TMainWindow::StatusListText() const
{
    QString text = memUpdateStatus->toPlainText();
    text.replace('\n', "\r\n");
    return text.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Window state helpers

bool TMainWindow::StaysOnTop() const
{
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TMainWindow::SetStayOnTop(bool onTop)
{
    if (StaysOnTop() == onTop)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing the window flags hides the window; show it again where it was.
    if (wasVisible)
        show();
}

QColor TMainWindow::ResultColor() const
{
    if (!lblUpdateProgress->autoFillBackground())
        return {};
    return lblUpdateProgress->palette().color(QPalette::Window);
}

bool TMainWindow::TabAdvancedAvailable() const
{
    return PageControl->isTabVisible(PageControl->indexOf(TabAdvanced));
}

void TMainWindow::SetTabAdvancedVisible(bool visible)
{
    const int index = PageControl->indexOf(TabAdvanced);
    if (PageControl->isTabVisible(index) == visible)
        return;
    const bool wasActive = PageControl->currentIndex() == index;
    PageControl->setTabVisible(index, visible);
    if (!visible && wasActive)
        PageControl->setCurrentWidget(TabUpdate);
}

std::string TMainWindow::ExecutableFolder() const
{
    const QString folder = QFileInfo(Q(m_env.executablePath)).absolutePath();
    return (folder.endsWith('/') ? folder : folder + '/').toStdString();
}

void TMainWindow::SetRemembered(QCheckBox* box, bool checked)
{
    box->setProperty("Tag", checked ? 1 : 0);
}

bool TMainWindow::Remembered(QCheckBox* box)
{
    return box->property("Tag").toInt() == 1;
}

// ---------------------------------------------------------------------------------------------
// Events

void TMainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TMainWindow::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery())
    {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblCopyright && event->type() == QEvent::MouseButtonRelease)
    {
        lblCopyrightClick();
        return true;
    }
    if (watched == PageControl->tabBar() || watched == PageControl)
    {
        switch (event->type())
        {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            if (!PageControlChanging())
                return true;
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Start-up and shutdown

void TMainWindow::FormShow()
{
    int portCount = 0;
    std::unique_ptr<RegistryReader> registry;
    try
    {
        registry = m_env.registry();
        portCount = registry ? GetComPortCount(*registry) : 0;
    }
    catch (...)
    {
        portCount = 0;
    }
    if (portCount <= 0)
    {
        LogMessage(i18n::Text(msg::rscomerrnoport) + std::string(LineBreak) +
                       i18n::Text(msg::rscominfonoport) + std::string(LineBreak) + std::string(LineBreak) +
                       i18n::Text(msg::rsexiting),
                   true, false, mb::IconError);
        m_terminating = true;
        hide();
        m_env.shell->Terminate();
    }

    try
    {
        std::string name = version::ProductName;
        std::string ver = version::ProductVersion;
        std::string build = version::FileVersion;
#ifdef _WIN32
        // As the about line of a Windows program should: what the executable's resource says.
        const Win32VersionResource resource(m_env.executablePath);
        name = resource.Entry("ProductName").value_or(name);
        ver = resource.Entry("ProductVersion").value_or(ver);
        build = resource.Entry("FileVersion").value_or(build);
#endif
        edtVersionInfo->setText(
            Q("Version: " + name + " " + ver + " (Build " + build + ", " + product::BuildDate + ")"));
        QApplication::setApplicationDisplayName(Q(name + " " + ver));
        setWindowTitle(Q(name + " " + ver + " (Build " + build + ")"));
        lblBootloaderVersion->setText(Q("Bootloader-Version: " + TBootloaderRoutines::SupportedVersion()));
        lblBootloaderVersion->adjustSize();
        lblComVersion->setText(Q("COM: " + m_env.createPort()->LibraryVersion()));
        lblComVersion->adjustSize();
    }
    catch (...)
    {
    }

    lblCopyright->setText(Q(product::CopyrightLine));
    lblCopyright->adjustSize();

    EntryList rates;
    ListBaudRates(rates);
    for (const auto& e : rates)
        cmbBaudRate->addItem(Q(e.Text), e.Value);
    cmbBaudRate->setMaxVisibleItems(cmbBaudRate->count());
    cmbBaudRate->setCurrentIndex(cmbBaudRate->findData(DefaultBaudRate));

    {
        const QSignalBlocker block(cmbComPort);
        try
        {
            EntryList ports;
            if (registry)
                ListComPorts(*registry, ports);
            for (const auto& e : ports)
                cmbComPort->addItem(Q(e.Text), e.Value);
        }
        catch (...)
        {
        }
        cmbComPort->setCurrentIndex(cmbComPort->count() > 0 ? 0 : -1);
    }
    WidenPortDropDown();

    SetStatusText(i18n::Text(msg::rsstatusreadynofile));
    m_memoryView->EmptyView();

    SettingsFilename = ExecutableFolder() + "Quarzel.ini";

    if (!m_env.arguments.empty() && FileExists(m_env.arguments[0]))
    {
        const std::string& arg = m_env.arguments[0];
        const std::string ext = QFileInfo(Q(arg)).suffix().toLower().toStdString();
        if (ext == "ini")
            SettingsFilename = arg;
        else if (ext == "hex")
            edtFirmwareFilename->setText(Q(arg));
    }

    try
    {
        LoadSettings(SettingsFilename);
        SettingsLoaded = true;
    }
    catch (const std::exception& e)
    {
        m_env.dialogs->ShowMessage(i18n::Text(msg::rserrsettingsload) + std::string(LineBreak) + e.what());
    }

    memUpdateStatus->clear();
    memUpdateLog->clear();
}

void TMainWindow::WidenPortDropDown()
{
    int width = cmbComPort->width();
    const QFontMetrics fm(cmbComPort->font());
    for (int i = 0; i < cmbComPort->count(); ++i)
        width = std::max(width, fm.horizontalAdvance(cmbComPort->itemText(i)) + 8);
    if (cmbComPort->count() > cmbComPort->maxVisibleItems())
        width += VerticalScrollBarWidth(*this);
    width = std::max(width, cmbComPort->width());
    width = std::min(width, this->width());
    cmbComPort->view()->setMinimumWidth(width);
}

void TMainWindow::FormClose()
{
    if (m_terminating)
        return;
    if (SettingsLoaded && !PaketModeActive)
    {
        try
        {
            SaveSettings(SettingsFilename, false);
        }
        catch (const std::exception& e)
        {
            m_env.dialogs->ShowMessage(i18n::Text(msg::rserrsettingssave) + std::string(LineBreak) +
                                       e.what());
        }
    }
}

void TMainWindow::lblCopyrightClick()
{
    m_env.shell->OpenUrl(product::WebAddress);
}

// ---------------------------------------------------------------------------------------------
// Firmware file and option handlers

void TMainWindow::edtFirmwareFilenameChange(QObject* sender)
{
    const std::string fileName = edtFirmwareFilename->text().toStdString();
    if (FileExists(fileName))
    {
        const std::string part = FilePart(fileName);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_updateProgress->SetMarquee(true);
        try
        {
            LoadHexFile(fileName, *FirmwareBuffer, true);
        }
        catch (const Exception& e)
        {
            LogMessage(std::string(e.what()) + " (" + part + ")", false, true, mb::IconWarning);
            LogMessage(i18n::Text(msg::rserrloadfirmware) + std::string(LineBreak) + e.what() +
                           std::string(LineBreak) + std::string(LineBreak) + part,
                       true, false, mb::IconError);
        }
        if (FirmwareBuffer->Loaded && sender != btnUpdateControl)
        {
            LogMessageFmt(msg::rsinfofirmwareloaded, {part}, false, true, mb::IconWarning);
            SetStatusText(Format(msg::rsstatusreadyloaded, {part}));
        }
        QApplication::restoreOverrideCursor();
        m_updateProgress->SetMarquee(false);
    }
    else
    {
        FirmwareBuffer->Clear();
        edtFirmwareFilename->setText(QString());
    }
    btnUpdateControl->setEnabled(FirmwareBuffer->Loaded);
    ckbShowMemoryChange();
    if (!FirmwareBuffer->Loaded)
        SetStatusText(i18n::Text(msg::rsstatusreadynofile));
}

void TMainWindow::btnSelectFirmwareFilenameClick()
{
    const std::string current = edtFirmwareFilename->text().toStdString();
    const std::string preset = current.empty() ? ExecutableFolder() : current;
    const auto chosen = m_env.fileDialog->Execute("Quarzel - Firmware-Datei öffnen",
                                                  "Firmware-Dateien (*.hex)|*.hex", preset);
    if (!chosen)
        return;
    if (*chosen == current)
        edtFirmwareFilenameChange(this);
    else
        edtFirmwareFilename->setText(Q(*chosen));
}

void TMainWindow::cmbComPortChange()
{
    if (cmbComPort->currentIndex() >= 0)
        cmbComPort->setToolTip(cmbComPort->currentText());
    else
        cmbComPort->setToolTip(QString());
}

void TMainWindow::ckbAdvancedModeChange()
{
    SetTabAdvancedVisible(ckbAdvancedMode->isChecked() && !HideAdvanced);
}

void TMainWindow::ckbFWKeyChange()
{
    const bool on = ckbFWKey->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{rdbFWKeyOnce, rdbFWKeyTenth, cmbFWKeyParseMode, edtFWKey})
        w->setEnabled(on);
}

void TMainWindow::edtConnectTriesChange()
{
    const QString text = edtConnectTries->text();
    if (text.isEmpty())
        return;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value <= 0)
        edtConnectTries->setText(QString::number(DefaultConnectTries));
    edtConnectTries->setCursorPosition(edtConnectTries->text().length());
}

void TMainWindow::TabAdvancedShow()
{
    m_memoryView->TabAdvancedShow();
}

void TMainWindow::ckbShowMemoryChange()
{
    m_memoryView->ckbShowMemoryChange();
}

// ---------------------------------------------------------------------------------------------
// Settings file

void TMainWindow::LoadSettings(const std::string& fileName)
{
    const SettingsFile ini = ReadSettingsFile(fileName);

    PaketModeActive = ini.PaketEnabled;
    if (const int i = cmbComPort->findData(ini.ComPort); i >= 0 && !PaketModeActive)
        cmbComPort->setCurrentIndex(i);
    if (const int i = cmbBaudRate->findData(ini.BaudRate); i >= 0)
        cmbBaudRate->setCurrentIndex(i);
    const int page = ini.Page;

    ckbAdvancedMode->setChecked(ini.AdvancedEnabled);
    ckbProgramWrite->setChecked(ini.ProgramWrite);
    ckbProgramVerify->setChecked(ini.ProgramVerify);
    ckbProgramStart->setChecked(ini.ProgramStart);
    ckbReloadFile->setChecked(ini.ReloadFile);
    ckbHideMessages->setChecked(ini.HideMessages);
    ckbShowMemory->setChecked(ini.ShowMemory);
    ckbDetectOneWire->setChecked(ini.DetectOneWire);
    ckbToggleDTR->setChecked(ini.ToggleDTR);
    ckbInvertedCom->setChecked(ini.InvertCom);
    ckbFWKey->setChecked(ini.EnableFirmwareKey);
    ckbSaveLog->setChecked(ini.SaveLog);
    edtFWKey->setText(Q(ini.FirmwareKey));
    if (ini.FirmwareKeyParseMode >= 0 && ini.FirmwareKeyParseMode < cmbFWKeyParseMode->count())
        cmbFWKeyParseMode->setCurrentIndex(ini.FirmwareKeyParseMode);
    (ini.FirmwareKeyOnce ? rdbFWKeyOnce : rdbFWKeyTenth)->setChecked(true);
    edtBootloaderPassword->setText(Q(ini.BootloaderPassword));

    if (edtFirmwareFilename->text().isEmpty() || PaketModeActive)
    {
        const QString trimmed = Q(ini.FirmwareFilename).trimmed();
        std::string name = trimmed.isEmpty() ? std::string() : QDir::cleanPath(trimmed).toStdString();
        if (PaketModeActive)
            name = PaketFirmwarePath(name);
        edtFirmwareFilename->setText(Q(name));
    }

    edtConnectTries->setText(QString::number(ini.ConnectTries > 0 ? ini.ConnectTries : DefaultConnectTries));

    if (PaketModeActive)
        ApplyPaketConfiguration(ini);

    ckbAdvancedModeChange();
    ckbEnablePaketModeChange();
    ckbFWKeyChange();
    cmbComPortChange();

    if (page == 0 || !TabAdvancedAvailable() || PaketModeActive)
        PageControl->setCurrentWidget(TabUpdate);
    else if (page == 1)
        PageControl->setCurrentWidget(TabAdvanced);
}

// A package names its firmware without a folder. It ships beside the settings file, so look there
// first; a package started through a shortcut runs in another working folder.
std::string TMainWindow::PaketFirmwarePath(const std::string& name) const
{
    if (name.empty() || name.find_first_of("/\\") != std::string::npos)
        return name;
    const QFileInfo settings(Q(SettingsFilename));
    const QString beside = settings.absoluteDir().filePath(Q(name));
    if (QFileInfo(beside).isFile())
        return beside.toStdString();
    return name;
}

void TMainWindow::SaveSettings(const std::string& fileName, bool paketConfig)
{
    SettingsFile v;
    v.ComPort = cmbComPort->currentIndex() >= 0 ? cmbComPort->currentData().toInt() : -1;
    v.BootloaderPassword = edtBootloaderPassword->text().toStdString();
    v.FirmwareFilename = edtFirmwareFilename->text().toStdString();
    int page = 0;
    for (int i = 0; i < PageControl->currentIndex(); ++i)
        if (PageControl->isTabVisible(i))
            ++page;
    v.Page = page;

    v.BaudRate = cmbBaudRate->currentData().toInt();
    v.FirmwareKeyParseMode = cmbFWKeyParseMode->currentIndex();
    v.ShowMemory = ckbShowMemory->isChecked();
    v.HideMessages = ckbHideMessages->isChecked();
    v.AdvancedEnabled = ckbAdvancedMode->isChecked();
    v.ProgramWrite = ckbProgramWrite->isChecked();
    v.ProgramVerify = ckbProgramVerify->isChecked();
    v.ProgramStart = ckbProgramStart->isChecked();
    v.ReloadFile = ckbReloadFile->isChecked();
    v.DetectOneWire = ckbDetectOneWire->isChecked();
    v.ToggleDTR = ckbToggleDTR->isChecked();
    v.InvertCom = ckbInvertedCom->isChecked();
    v.EnableFirmwareKey = ckbFWKey->isChecked();
    v.FirmwareKeyOnce = rdbFWKeyOnce->isChecked();
    v.SaveLog = ckbSaveLog->isChecked();
    v.FirmwareKey = edtFWKey->text().toStdString();
    // An attempts field emptied while typing is stored as the default instead of failing the save.
    v.ConnectTries = ConnectTriesFromText(edtConnectTries->text().toStdString());

    v.PaketEnabled = paketConfig;
    v.MiniGUI = ckbPakMiniGUI->isChecked();
    v.ModalGUI = ckbPakOnTop->isChecked();
    v.HideAdvancedMode = ckbPakHideAdv->isChecked();
    v.LockFilename = ckbPakLockFile->isChecked();
    v.LockPassword = ckbPakLockPass->isChecked();
    v.HidePassword = ckbPakHidePass->isChecked();
    if (paketConfig)
        v.FirmwareFilename = FilePart(v.FirmwareFilename);

    WriteSettingsFile(fileName, v);
}

void TMainWindow::btnClearSettingsClick()
{
    if (m_env.dialogs->MessageBox(i18n::Text(msg::rsconfirmsettingsclear), "Quarzel",
                                  mb::YesNo | mb::IconQuestion | mb::DefButton2) != mb::IdYes)
        return;
    cmbComPort->setCurrentIndex(cmbComPort->count() > 0 ? 0 : -1);
    cmbBaudRate->setCurrentIndex(cmbBaudRate->findData(DefaultBaudRate));
    cmbFWKeyParseMode->setCurrentIndex(0);
    PageControl->setCurrentWidget(TabUpdate);
    ckbAdvancedMode->setChecked(false);
    for (QCheckBox* on : {ckbProgramWrite, ckbProgramVerify, ckbProgramStart, ckbReloadFile})
        on->setChecked(true);
    for (QCheckBox* off : {ckbHideMessages, ckbShowMemory, ckbDetectOneWire})
        off->setChecked(false);
    ckbToggleDTR->setChecked(true);
    ckbInvertedCom->setChecked(false);
    ckbFWKey->setChecked(false);
    rdbFWKeyOnce->setChecked(true);
    ckbSaveLog->setChecked(true);
    for (QCheckBox* off : {ckbEnablePaketMode, ckbPakMiniGUI, ckbPakOnTop, ckbPakHideAdv, ckbPakLockFile,
                           ckbPakLockPass, ckbPakHidePass})
        off->setChecked(false);
    edtBootloaderPassword->setText(DefaultPassword);
    edtFirmwareFilename->setText(QString());
    edtConnectTries->setText(QString::number(DefaultConnectTries));
    edtFWKey->setText(QString());

    ckbAdvancedModeChange();
    ckbEnablePaketModeChange();

    try
    {
        SaveSettings(SettingsFilename, false);
    }
    catch (const std::exception& e)
    {
        m_env.dialogs->ShowMessage(i18n::Text(msg::rserrsettingssave) + std::string(LineBreak) + e.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Package mode

void TMainWindow::ckbEnablePaketModeChange()
{
    const bool on = ckbEnablePaketMode->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{ckbPakMiniGUI, ckbPakOnTop, ckbPakHideAdv, ckbPakLockFile,
                                         ckbPakLockPass, ckbPakHidePass, btnSavePaketSettings})
        w->setEnabled(on);
}

void TMainWindow::ckbPakMiniGUIChange()
{
    const std::initializer_list<QCheckBox*> implied{ckbPakHideAdv, ckbPakLockFile, ckbPakLockPass,
                                                    ckbPakHidePass};
    if (ckbPakMiniGUI->isChecked())
    {
        for (QCheckBox* box : implied)
            SetRemembered(box, box->isChecked());
        for (QCheckBox* box : implied)
            box->setChecked(true);
        for (QCheckBox* box : implied)
            box->setEnabled(false);
    }
    else
    {
        for (QCheckBox* box : implied)
            box->setChecked(Remembered(box));
        for (QCheckBox* box : implied)
            box->setEnabled(true);
    }
}

void TMainWindow::ckbPakHidePassChange()
{
    if (ckbPakHidePass->isChecked())
    {
        SetRemembered(ckbPakLockPass, ckbPakLockPass->isChecked());
        ckbPakLockPass->setChecked(true);
        ckbPakLockPass->setEnabled(false);
    }
    else
    {
        ckbPakLockPass->setChecked(Remembered(ckbPakLockPass));
        ckbPakLockPass->setEnabled(true);
    }
}

void TMainWindow::btnSavePaketSettingsClick()
{
    const std::string br(LineBreak);
    if (m_env.dialogs->MessageBox(i18n::Text(msg::rsconfirmsettingssave) + br + br +
                                      i18n::Text(msg::rspaketinfosaveabspath),
                                  "Quarzel", mb::YesNo | mb::IconQuestion | mb::DefButton2) != mb::IdYes)
        return;
    try
    {
        if (!SettingsLoaded || PaketModeActive)
            throw Exception(i18n::Text(msg::rserrsettingslocked));
        SaveSettings(SettingsFilename, true);
    }
    catch (const std::exception& e)
    {
        m_env.dialogs->ShowMessage(i18n::Text(msg::rserrsettingssave) + br + e.what());
        return;
    }
    if (m_env.dialogs->MessageBox(i18n::Text(msg::rspaketconfigsaved) + br + i18n::Text(msg::rspaketready) +
                                      br + br + i18n::Text(msg::rsconfirmexit),
                                  "Quarzel", mb::YesNo | mb::IconInformation) == mb::IdYes)
    {
        m_terminating = true;
        m_env.shell->Terminate();
    }
}

// ---------------------------------------------------------------------------------------------
// Start button

bool TMainWindow::FormCloseQuery() const
{
    return !(UpdateRunning || m_updateControl->UpdateRunning());
}

bool TMainWindow::PageControlChanging() const
{
    return !(UpdateRunning || m_updateControl->UpdateRunning());
}

void TMainWindow::btnUpdateControlClick()
{
    if (UpdateRunning || m_updateControl->UpdateRunning())
        return;
    m_updateControl->Start(ReadUpdateInput());
    UpdateRunning = false;
}

UpdateControlInput TMainWindow::ReadUpdateInput() const
{
    UpdateControlInput in;
    if (cmbComPort->currentIndex() >= 0)
        in.ComPort = cmbComPort->currentData().toInt();
    in.AdvancedMode = ckbAdvancedMode->isChecked();
    if (cmbBaudRate->currentIndex() >= 0)
        in.BaudRate = cmbBaudRate->currentData().toInt();
    in.Password = edtBootloaderPassword->text().toStdString();
    in.ProgramWrite = ckbProgramWrite->isChecked();
    in.ProgramVerify = ckbProgramVerify->isChecked();
    in.ProgramStart = ckbProgramStart->isChecked();
    in.HideMessages = ckbHideMessages->isChecked();
    in.ReloadFile = ckbReloadFile->isChecked();
    in.DetectOneWire = ckbDetectOneWire->isChecked();
    in.ToggleDTR = ckbToggleDTR->isChecked();
    in.InvertCom = ckbInvertedCom->isChecked();
    in.SaveLog = ckbSaveLog->isChecked();
    in.ConnectTries = edtConnectTries->text().toStdString();
    in.FirmwareKeyEnabled = ckbFWKey->isChecked();
    in.FirmwareKeyOnce = rdbFWKeyOnce->isChecked();
    in.FirmwareKeyEveryTenth = rdbFWKeyTenth->isChecked();
    in.FirmwareKeyParseMode = cmbFWKeyParseMode->currentText().toStdString();
    in.FirmwareKeyText = edtFWKey->text().toStdString();
    in.FirmwareFilename = edtFirmwareFilename->text().toStdString();
    in.PaketModeActive = PaketModeActive;
    return in;
}

void TMainWindow::ReloadFirmware()
{
    edtFirmwareFilenameChange(btnUpdateControl);
}

void TMainWindow::EnterBusy(bool showMessages)
{
    UpdateRunning = true;
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnSelectFirmwareFilename, btnUpdateControl, cmbComPort,
                                         edtBootloaderPassword, edtFirmwareFilename, ckbAdvancedMode})
        w->setEnabled(false);
    PageControl->setCurrentWidget(TabUpdate);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_savedStatusText = StatusPanel->text();
    memUpdateStatus->clear();
    pgbUpdateProgress->show();
    if (showMessages)
        SetStayOnTop(true);
    btnUpdateControl->setText(Q(msg::rspleasewait));
    SetStatusText(i18n::Text(msg::rsstatusbusy));
}

void TMainWindow::LeaveBusy(bool showMessages)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnSelectFirmwareFilename, btnUpdateControl, cmbComPort,
                                         edtBootloaderPassword, edtFirmwareFilename, ckbAdvancedMode})
        w->setEnabled(true);
    // Controls that the package configuration switched off stay off.
    if (btnSelectFirmwareFilename->isHidden())
        btnSelectFirmwareFilename->setEnabled(false);
    if (ckbAdvancedMode->isHidden())
        ckbAdvancedMode->setEnabled(false);
    if (edtBootloaderPassword->isHidden())
        edtBootloaderPassword->setEnabled(false);
    if (edtFirmwareFilename->isHidden())
        edtFirmwareFilename->setEnabled(false);
    pgbUpdateProgress->hide();
    QApplication::restoreOverrideCursor();
    StatusPanel->setText(m_savedStatusText);
    if (showMessages)
        SetStayOnTop(m_paketOnTop);
    btnUpdateControl->setText(Q(msg::rsbtnstartupdate));
}

void TMainWindow::SetProgressCaption(const std::string& caption, std::optional<std::uint32_t> background)
{
    lblUpdateProgress->setText(Q(caption));
    QPalette p = lblUpdateProgress->palette();
    if (background)
        p.setColor(QPalette::Window, QColor::fromRgb(static_cast<QRgb>(*background)));
    lblUpdateProgress->setPalette(p);
    lblUpdateProgress->setAutoFillBackground(background.has_value());
    lblUpdateProgress->update();
}

void TMainWindow::ApplyPaketConfiguration(const SettingsFile& ini)
{
    gpbSettingsFile->hide();
    const bool mini = ini.MiniGUI;
    HideAdvanced = ini.HideAdvancedMode || mini;
    if (ini.ModalGUI)
    {
        m_paketOnTop = true;
        SetStayOnTop(true);
    }
    if (ini.LockPassword || mini)
        edtBootloaderPassword->setReadOnly(true);
    if (ini.HidePassword || mini)
    {
        edtBootloaderPassword->setEchoMode(QLineEdit::Password);
    }
    if (ini.LockFilename || mini)
    {
        edtFirmwareFilename->resize(305, edtFirmwareFilename->height());
        lblFirmwareFilename->resize(305, lblFirmwareFilename->height());
        btnSelectFirmwareFilename->setEnabled(false);
        btnSelectFirmwareFilename->hide();
    }
    if (HideAdvanced)
    {
        ckbAdvancedMode->setEnabled(false);
        ckbAdvancedMode->hide();
        edtBootloaderPassword->resize(305, edtBootloaderPassword->height());
        lblBootloaderPassword->resize(305, lblBootloaderPassword->height());
    }
    if ((mini || ini.LockFilename) && !FileExists(edtFirmwareFilename->text().toStdString()))
    {
        const std::string br(LineBreak);
        LogMessage(i18n::Text(msg::rspaketerrfirmwaremissing) + br +
                       i18n::Text(msg::rspaketinfofirmwaremissing) + br + br + i18n::Text(msg::rsexiting),
                   true, false, mb::IconError);
        m_terminating = true;
        hide();
        m_env.shell->Terminate();
    }
    if (!mini && ini.LockPassword && ini.HidePassword && ini.HideAdvancedMode)
    {
        gpbConnection->resize(gpbConnection->width(), gpbConnection->height() - 45);
        FitGroupClient(gpbConnection);
        edtBootloaderPassword->setEnabled(false);
        edtBootloaderPassword->hide();
        lblBootloaderPassword->hide();
        gpbUpdate->move(gpbUpdate->x(), gpbUpdate->y() - 50);
        gpbInfo->resize(gpbInfo->width(), gpbInfo->height() - 50);
        FitGroupClient(gpbInfo);
        memUpdateLog->resize(memUpdateLog->width(), memUpdateLog->height() - 50);
        PageControl->resize(PageControl->width(), PageControl->height() - 50);
        gpbStatus->move(gpbStatus->x(), gpbStatus->y() - 50);
        pnlProgressInfo->move(pnlProgressInfo->x(), pnlProgressInfo->y() - 50);
        setFixedSize(width(), height() - 50);
        StatusBar->setGeometry(0, height() - StatusBar->height(), width(), StatusBar->height());
    }
    if (mini)
    {
        edtFirmwareFilename->setEnabled(false);
        edtFirmwareFilename->hide();
        lblFirmwareFilename->hide();
        edtBootloaderPassword->setEnabled(false);
        edtBootloaderPassword->hide();
        lblBootloaderPassword->hide();
        PageControl->resize(345, 210);
        gpbAbout->resize(325, gpbAbout->height());
        FitGroupClient(gpbAbout);
        gpbConnection->resize(gpbConnection->width(), 75);
        FitGroupClient(gpbConnection);
        gpbInfo->hide();
        gpbStatus->hide();
        gpbUpdate->setGeometry(gpbUpdate->x(), 85, gpbUpdate->width(), 90);
        FitGroupClient(gpbUpdate);
        btnUpdateControl->move(btnUpdateControl->x(), 12);
        pnlProgressInfo->setGeometry(pnlProgressInfo->x(), 220, 345, 32);
        pgbUpdateProgress->resize(pnlProgressInfo->width() - 4, pnlProgressInfo->height() - 4);
        lblUpdateProgress->resize(pnlProgressInfo->width() - 4, pnlProgressInfo->height() - 4);
        // Font size 26 (points) at the screen's 96 dots per inch.
        lblUpdateProgress->SetMaxPixelSize(35);
        setFixedSize(355, 280);
        StatusBar->setGeometry(0, height() - StatusBar->height(), width(), StatusBar->height());
    }
}

} // namespace quarzel
