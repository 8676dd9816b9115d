#include "main/info_tab.h"

#include "main/control_factory.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <initializer_list>

namespace quarzel
{

InfoTab::InfoTab(QWidget* parent) : QWidget(parent)
{
    setObjectName("TabInfo");

    auto* gpbAbout = Group(this, "gpbAbout", " Über Quarzel ", 5, 5, 568, 170);
    QWidget* c = Client(gpbAbout);
    // A frameless read-only edit instead of a label, so that the version line can be selected and
    // copied.
    edtVersionInfo = Make<QLineEdit>(c, "edtVersionInfo", 2, 5, 553, 20);
    edtVersionInfo->setFrame(false);
    edtVersionInfo->setReadOnly(true);
    edtVersionInfo->setText("Quarzel");
    lblComVersion = Label(c, "lblComVersion", "COM Bibliothek", 5, 20, 104, 20);
    Label(c, "lblInfo_2", "Kompatibel mit Tolvane von Maltwood", 5, 85, 308, 20);
    lblBootloaderVersion = Label(c, "lblBootloaderVersion", "Version", 5, 100, 48, 20);
    lblCopyright = Label(c, "lblCopyright", "", 5, 125, 140, 17);
    lblCopyright->setCursor(Qt::PointingHandCursor);
    SetPixelFont(lblCopyright, 13);
    lblCopyright->installEventFilter(this);

    auto* gpbSettingsFile = Group(this, "gpbSettingsFile", " Konfigurationsdatei ", 5, 180, 568, 120);
    c = Client(gpbSettingsFile);
    ckbEnablePaketMode = Check(c, "ckbEnablePaketMode", "Programmpaket &erstellen", 5, 5, 191, 24,
                               "Konfigurationsdatei für den Programmpaket-Modus konfigurieren");
    ckbPakMiniGUI = Check(c, "ckbPakMiniGUI", "&Minimale GUI", 10, 35, 114, 24);
    ckbPakOnTop = Check(c, "ckbPakOnTop", "&Fenster immer oben", 10, 55, 156, 24);
    ckbPakHideAdv = Check(c, "ckbPakHideAdv", "\"Erweitert\" &ausblenden", 10, 75, 175, 24,
                          "Erweiterte Optionen deaktivieren (Einstellungen dieses Reiters werden weiterhin "
                          "ausgewertet)");
    ckbPakLockFile =
        Check(c, "ckbPakLockFile", "&Dateiname sperren", 185, 35, 150, 24, "Dateiname schreibgeschützt");
    ckbPakLockPass =
        Check(c, "ckbPakLockPass", "&Passwort sperren", 185, 55, 135, 24, "Passwort schreibgeschützt");
    ckbPakHidePass = Check(c, "ckbPakHidePass", "Pass&wort ausblenden", 185, 75, 162, 24,
                           "Passwort-Feld ausblenden (Achtung: Das Passwort wird im Klartext in der "
                           "Konfigurationsdatei abgelegt!)");
    // Beyond the six switches: whether the package's USB device is this one adapter or any of its kind.
    ckbPakUsbSerial = Check(c, "ckbPakUsbSerial", "&Nur für dieses Gerät", 355, 37, 200, 24,
                            "Das Paket wählt nur das USB-Gerät mit der Seriennummer des gewählten Ports "
                            "(sonst jedes Gerät dieser Bauart)");
    auto* btnClearSettings =
        Button(c, "btnClearSettings", "Alle Einstellungen &zurücksetzen", 355, 5, 200, 25);
    btnSavePaketSettings = Button(c, "btnSavePaketSettings", "Konfiguration &speichern", 355, 69, 200, 25);

    // Connected after the last control is built, since the handlers reach for several boxes.
    // Setting a box in code fires toggled as well when its state changes, so loaded settings run
    // the same rules as a click.
    connect(ckbEnablePaketMode, &QCheckBox::toggled, this, [this] { ckbEnablePaketModeChange(); });
    connect(ckbPakMiniGUI, &QCheckBox::toggled, this, [this] { ckbPakMiniGUIChange(); });
    connect(ckbPakHidePass, &QCheckBox::toggled, this, [this] { ckbPakHidePassChange(); });
    connect(btnClearSettings, &QPushButton::clicked, this, &InfoTab::ClearSettingsClicked);
    connect(btnSavePaketSettings, &QPushButton::clicked, this, &InfoTab::SavePackageSettingsClicked);
}

void InfoTab::SetVersionTexts(const std::string& versionLine, const std::string& comVersion,
                              const std::string& bootloaderVersion)
{
    edtVersionInfo->setText(Q(versionLine));
    lblBootloaderVersion->setText(Q(bootloaderVersion));
    // The label was built 48 pixels wide for its placeholder and no layout resizes it; without
    // adjustSize a longer version text would be cut.
    lblBootloaderVersion->adjustSize();
    lblComVersion->setText(Q(comVersion));
    lblComVersion->adjustSize();
}

void InfoTab::SetCopyright(const std::string& line)
{
    lblCopyright->setText(Q(line));
    lblCopyright->adjustSize();
}

bool InfoTab::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblCopyright && event->type() == QEvent::MouseButtonRelease)
    {
        // Button and position are not looked at, so a right click counts too. Returning true keeps
        // the release from the label itself.
        emit CopyrightClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void InfoTab::ckbEnablePaketModeChange()
{
    // Changes the enabled state and no check marks, so the choices outlast package mode being
    // switched off.
    const bool on = ckbEnablePaketMode->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{ckbPakMiniGUI, ckbPakOnTop, ckbPakHideAdv,
                                                      ckbPakLockFile, ckbPakLockPass, ckbPakHidePass,
                                                      ckbPakUsbSerial, btnSavePaketSettings})
        w->setEnabled(on);
}

bool InfoTab::PackageForThisDevice() const
{
    return ckbPakUsbSerial->isChecked();
}

void InfoTab::SetPackageForThisDevice(bool checked)
{
    ckbPakUsbSerial->setChecked(checked);
}

void InfoTab::ckbPakMiniGUIChange()
{
    // The order is shared with m_remembered: LockPassIndex is 2, the place of ckbPakLockPass here.
    // Moving an entry without the index would make ckbPakHidePassChange use another box's slot.
    const std::array<QCheckBox*, 4> implied{ckbPakHideAdv, ckbPakLockFile, ckbPakLockPass, ckbPakHidePass};
    const bool mini = ckbPakMiniGUI->isChecked();
    if (mini)
        for (std::size_t i = 0; i < implied.size(); ++i)
            m_remembered[i] = implied[i]->isChecked();
    // Checking ckbPakHidePass runs ckbPakHidePassChange in between, which remembers ckbPakLockPass.
    for (std::size_t i = 0; i < implied.size(); ++i)
        implied[i]->setChecked(mini ? true : m_remembered[i]);
    for (QCheckBox* box : implied)
        box->setEnabled(!mini);
}

void InfoTab::ckbPakHidePassChange()
{
    if (ckbPakHidePass->isChecked())
    {
        // Ticked by itself with ckbPakLockPass off, this stores false and shows that box checked
        // and greyed; unticking reads the false back and frees the box.
        m_remembered[LockPassIndex] = ckbPakLockPass->isChecked();
        ckbPakLockPass->setChecked(true);
        ckbPakLockPass->setEnabled(false);
    }
    else
    {
        ckbPakLockPass->setChecked(m_remembered[LockPassIndex]);
        ckbPakLockPass->setEnabled(true);
    }
}

} // namespace quarzel
