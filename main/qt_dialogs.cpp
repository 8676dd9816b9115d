/*
 * Translates message box flags into a QMessageBox and its answer back into an id. The flags are
 * read as separate hex digits: the lowest for the buttons, the next for the icon, the third for
 * the default button. Any button choice other than yes/no ends up as a single OK button.
 */
#include "main/qt_dialogs.h"

#include "i18n/catalogue.h"
#include "main/message_box_flags.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

namespace quarzel
{
namespace
{

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QMessageBox::Icon IconOf(int flags)
{
    switch (flags & 0xF0)
    {
    case mb::IconError:
        return QMessageBox::Critical;
    case mb::IconQuestion:
        return QMessageBox::Question;
    case mb::IconWarning:
        return QMessageBox::Warning;
    case mb::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int QtDialogs::MessageBox(const std::string& text, const std::string& caption, int flags)
{
    QMessageBox box(IconOf(flags), Q(caption), Q(text), QMessageBox::NoButton, m_parent);
    const bool yesNo = (flags & 0x0F) == mb::YesNo;
    if (yesNo)
    {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // button() finds only buttons already added, so the captions have to follow
        // setStandardButtons.
        box.button(QMessageBox::Yes)->setText(Q(i18n::Text(msg::rsdialogyes)));
        box.button(QMessageBox::No)->setText(Q(i18n::Text(msg::rsdialogno)));
        box.setDefaultButton((flags & 0xF00) == mb::DefButton2 ? QMessageBox::No : QMessageBox::Yes);
        // Escape or closing the box counts as No, so the caller gets IdNo.
        box.setEscapeButton(QMessageBox::No);
    }
    else
    {
        box.setStandardButtons(QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText(Q(i18n::Text(msg::rsdialogok)));
        box.setDefaultButton(QMessageBox::Ok);
    }
    const int answer = box.exec();
    // With a single button the answer carries no information; closing the box gives IdOk too.
    if (!yesNo)
        return mb::IdOk;
    return answer == QMessageBox::Yes ? mb::IdYes : mb::IdNo;
}

void QtDialogs::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), Q(text), QMessageBox::Ok,
                    m_parent);
    box.button(QMessageBox::Ok)->setText(Q(i18n::Text(msg::rsdialogok)));
    box.exec();
}

} // namespace quarzel
