#pragma once

#include "main/dialogs.h"

class QWidget;

namespace quarzel
{

// Message boxes as QMessageBox with the icon, buttons and default button the flags give and the
// German button captions of the catalogue, whatever the system language.
class QtDialogs : public Dialogs
{
  public:
    explicit QtDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }

    int MessageBox(const std::string& text, const std::string& caption, int flags) override;
    void ShowMessage(const std::string& text) override;

  private:
    QWidget* m_parent;
};

} // namespace quarzel
