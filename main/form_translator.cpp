/*
 * Walks the window's child widgets and replaces tool tips and captions by the translation found
 * under each object name. Object names are therefore lookup keys, and a control must exist and be
 * named before Apply runs.
 */
#include "main/form_translator.h"

#include "i18n/form_texts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

namespace quarzel
{

QString FormTranslator::Text(const QString& key, const QString& german)
{
    const std::string* text = i18n::FormText(std::string(i18n::FormPrefix) + key.toStdString());
    return text ? QString::fromStdString(*text) : german;
}

void FormTranslator::Apply(QWidget& window)
{
    for (QWidget* widget : window.findChildren<QWidget*>())
    {
        const QString name = widget->objectName();
        if (name.isEmpty())
            continue;
        // Hint and caption are separate entries: a control with a hint alone still gets it, as the
        // caption is tested afterwards.
        if (const std::string* hint =
                i18n::FormText(std::string(i18n::FormPrefix) + name.toStdString() + ".Hint"))
            widget->setToolTip(QString::fromStdString(*hint));
        const std::string* caption =
            i18n::FormText(std::string(i18n::FormPrefix) + name.toStdString() + ".Caption");
        if (!caption)
            continue;
        const QString text = QString::fromStdString(*caption);
        // A plain page matches none of the three casts; its caption reaches the tab through the
        // parent check below.
        if (auto* group = qobject_cast<QGroupBox*>(widget))
            group->setTitle(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->setText(text);
        else if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(text);
        // A tab page's caption belongs to its tab widget (page, stack, tab widget).
        if (QWidget* stack = widget->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                if (const int index = tabs->indexOf(widget); index >= 0)
                    tabs->setTabText(index, text);
    }
}

} // namespace quarzel
