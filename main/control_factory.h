#pragma once

#include "i18n/message_id.h"

#include <QString>

#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace quarzel
{

// The window's controls sit at fixed pixel positions; these make one control each, named and
// placed.

QString Q(const std::string& s);
QString Q(MessageId id);

template <typename W> W* Make(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* widget = new W(parent);
    widget->setObjectName(name);
    widget->setGeometry(x, y, w, h);
    return widget;
}

// A group box whose children go into its client area below the caption ("<name>Client"): the
// children's positions count from there, whatever height the caption's font gives.
QGroupBox* Group(QWidget* parent, const char* name, const QString& caption, int x, int y, int w, int h);
QWidget* Client(QGroupBox* group);
// Fits the client area after the group was resized (or got its font).
void FitGroupClient(QGroupBox* group);
// Every group box of the window, once the window's font and style apply.
void FitGroupClients(QWidget* window);

QLabel* Label(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h);
QCheckBox* Check(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h,
                 const QString& hint = {});
// A fixed drop-down list whose entries are 20 pixels high.
QComboBox* DropDown(QWidget* parent, const char* name, int x, int y, int w, int h);
// An edit with its label 20 pixels high directly above it.
QLineEdit* LabelledEdit(QWidget* parent, const char* name, const char* labelName, const QString& label, int x,
                        int y, int w, int h, QLabel** labelOut);
QProgressBar* Bar(QWidget* parent, const char* name, int x, int y, int w, int h);
QPushButton* Button(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h);
void SetPixelFont(QWidget* widget, int pixels, bool bold = false);

// An edit's length limit holds for typing only: text the program sets (from the
// settings file) is never cut, and the limit applies again once the text is back within it.
void LimitTyping(QLineEdit* edit, int limit);
void SetTextUncut(QLineEdit* edit, const QString& text);

} // namespace quarzel
