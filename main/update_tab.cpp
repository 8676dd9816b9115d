/*
 * Builds the tab's controls at fixed positions and translates between them and plain values for
 * the window. Each port entry carries its number as item data, and selection and lookup go by that
 * number, not by text or row. RefillPorts remembers the last chosen port in m_wantedPort, so that
 * one which vanished can be chosen again. User actions leave as signals, while a change of port
 * and the ticks of the notice timer are handled here first.
 */
#include "main/update_tab.h"

#include "i18n/catalogue.h"
#include "main/control_factory.h"
#include "main/file_name_edit.h"
#include "main/framed_view.h"
#include "main/package_mode.h"
#include "main/system_metrics.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace quarzel
{
namespace
{

// Appends text to a list; CR LF (or a lone LF) inside it starts further lines. The newest line is
// brought into view: the list's own scrolling misses the last lines of a line that wraps.
void AppendLines(QPlainTextEdit* memo, const std::string& text)
{
    QString t = Q(text);
    // The pair goes first: were lone CRs replaced before it, each CR LF would become two line
    // breaks and show an empty line between.
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    memo->appendPlainText(t);
    memo->moveCursor(QTextCursor::End);
    memo->ensureCursorVisible();
}

// A list the user reads with the keyboard and a screen reader: in the tab order, with a caret that
// moves through the lines; Tab leaves it.
void ReadOnlyList(QPlainTextEdit* memo)
{
    memo->setReadOnly(true);
    // Must follow setReadOnly, which resets the flags to selection by mouse and would take the
    // keyboard caret away again.
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo->setTabChangesFocus(true);
    memo->setFocusPolicy(Qt::StrongFocus);
}

constexpr int NoticePixelSize = 18;

int RoundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, by default ties to even: 84.5 gives 84 and 85.5
    // gives 86.
    return static_cast<int>(std::nearbyint(value));
}

} // namespace

UpdateTab::UpdateTab(QWidget* parent) : QWidget(parent)
{
    setObjectName("TabUpdate");

    gpbConnection = Group(this, "gpbConnection", " Verbindung ", 5, 5, 320, 120);
    QWidget* c = Client(gpbConnection);
    QLabel* caption = Label(c, "lblComPort", "&Port", 5, 3, 26, 20);
    cmbComPort = DropDown(c, "cmbComPort", 5, 22, 305, 28);
    caption->setBuddy(cmbComPort);
    QLabel* label = nullptr;
    edtBootloaderPassword = LabelledEdit(c, "edtBootloaderPassword", "lblBootloaderPassword",
                                         "&Bootloader-Passwort", 5, 70, 170, 28, &label);
    LimitTyping(edtBootloaderPassword, 25);
    ckbAdvancedMode = Check(c, "ckbAdvancedMode", "&Erweiterter Modus", 190, 72, 145, 24);

    gpbUpdate = Group(this, "gpbUpdate", " Firmware-Update ", 5, 130, 320, 155);
    c = Client(gpbUpdate);
    edtFirmwareFilename = Make<FileNameEdit>(c, "edtFirmwareFilename", 5, 23, 225, 28);
    Label(c, "lblFirmwareFilename", "&Firmware-Datei", 5, 3, 225, 20)->setBuddy(edtFirmwareFilename);
    btnSelectFirmwareFilename = Button(c, "btnSelectFirmwareFilename", "&Auswählen", 240, 23, 70, 23);
    btnUpdateControl = Button(c, "btnUpdateControl", "&Update starten!", 15, 75, 280, 40);
    SetPixelFont(btnUpdateControl, 18);
    // Off until the window calls SetStartEnabled or SetBusy turns it on.
    btnUpdateControl->setEnabled(false);

    gpbInfo = Group(this, "gpbInfo", " &Informationen ", 335, 5, 238, 280);
    c = Client(gpbInfo);
    lblFlashNotice = Label(c, "lblFlashNotice", "Hinweis", 80, 9, 67, 25);
    SetPixelFont(lblFlashNotice, NoticePixelSize, true);
    {
        QPalette p = lblFlashNotice->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        lblFlashNotice->setPalette(p);
    }
    lblFlashNotice->setVisible(false);
    memUpdateLog = Make<FramedView<QPlainTextEdit>>(c, "memUpdateLog", 5, 45, 225, 210);
    ReadOnlyList(memUpdateLog);

    auto* gpbStatus = Group(this, "gpbStatus", " &Status ", 5, 290, 568, 100);
    c = Client(gpbStatus);
    auto* lblProgramConnect = Label(c, "lblProgramConnect", "Verbinden", 5, 3, 67, 20);
    auto* pgbProgramConnect = Bar(c, "pgbProgramConnect", 5, 20, 290, 15);
    lblProgramConnect->setBuddy(pgbProgramConnect);
    auto* lblProgramWrite = Label(c, "lblProgramWrite", "Programmieren", 5, 38, 103, 20);
    auto* pgbProgramWrite = Bar(c, "pgbProgramWrite", 5, 55, 140, 15);
    lblProgramWrite->setBuddy(pgbProgramWrite);
    auto* lblProgramVerify = Label(c, "lblProgramVerify", "Überprüfen", 155, 38, 75, 20);
    auto* pgbProgramVerify = Bar(c, "pgbProgramVerify", 155, 55, 140, 15);
    lblProgramVerify->setBuddy(pgbProgramVerify);
    memUpdateStatus = Make<FramedView<QPlainTextEdit>>(c, "memUpdateStatus", 305, 0, 255, 75);
    ReadOnlyList(memUpdateStatus);
    memUpdateStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    tmrFlashNotice = new QTimer(this);
    tmrFlashNotice->setObjectName("tmrFlashNotice");

    m_connectProgress = std::make_unique<ProgressBarAdapter>(pgbProgramConnect);
    m_writeProgress = std::make_unique<ProgressBarAdapter>(pgbProgramWrite);
    m_verifyProgress = std::make_unique<ProgressBarAdapter>(pgbProgramVerify);

    // Connected after the controls are filled with their first values, so that building the tab
    // sets off none of these handlers.
    edtFirmwareFilename->OnFileNameChanged([this] { emit FirmwareFilenameChanged(); });
    connect(btnSelectFirmwareFilename, &QPushButton::clicked, this, &UpdateTab::SelectFirmwareClicked);
    connect(btnUpdateControl, &QPushButton::clicked, this, &UpdateTab::StartClicked);
    connect(ckbAdvancedMode, &QCheckBox::toggled, this, &UpdateTab::AdvancedModeToggled);
    connect(cmbComPort, &QComboBox::currentIndexChanged, this, [this] { cmbComPortChange(); });
    connect(tmrFlashNotice, &QTimer::timeout, this, [this] { tmrFlashNoticeTimer(); });
}

UpdateTab::~UpdateTab() = default;

void UpdateTab::FillPorts(const EntryList& ports)
{
    // Adding the first entry to an empty box selects it and would emit a change. Blocked, the
    // filling stays silent and cmbComPortChange does not run. Entries are added to those already
    // there; RefillPorts is the one that clears.
    const QSignalBlocker block(cmbComPort);
    for (const auto& e : ports)
        cmbComPort->addItem(Q(e.Text), e.Value);
    cmbComPort->setCurrentIndex(cmbComPort->count() > 0 ? 0 : -1);
}

void UpdateTab::RefillPorts(const EntryList& ports)
{
    // Stored only while something is selected, so a missing port is not forgotten. With port 5
    // chosen, a refill without it keeps 5 here and selects nothing; later refills leave the 5
    // alone until one lists it again. A port the user picks meanwhile takes its place.
    if (cmbComPort->currentIndex() >= 0)
        m_wantedPort = cmbComPort->currentData().toInt();
    {
        // Clearing and adding move the selection about. The blocker's scope ends before the single
        // call of cmbComPortChange below, which brings the tool tip up to date once the final
        // selection stands.
        const QSignalBlocker block(cmbComPort);
        cmbComPort->clear();
        for (const auto& e : ports)
            cmbComPort->addItem(Q(e.Text), e.Value);
        // findData gives -1 for a number that is not listed, which leaves nothing selected instead
        // of the first entry that addItem chose.
        cmbComPort->setCurrentIndex(m_wantedPort ? cmbComPort->findData(*m_wantedPort) : -1);
    }
    cmbComPortChange();
}

void UpdateTab::SetPortToolTips(const std::vector<PortRecord>& ports)
{
    // Every entry is written, those without a USB device with an empty value, so that an old hint
    // does not stay behind. The hints live in the items and go with them when RefillPorts clears
    // the box, so they have to be set again afterwards.
    for (int i = 0; i < cmbComPort->count(); ++i)
    {
        const int number = cmbComPort->itemData(i).toInt();
        const auto port =
            std::find_if(ports.begin(), ports.end(),
                         [number](const PortRecord& p) { return PortNumber(p) == number && p.usb; });
        cmbComPort->setItemData(
            i, port == ports.end() ? QVariant() : QVariant(Q(IdentityDescription(*port->usb))),
            Qt::ToolTipRole);
    }
}

void UpdateTab::WidenPortDropDown(int maxWidth)
{
    int width = cmbComPort->width();
    const QFontMetrics fm(cmbComPort->font());
    for (int i = 0; i < cmbComPort->count(); ++i)
        width = std::max(width, fm.horizontalAdvance(cmbComPort->itemText(i)) + 8);
    // Past maxVisibleItems the list scrolls, and its scroll bar would cover the end of the longest
    // text.
    if (cmbComPort->count() > cmbComPort->maxVisibleItems())
        width += VerticalScrollBarWidth(*this);
    width = std::max(width, cmbComPort->width());
    // The limit comes last and so wins even over the width of the box: a box 305 wide with a text
    // of 400 gives 408, with a scroll bar of 17 it is 425, and a limit of 420 makes it 420.
    width = std::min(width, maxWidth);
    cmbComPort->view()->setMinimumWidth(width);
}

void UpdateTab::cmbComPortChange()
{
    cmbComPort->setToolTip(cmbComPort->currentIndex() >= 0 ? cmbComPort->currentText() : QString());
}

std::vector<std::int32_t> UpdateTab::PortNumbers() const
{
    std::vector<std::int32_t> numbers;
    for (int i = 0; i < cmbComPort->count(); ++i)
        numbers.push_back(cmbComPort->itemData(i).toInt());
    return numbers;
}

std::optional<std::int32_t> UpdateTab::SelectedPort() const
{
    if (cmbComPort->currentIndex() < 0)
        return std::nullopt;
    return cmbComPort->currentData().toInt();
}

void UpdateTab::SelectPort(std::int32_t number)
{
    // A number that is not listed leaves the selection as it was.
    const int index = cmbComPort->findData(number);
    if (index >= 0)
        cmbComPort->setCurrentIndex(index);
}

bool UpdateTab::AdvancedModeChecked() const
{
    return ckbAdvancedMode->isChecked();
}

std::string UpdateTab::FirmwareFilename() const
{
    return edtFirmwareFilename->FileName().toStdString();
}

void UpdateTab::SetFirmwareFilename(const std::string& name)
{
    edtFirmwareFilename->SetFileName(Q(name));
}

void UpdateTab::SetStartEnabled(bool enabled)
{
    btnUpdateControl->setEnabled(enabled);
}

void UpdateTab::SetBusy(bool busy, const PackageLocks& locks)
{
    // The start button and the port box have no package lock, so they come back whenever the run
    // ends. The other four need both: no run and no lock. Setting busy to false also enables the
    // start button whatever SetStartEnabled said before.
    btnUpdateControl->setEnabled(!busy);
    cmbComPort->setEnabled(!busy);
    btnSelectFirmwareFilename->setEnabled(!busy && !locks.SelectButton);
    ckbAdvancedMode->setEnabled(!busy && !locks.AdvancedMode);
    edtBootloaderPassword->setEnabled(!busy && !locks.PasswordEdit);
    edtFirmwareFilename->setEnabled(!busy && !locks.FilenameEdit);
    btnUpdateControl->setText(Q(busy ? msg::rspleasewait : msg::rsbtnstartupdate));
    // Cleared when a run begins, not when it ends, so the lines of the last run stay readable.
    if (busy)
        memUpdateStatus->clear();
}

void UpdateTab::AppendLog(const std::string& text)
{
    AppendLines(memUpdateLog, text);
}

void UpdateTab::AppendStatus(const std::string& text)
{
    AppendLines(memUpdateStatus, text);
}

void UpdateTab::ClearStatus()
{
    memUpdateStatus->clear();
}

void UpdateTab::ClearLists()
{
    memUpdateStatus->clear();
    memUpdateLog->clear();
}

std::string UpdateTab::StatusListText() const
{
    QString text = memUpdateStatus->toPlainText();
    // The list's text uses a lone LF between lines, so this doubles no CR. The last line gets no
    // line end: two lines a and b give a, CR LF, b.
    text.replace('\n', "\r\n");
    return text.toStdString();
}

void UpdateTab::ShowFlashNotice(bool visible, const std::string& text, unsigned intervalMs)
{
    lblFlashNotice->setText(Q(text));
    lblFlashNotice->setVisible(visible);
    // A translation longer than the group is wide is drawn smaller rather than cut.
    const int room = Client(gpbInfo)->width() - 4;
    // Starts from the full size each time, so a short text after a long one grows back. The sizes
    // tried run from 18 down to 9; a text still too wide at 9 stays at 9. With 226 pixels of room,
    // a text 240 wide at 18 and 225 at 17 ends at 17.
    for (int px = NoticePixelSize; px > 8; --px)
    {
        SetPixelFont(lblFlashNotice, px, true);
        // The width compared below is the label's own, so it has to be fitted to the new font
        // first.
        lblFlashNotice->adjustSize();
        if (lblFlashNotice->width() <= room)
            break;
    }
    // Centred anew for each text, as its width has just changed; the height in the group is kept.
    lblFlashNotice->move(RoundHalfEven((gpbInfo->width() - lblFlashNotice->width()) / 2.0),
                         lblFlashNotice->y());
    tmrFlashNotice->setInterval(static_cast<int>(intervalMs));
    // Starting a timer that already runs restarts it, so a new notice stays for a whole interval
    // before it first blinks off.
    if (visible)
        tmrFlashNotice->start();
    else
        tmrFlashNotice->stop();
}

void UpdateTab::tmrFlashNoticeTimer()
{
    // Its own state, not whether it is on screen: the minimal window hides the group around it.
    lblFlashNotice->setVisible(lblFlashNotice->isHidden());
    // Sent after the switch, so it carries the new state.
    emit NoticeBlinked(!lblFlashNotice->isHidden());
}

bool UpdateTab::InformationShown() const
{
    // Asks about the group's own state: it still counts as shown while another tab lies in front,
    // where isVisible would say no.
    return !gpbInfo->isHidden();
}

} // namespace quarzel
