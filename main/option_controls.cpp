#include "main/option_controls.h"

#include "main/control_factory.h"
#include "main/file_name_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

namespace quarzel
{
namespace
{

// Checks a radio button, or for false the other button of its pair.
void SetRadio(QRadioButton* radio, bool checked)
{
    if (checked)
    {
        radio->setChecked(true);
        return;
    }
    for (QRadioButton* other : radio->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (other != radio && other->autoExclusive())
        {
            other->setChecked(true);
            return;
        }
}

// An option's value as its control holds it; def is the option's default.
struct ValueOfControl
{
    QWidget* control;
    OptionKind kind;

    bool Flag() const { return static_cast<QAbstractButton*>(control)->isChecked(); }
    std::int32_t Number(std::int32_t def) const
    {
        if (auto* combo = qobject_cast<QComboBox*>(control))
        {
            if (kind == OptionKind::Choice)
                return combo->currentIndex();
            return combo->currentIndex() >= 0 ? combo->currentData().toInt() : -1;
        }
        // An edit emptied while typing counts as the default instead of failing the save.
        bool ok = false;
        const int value = static_cast<QLineEdit*>(control)->text().trimmed().toInt(&ok);
        return ok && value > 0 ? value : def;
    }
    std::string Text() const
    {
        if (auto* combo = qobject_cast<QComboBox*>(control))
            return combo->currentText().toStdString();
        if (auto* file = dynamic_cast<FileNameEdit*>(control))
            return file->FileName().toStdString();
        return static_cast<QLineEdit*>(control)->text().toStdString();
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
    if (auto* file = dynamic_cast<FileNameEdit*>(control))
        file->SetFileName(Q(value));
    else
        SetTextUncut(static_cast<QLineEdit*>(control), Q(value));
}

const SettingsFile& Defaults()
{
    static const SettingsFile defaults;
    return defaults;
}

void ReadInto(bool& field, QWidget*, const ValueOfControl& read)
{
    field = read.Flag();
}

void ReadInto(std::string& field, QWidget*, const ValueOfControl& read)
{
    field = read.Text();
}

// The number attached to the selected drop-down entry; none when nothing is selected.
void ReadInto(std::optional<std::int32_t>& field, QWidget* control, const ValueOfControl&)
{
    auto* combo = static_cast<QComboBox*>(control);
    if (combo->currentIndex() >= 0)
        field = combo->currentData().toInt();
}

bool LoadsIntoControl(OptionUse use, bool package)
{
    return use == OptionUse::Control || (use == OptionUse::NotInPackage && !package);
}

} // namespace

QWidget* OptionControls::ControlOf(const SettingsOption& option) const
{
    if (!*option.Control)
        return nullptr;
    auto* control = m_window.findChild<QWidget*>(option.Control);
    if (!control)
        throw std::logic_error(std::string("no control ") + option.Control);
    return control;
}

void OptionControls::Load(const SettingsFile& values, bool package) const
{
    for (const SettingsOption& option : SettingsOption::All())
        if (LoadsIntoControl(option.Use, package))
            std::visit(
                [&](auto field)
                { SetControl(ControlOf(option), option.Kind, values.*field, Defaults().*field, false); },
                option.Field);
}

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
                if constexpr (std::is_same_v<Value, bool>)
                    values.*field = read.Flag();
                else if constexpr (std::is_same_v<Value, std::int32_t>)
                    values.*field = read.Number(Defaults().*field);
                else
                    values.*field = read.Text();
            },
            option.Field);
    }
}

void OptionControls::Reset() const
{
    for (const SettingsOption& option : SettingsOption::All())
        if (QWidget* control = ControlOf(option))
            std::visit([&](auto field)
                       { SetControl(control, option.Kind, Defaults().*field, Defaults().*field, true); },
                       option.Field);
}

void OptionControls::ReadInput(UpdateControlInput& input) const
{
    for (const SettingsOption& option : SettingsOption::All())
    {
        QWidget* control = ControlOf(option);
        if (!control)
            continue;
        const ValueOfControl read{control, option.Kind};
        std::visit(
            [&](auto field)
            {
                if constexpr (std::is_same_v<decltype(field), std::monostate>)
                    return;
                else
                    ReadInto(input.*field, control, read);
            },
            option.Input);
    }
}

} // namespace quarzel
