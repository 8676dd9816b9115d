/*
 * Creates the window's controls with an object name, a fixed position and the common behaviour:
 * row height in lists, Enter on buttons, length limits in edits. A group box gets an inner widget,
 * its client, which holds the group's controls; Group creates it, Client finds it by name, and
 * FitGroupClient places it below the frame line the current style draws. FitGroupClients repeats
 * that for a whole window, for use when style, font or size has changed.
 */
#include "main/control_factory.h"

#include "i18n/catalogue.h"
#include "main/framed_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QStyledItemDelegate>

#include <algorithm>

namespace quarzel
{
namespace
{

// Gives the rows of a drop-down list a height of 20 pixels whatever the style; the width still
// comes from the entry.
class FixedHeightDelegate : public QStyledItemDelegate
{
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 20};
    }
};

// Enter and Return press a focused button, as on Windows; Qt leaves that to buttons in dialogs.
class EnterClicks : public QObject
{
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The Enter key of the keypad carries KeypadModifier, so that one is ignored; together
        // with Ctrl, Shift or Alt the key goes on to the button unchanged.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // The cast is unchecked: install this filter on buttons only, as Button does.
        auto* button = static_cast<QAbstractButton*>(watched);
        // A key held down sends repeated presses. Only the first one clicks, but the repeats are
        // consumed as well.
        if (!key->isAutoRepeat() && button->isEnabled())
            button->click();
        return true;
    }
};

constexpr int GroupClientLeft = 2;
constexpr int GroupClientTop = 16;

} // namespace

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Gives the text in the language installed at the time of the call; a control that has already
// taken a text keeps it.
QString Q(MessageId id)
{
    return QString::fromStdString(i18n::Text(id));
}

QGroupBox* Group(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h)
{
    auto* group = Make<QGroupBox>(parent, name, x, y, w, h);
    group->setTitle(caption);
    auto* client = new QWidget(group);
    // Client depends on this name: "gpbMemoryView" has the client "gpbMemoryViewClient". Renaming
    // the group alone would cut the connection.
    client->setObjectName(QString(name) + "Client");
    FitGroupClient(group);
    return group;
}

// Gives null for a group box that was not made by Group.
QWidget* Client(QGroupBox* group)
{
    return group->findChild<QWidget*>(group->objectName() + "Client", Qt::FindDirectChildrenOnly);
}

void FitGroupClient(QGroupBox* group)
{
    // A style that draws the frame below the caption (Linux) would have the top row cover its line.
    QStyleOptionGroupBox option;
    // initFrom fills in only what all widgets share; the caption, line and alignment set below are
    // what the style needs to place frame and label.
    option.initFrom(group);
    option.text = group->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = group->alignment();
    const QStyle* style = group->style();
    int frameLine =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group).top();
    // A frame rectangle of the whole box: the style draws the line itself, two pixels below the caption.
    if (frameLine <= 0)
        frameLine =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group).bottom() + 3;
    // The client begins one pixel below the line, but never above GroupClientTop: a line at 8
    // gives 16, a line at 20 gives 21. With a top of 21, a box of 235 by 200 has a client of 231
    // by 177.
    const int top = std::max(GroupClientTop, frameLine + 1);
    Client(group)->setGeometry(GroupClientLeft, top, group->width() - 2 * GroupClientLeft,
                               group->height() - top - 2);
}

void FitGroupClients(QWidget* window)
{
    // The search covers all levels. Boxes without a client are skipped because FitGroupClient uses
    // the client without a test.
    for (QGroupBox* group : window->findChildren<QGroupBox*>())
        if (Client(group))
            FitGroupClient(group);
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* label = Make<QLabel>(parent, name, x, y, w, h);
    label->setText(text);
    return label;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
                 const QString& hint)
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
    // setItemDelegate does not take ownership; the combo box as parent deletes the delegate.
    combo->setItemDelegate(new FixedHeightDelegate(combo));
    return combo;
}

// The label takes the 20 pixels above the edit, so y must be at least 20 for it to stay within the
// parent. labelOut must not be null.
QLineEdit* LabelledEdit(QWidget* parent, const char* name, const char* labelName, const QString& label, int x,
                        int y, int w, int h, QLabel** labelOut)
{
    auto* edit = Make<FramedView<QLineEdit>>(parent, name, x, y, w, h);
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
    // The button is the filter's parent, so both end together.
    button->installEventFilter(new EnterClicks(button));
    return button;
}

void SetPixelFont(QWidget* widget, int pixels, bool bold)
{
    QFont f = widget->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    widget->setFont(f);
}

// Typing stops at the limit, while a longer text set through SetTextUncut stays whole. With a
// limit of 4, a text of 6 characters has a maximum of 6; as characters are deleted, the maximum
// falls with them to 4 and stays there. It is never set below the current length, so the handler
// itself cuts nothing. Each call adds a connection, so call it once per edit.
void LimitTyping(QLineEdit* edit, int limit)
{
    edit->setMaxLength(limit);
    // Qt's limit also cuts what the program sets, so it follows a longer text down to the limit.
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [edit, limit] { edit->setMaxLength(std::max<int>(limit, edit->text().size())); });
}

void SetTextUncut(QLineEdit* edit, const QString& text)
{
    // This has to come before setText, which cuts at the maximum in force: with a maximum of 75, a
    // text of 80 characters would lose its last 5.
    if (text.size() > edit->maxLength())
        edit->setMaxLength(text.size());
    edit->setText(text);
}

} // namespace quarzel
