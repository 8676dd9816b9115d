#pragma once

#include "main/file_open_dialog.h"

class QWidget;

namespace quarzel
{

// QFileDialog in open-one-existing-file mode, without the read-only box, in detail view; and in save
// mode, which asks before a file is replaced.
class QtFileOpenDialog : public FileOpenDialog
{
  public:
    explicit QtFileOpenDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetParent(QWidget* parent) { m_parent = parent; }

    std::optional<std::string> Execute(const std::string& title, const std::string& filter,
                                       const std::string& presetFileName) override;
    std::optional<std::string> SaveAs(const std::string& title, const std::string& filter,
                                      const std::string& presetFileName) override;

  private:
    QWidget* m_parent;
};

} // namespace quarzel
