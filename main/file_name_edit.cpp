#include "main/file_name_edit.h"

#include <QDir>

namespace quarzel
{

FileNameEdit::FileNameEdit(QWidget* parent) : FramedView<QLineEdit>(parent)
{
    setReadOnly(true);
    // The platform's look of a field that cannot be edited: the window's face behind the text,
    // which stays selectable and copyable.
    QPalette p = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, p.color(group, QPalette::Window));
    setPalette(p);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { TextChanged(text); });
}

void FileNameEdit::SetFileName(const QString& name)
{
    if (name == m_fileName)
        return;
    m_fileName = name;
    const QString shown = QDir::toNativeSeparators(name);
    if (text() != shown)
    {
        const QSignalBlocker block(this);
        setText(shown);
    }
    if (m_changed)
        m_changed();
}

void FileNameEdit::TextChanged(const QString& text)
{
    if (text == QDir::toNativeSeparators(m_fileName))
        return;
    m_fileName = text;
    if (m_changed)
        m_changed();
}

} // namespace quarzel
