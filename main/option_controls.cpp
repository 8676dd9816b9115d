/*
 * Moves option values between the window's controls, the settings file's structure and the options
 * of a run. One table ties each shown option to a control by object name, and a compile-time check
 * holds it against the settings list. Load, Save, Reset and ReadOptions walk that settings list,
 * find the control and let the type of the option's field choose how it is read or written. Text
 * that is not UTF-8 travels with its original bytes, kept as properties on the control, so that
 * saving an untouched value does not alter it.
 */
#include "main/option_controls.h"

#include "main/control_factory.h"
#include "main/file_name_edit.h"
#include "update/settings_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVariant>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace quarzel
{
namespace
{

// Section and key together identify the option, as "Enabled" occurs in two sections. Control must
// equal the widget's object name, since ControlOf searches the window by it.
struct OptionControl
{
    std::string_view Section;
    std::string_view Key;
    const char* Control; // object name
};

// The control that shows each option of QUARZEL_SETTINGS_OPTIONS, in the same order.
constexpr OptionControl OptionControlList[] = {
    {"Quarzel", "ComPort", "cmbComPort"},
    {"Quarzel", "BootloaderPassword", "edtBootloaderPassword"},
    {"Quarzel", "FirmwareFilename", "edtFirmwareFilename"},
    {"Advanced", "BaudRate", "cmbBaudRate"},
    {"Advanced", "FirmwareKeyParseMode", "cmbFWKeyParseMode"},
    {"Advanced", "ShowMemory", "ckbShowMemory"},
    {"Advanced", "HideMessages", "ckbHideMessages"},
    {"Advanced", "Enabled", "ckbAdvancedMode"},
    {"Advanced", "ProgramWrite", "ckbProgramWrite"},
    {"Advanced", "ProgramVerify", "ckbProgramVerify"},
    {"Advanced", "ProgramStart", "ckbProgramStart"},
    {"Advanced", "ReloadFile", "ckbReloadFile"},
    {"Advanced", "DetectOneWire", "ckbDetectOneWire"},
    {"Advanced", "ToggleDTR", "ckbToggleDTR"},
    {"Advanced", "InvertCom", "ckbInvertedCom"},
    {"Advanced", "EnableFirmwareKey", "ckbFWKey"},
    {"Advanced", "FirmwareKeyOnce", "rdbFWKeyOnce"},
    {"Advanced", "SaveLog", "ckbSaveLog"},
    {"Advanced", "FirmwareKey", "edtFWKey"},
    {"Advanced", "ConnectTries", "edtConnectTries"},
    {"PaketMode", "Enabled", "ckbEnablePaketMode"},
    {"PaketMode", "MiniGUI", "ckbPakMiniGUI"},
    {"PaketMode", "ModalGUI", "ckbPakOnTop"},
    {"PaketMode", "HideAdvancedMode", "ckbPakHideAdv"},
    {"PaketMode", "LockFilename", "ckbPakLockFile"},
    {"PaketMode", "LockPassword", "ckbPakLockPass"},
    {"PaketMode", "HidePassword", "ckbPakHidePass"},
};

struct OptionRow
{
    std::string_view Section;
    std::string_view Key;
    OptionUse Use;
};

// Turns each entry of the settings list into a row; # makes text of the section and key, so they
// can be compared with the table above. A new option in the list thus reaches the check below by
// itself.
#define QUARZEL_OPTION_ROW(section, key, kind, field, def, use, ...)                                         \
    OptionRow{#section, #key, OptionUse::use},
constexpr OptionRow OptionRows[] = {QUARZEL_SETTINGS_OPTIONS(QUARZEL_OPTION_ROW)};
#undef QUARZEL_OPTION_ROW

// These two uses have no control, and the check below demands that none is listed for them.
constexpr bool HasControl(OptionUse use)
{
    return use != OptionUse::StartPage && use != OptionUse::PackageDevice;
}

// Every option the window shows has exactly one control here, every control names an option, and
// no control shows two options.
constexpr bool ControlsMatchOptions()
{
    for (std::size_t i = 0; i < std::size(OptionControlList); ++i)
        for (std::size_t j = i + 1; j < std::size(OptionControlList); ++j)
            if (std::string_view(OptionControlList[i].Control) == OptionControlList[j].Control)
                return false;
    // Counts the table rows claimed by an option. A surplus row that names no option gets past the
    // loop but leaves the sum short: 27 matches against 28 rows, for example.
    std::size_t matched = 0;
    for (const OptionRow& row : OptionRows)
    {
        int found = 0;
        for (const OptionControl& control : OptionControlList)
            found += control.Section == row.Section && control.Key == row.Key;
        // A shown option needs exactly one row: 0 means it was forgotten, 2 that it was listed
        // twice.
        if (found != (HasControl(row.Use) ? 1 : 0))
            return false;
        matched += static_cast<std::size_t>(found);
    }
    return matched == std::size(OptionControlList);
}
static_assert(ControlsMatchOptions(), "OptionControlList and QUARZEL_SETTINGS_OPTIONS disagree");

// Checks a radio button, or for false the other button of its pair.
void SetRadio(QRadioButton* radio, bool checked)
{
    if (checked)
    {
        radio->setChecked(true);
        return;
    }
    // Qt ignores setChecked(false) on the checked button of an auto-exclusive group, so the value
    // false is set by checking a sibling. Without such a sibling nothing changes.
    for (QRadioButton* other : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (other != radio && other->autoExclusive())
        {
            other->setChecked(true);
            return;
        }
}

// A text read from a file that is not UTF-8 is shown decoded; its bytes are kept beside it.
constexpr const char* FileBytesProperty = "quarzelFileBytes";
constexpr const char* FileTextProperty = "quarzelFileText";

// The text is taken by the kind of widget; what is neither a combo box nor a FileNameEdit must be
// a QLineEdit, because the last cast is unchecked.
QString ShownText(QWidget* control)
{
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    if (auto* file = dynamic_cast<FileNameEdit*>(control))
        return file->FileName();
    return static_cast<QLineEdit*>(control)->text();
}

// An option's value as its control holds it; def is the option's default.
struct ValueOfControl
{
    QWidget* control;
    OptionKind kind;

    // QAbstractButton is the common base of check boxes and radio buttons, so both are read here.
    bool Flag() const { return static_cast<QAbstractButton*>(control)->isChecked(); }
    std::int32_t Number(std::int32_t def) const
    {
        if (auto* combo = qobject_cast<QComboBox*>(control))
        {
            // A Choice is stored as the position in the list, other numbers as the data of the
            // selected entry. Either way no selection gives -1.
            if (kind == OptionKind::Choice)
                return combo->currentIndex();
            return combo->currentIndex() >= 0 ? combo->currentData().toInt() : -1;
        }
        // An edit emptied while typing counts as the default instead of failing the save.
        bool ok = false;
        const int value = static_cast<QLineEdit*>(control)->text().trimmed().toInt(&ok);
        // " 12 " gives 12, while an empty text, "abc", "0" and "-3" give def.
        return ok && value > 0 ? value : def;
    }
    std::string Text() const { return ShownText(control).toStdString(); }
    // The value as the file holds it: the file's own bytes while the control still shows them.
    std::string Bytes() const
    {
        // The property is invalid when no bytes were kept. Once the user edits the text the
        // comparison fails, and the new text is used instead of the old bytes.
        const QVariant shown = control->property(FileTextProperty);
        if (shown.isValid() && shown.toString() == ShownText(control))
            return control->property(FileBytesProperty).toByteArray().toStdString();
        return Text();
    }
};

// Puts a value into its control. A drop-down list selects the entry carrying the number (or with
// the index), and keeps its selection when there is none; a reset then takes the first entry.
void SetControl(QWidget* control, OptionKind, bool value, bool, bool)
{
    if (auto* radio = qobject_cast<QRadioButton*>(control))
        SetRadio(radio, value);
    else
        static_cast<QCheckBox*>(control)->setChecked(value);
}

void SetControl(QWidget* control, OptionKind kind, std::int32_t value, std::int32_t def, bool reset)
{
    if (auto* combo = qobject_cast<QComboBox*>(control))
    {
        // With three entries a Choice accepts 0 to 2, and 3 becomes -1; findData likewise gives -1
        // for a number that no entry carries.
        const int index = kind == OptionKind::Choice ? (value >= 0 && value < combo->count() ? value : -1)
                                                     : combo->findData(value);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else if (reset)
            combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        return;
    }
    // A count not above 0 is shown as its default.
    SetTextUncut(static_cast<QLineEdit*>(control), QString::number(value > 0 ? value : def));
}

void SetControl(QWidget* control, OptionKind, const std::string& value, const std::string&, bool)
{
    const QString text = Q(SettingsValueText(value));
    if (auto* file = dynamic_cast<FileNameEdit*>(control))
        file->SetFileName(text);
    else
        SetTextUncut(static_cast<QLineEdit*>(control), text);
    // Has to come after the text is set, because it records what the control shows at that moment.
    OptionControls::KeepFileBytes(*control, value);
}

const SettingsFile& Defaults()
{
    static const SettingsFile defaults;
    return defaults;
}

// Load leaves out options of the other uses, such as FirmwareFile and PackageEnabled, and in a
// package also those marked NotInPackage.
bool LoadsIntoControl(OptionUse use, bool package)
{
    return use == OptionUse::Control || (use == OptionUse::NotInPackage && !package);
}

} // namespace

// Gives an empty name for an option without a control, which ControlOf turns into null.
const char* OptionControls::ControlName(const SettingsOption& option)
{
    for (const OptionControl& control : OptionControlList)
        if (control.Section == option.Section && control.Key == option.Key)
            return control.Control;
    return "";
}

// Remembers the file's bytes only where decoding changed them; for plain UTF-8 the shown text is
// enough. Both properties are cleared otherwise, so that bytes of an earlier value cannot come
// back. An empty control keeps none either, and so reads back as empty.
void OptionControls::KeepFileBytes(QWidget& control, const std::string& bytes)
{
    if (SettingsValueText(bytes) == bytes || ShownText(&control).isEmpty())
    {
        control.setProperty(FileBytesProperty, QVariant());
        control.setProperty(FileTextProperty, QVariant());
        return;
    }
    control.setProperty(FileBytesProperty, QByteArray::fromStdString(bytes));
    // Stored as the control reports it rather than as it was set, since Bytes compares with the
    // same ShownText.
    control.setProperty(FileTextProperty, ShownText(&control));
}

// Null means that the option has no control by design. A name that is listed but not found in the
// window is a programming error and throws, so the controls must exist before the first call.
QWidget* OptionControls::ControlOf(const SettingsOption& option) const
{
    const char* name = ControlName(option);
    if (!*name)
        return nullptr;
    auto* control = m_window.findChild<QWidget*>(name);
    if (!control)
        throw std::logic_error(std::string("no control ") + name);
    return control;
}

// Each option's Field holds a pointer to a member of SettingsFile; visiting it picks the
// SetControl overload for bool, number or text. The last argument, false, leaves a drop-down
// list's selection alone when the file's value matches no entry.
void OptionControls::Load(const SettingsFile& values, bool package) const
{
    for (const SettingsOption& option : SettingsOption::All())
        if (LoadsIntoControl(option.Use, package))
            std::visit(
                [&](auto field)
                { SetControl(ControlOf(option), option.Kind, values.*field, Defaults().*field, false); },
                option.Field);
}

// Writes only the fields that have a control, leaving out PackageEnabled. The caller's values for
// the start page, the package device and the package switch stay as they were passed in.
void OptionControls::Save(SettingsFile& values) const
{
    for (const SettingsOption& option : SettingsOption::All())
    {
        QWidget* control = ControlOf(option);
        if (!control || option.Use == OptionUse::PackageEnabled)
            continue;
        const ValueOfControl read{control, option.Kind};
        std::visit(
            [&](auto field)
            {
                using Value = std::remove_reference_t<decltype(values.*field)>;
                // The branches are chosen at compile time, because assigning a text to a bool or
                // number field would not compile.
                if constexpr (std::is_same_v<Value, bool>)
                    values.*field = read.Flag();
                else if constexpr (std::is_same_v<Value, std::int32_t>)
                    values.*field = read.Number(Defaults().*field);
                else
                    values.*field = read.Bytes();
            },
            option.Field);
    }
}

// Covers every option with a control, including those that Load leaves out. The default is passed
// both as value and as fallback, and true makes a drop-down list without a matching entry take its
// first one.
void OptionControls::Reset() const
{
    for (const SettingsOption& option : SettingsOption::All())
        if (QWidget* control = ControlOf(option))
            std::visit([&](auto field)
                       { SetControl(control, option.Kind, Defaults().*field, Defaults().*field, true); },
                       option.Field);
}

// Unlike Save, this also reads the PackageEnabled control. SetOption applies each value to the
// run's options, so controls and settings file go through the same rules.
void OptionControls::ReadOptions(UpdateOptions& options) const
{
    for (const SettingsOption& option : SettingsOption::All())
    {
        QWidget* control = ControlOf(option);
        if (!control)
            continue;
        // The value as a file would hold it, then the file's rule for the run's options.
        const ValueOfControl read{control, option.Kind};
        std::visit(
            [&](auto field)
            {
                using Value = std::remove_cvref_t<decltype(Defaults().*field)>;
                // Defaults() is const, so the const must be removed along with the reference;
                // otherwise the type would be const bool and match neither of the first two
                // branches. Save works on a structure that is not const and needs only the
                // reference removed. A Count goes on as its text, so ConnectTriesFromText decides
                // about odd input here and not Number.
                if constexpr (std::is_same_v<Value, bool>)
                    SetOption(options, option, read.Flag());
                else if constexpr (std::is_same_v<Value, std::int32_t>)
                    SetOption(options, option,
                              option.Kind == OptionKind::Count ? ConnectTriesFromText(read.Text())
                                                               : read.Number(Defaults().*field));
                else
                    // A file name is opened by its text; a password or key is sent as the file's bytes.
                    SetOption(options, option,
                              option.Use == OptionUse::FirmwareFile ? read.Text() : read.Bytes());
            },
            option.Field);
    }
}

} // namespace quarzel
