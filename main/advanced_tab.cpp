/*
 * Builds the page of advanced options at fixed pixel positions: connection and update groups side
 * by side, the memory view below them. The constructor creates the controls and then connects
 * them; handlers here keep the key controls and the attempts field consistent. The memory view is
 * only laid out here: its controls are lent out through AttachMemoryView, and a change of its
 * check box is passed on as ShowMemoryToggled.
 */
#include "main/advanced_tab.h"

#include "main/control_factory.h"
#include "main/framed_view.h"
#include "protocol/protocol_constants.h"
#include "update/settings_option_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

#include <initializer_list>

namespace quarzel
{

AdvancedTab::AdvancedTab(QWidget* parent) : QWidget(parent)
{
    setObjectName("TabAdvanced");

    auto* gpbAdvancedConnection = Group(this, "gpbAdvancedConnection", " Verbindung ", 5, 5, 235, 200);
    QWidget* c = Client(gpbAdvancedConnection);
    QLabel* caption = Label(c, "lblBaudRate", "&Baudrate", 5, 3, 60, 20);
    cmbBaudRate = DropDown(c, "cmbBaudRate", 5, 20, 75, 28);
    // As the label's buddy, the list gets the focus when the label's mnemonic is pressed.
    caption->setBuddy(cmbBaudRate);
    // Holds until FillBaudRates sets it to the real number of entries.
    cmbBaudRate->setMaxVisibleItems(9);
    // LabelledEdit writes through its last parameter without testing it, so it needs a variable
    // even though the label is not used further here.
    QLabel* label = nullptr;
    edtConnectTries = LabelledEdit(c, "edtConnectTries", "lblConnectTries", "&Verbindungsversuche", 100, 20,
                                   125, 28, &label);
    LimitTyping(edtConnectTries, 4);
    Check(c, "ckbDetectOneWire", "1-&Wire Erkennung", 5, 55, 142, 24,
          "Erkennung von Eindrahtverbindungen aktivieren");
    Check(c, "ckbInvertedCom", "Übertragung &invertieren", 5, 75, 182, 24,
          "Übertragene Bytes invertieren (z.B. für invertierende RS485 Treiber)");
    Check(c, "ckbToggleDTR", "Toggle &DTR beim Verbinden", 5, 95, 213, 24,
          "Handshake-Leitung DTR beim Verbindungsaufbau kurzzeitig auf LOW-Pegel schalten "
          "(Reset-Impuls für angeschlossene Mikrocontroller erzeugen)");
    ckbFWKey = Check(c, "ckbFWKey", "&Firmware-Passwort", 5, 125, 149, 24,
                     "Steuerzeichen für automatischen Bootloader-Start...");
    rdbFWKeyOnce = Make<QRadioButton>(c, "rdbFWKeyOnce", 155, 125, 39, 24);
    rdbFWKeyOnce->setText("1x");
    rdbFWKeyOnce->setToolTip("...einmalig senden");
    // Both radio buttons have the same parent, so Qt keeps them exclusive: checking one clears the
    // other.
    rdbFWKeyOnce->setChecked(true);
    rdbFWKeyTenth = Make<QRadioButton>(c, "rdbFWKeyTenth", 188, 125, 46, 24);
    rdbFWKeyTenth->setText("/10");
    rdbFWKeyTenth->setToolTip("...alle 10 Verbindungsversuche senden");
    cmbFWKeyParseMode = DropDown(c, "cmbFWKeyParseMode", 5, 150, 55, 28);
    // The entries keep the order of FirmwareKeyParseModes, so an index in the list is also an
    // index there.
    for (const char* mode : FirmwareKeyParseModes)
        cmbFWKeyParseMode->addItem(mode);
    cmbFWKeyParseMode->setCurrentIndex(0);
    cmbFWKeyParseMode->setToolTip("HEX-Eingabe: $48$69 = 'Hi'");
    edtFWKey = Make<FramedView<QLineEdit>>(c, "edtFWKey", 70, 150, 155, 28);
    LimitTyping(edtFWKey, 75);

    auto* gpbAdvancedUpdate = Group(this, "gpbAdvancedUpdate", " Update ", 250, 5, 185, 200);
    c = Client(gpbAdvancedUpdate);
    Check(c, "ckbReloadFile", "Datei neu &laden", 5, 5, 129, 24,
          "Vor dem Aufspielen die Hex-Datei neu von der Festplatte laden");
    Check(c, "ckbProgramWrite", "&Programmieren", 5, 35, 127, 24);
    Check(c, "ckbProgramVerify", "Übe&rprüfen", 5, 55, 99, 24);
    Check(c, "ckbProgramStart", "Firmware &starten", 5, 75, 134, 24,
          "Neu eingespielte Firmware nach dem Update starten");
    Check(c, "ckbHideMessages", "&Meldungen ausblenden", 5, 105, 179, 24,
          "Deaktiviert die Benutzerführung (Gerät jetzt ausschalten, ...) während dem Update-Vorgang");
    Check(c, "ckbSaveLog", "&Update-Log speichern", 5, 125, 171, 24,
          "Verlauf unter '*_UpdateLog.txt' speichern");
    ckbShowMemory = Check(c, "ckbShowMemory", "Programm &anzeigen", 5, 155, 158, 24);

    gpbMemoryView = Group(this, "gpbMemoryView", " Programm ", 5, 210, 568, 180);
    stgMemoryView = Make<FramedView<QTableView>>(Client(gpbMemoryView), "stgMemoryView", 5, 5, 552, 150);

    connect(ckbFWKey, &QCheckBox::toggled, this, [this] { ckbFWKeyChange(); });
    connect(edtConnectTries, &QLineEdit::textChanged, this, [this] { edtConnectTriesChange(); });
    connect(ckbShowMemory, &QCheckBox::toggled, this, &AdvancedTab::ShowMemoryToggled);
}

// The number is stored as the entry's data, so the selection is found by value and not by the text
// shown. A rate that is not in the list gives index -1, which leaves nothing selected. Entries are
// added behind those already there, so the list should be empty before the call.
void AdvancedTab::FillBaudRates(const EntryList& rates, int selected)
{
    for (const auto& e : rates)
        cmbBaudRate->addItem(Q(e.Text), e.Value);
    // Lets the list drop down in full, without scrolling.
    cmbBaudRate->setMaxVisibleItems(cmbBaudRate->count());
    cmbBaudRate->setCurrentIndex(cmbBaudRate->findData(selected));
}

// Lends the pointers only: the widgets still belong to their Qt parents, so the view must not use
// them after the tab is destroyed.
void AdvancedTab::AttachMemoryView(MemoryViewController::Environment& view) const
{
    view.ckbShowMemory = ckbShowMemory;
    view.gpbMemoryView = gpbMemoryView;
    view.stgMemoryView = stgMemoryView;
}

// Setting a check box to the state it already has emits no toggled signal, so code that needs the
// key controls to match in that case has to call this itself.
void AdvancedTab::ckbFWKeyChange()
{
    const bool on = ckbFWKey->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{rdbFWKeyOnce, rdbFWKeyTenth, cmbFWKeyParseMode, edtFWKey})
        w->setEnabled(on);
}

void AdvancedTab::edtConnectTriesChange()
{
    const QString text = edtConnectTries->text();
    // An empty field is left alone, so that the user can clear it before typing a new number.
    if (text.isEmpty())
        return;
    bool ok = false;
    const int value = text.toInt(&ok);
    // "0", "-5" and "1a" are all replaced by the default. setText emits textChanged, so this
    // method is entered again with the new text; DefaultConnectTries must therefore be positive to
    // pass this check.
    if (!ok || value <= 0)
        edtConnectTries->setText(QString::number(DefaultConnectTries));
    // Runs after accepted input too, so typing in the middle of the number also moves the cursor
    // to its end.
    edtConnectTries->setCursorPosition(edtConnectTries->text().length());
}

} // namespace quarzel
