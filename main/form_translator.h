#pragma once

#include <QString>

class QWidget;

namespace quarzel
{

// Gives the window's controls the texts of the installed language: for every named control the
// translation's "TMainWindow.<name>.Caption" (text, group title or tab caption) and ".Hint"
// (tool tip). Controls the translation does not name keep the German texts they were built with.
class FormTranslator
{
  public:
    static void Apply(QWidget& window);

    // The translated text of a window key, else the German one.
    static QString Text(const QString& key, const QString& german);
};

} // namespace quarzel
