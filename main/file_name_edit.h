#pragma once

#include "main/framed_view.h"
#include <QLineEdit>

#include <functional>
#include <string>

namespace quarzel
{

// A read-only edit that shows a file name with the system's separators ("C:\fw\app.hex" under
// Windows, also when the settings file holds "C:/fw/app.hex") while keeping the name as it was
// given, which is what the settings file receives and what is opened. Text set directly becomes
// the name as it is.
class FileNameEdit : public FramedView<QLineEdit>
{
  public:
    explicit FileNameEdit(QWidget* parent = nullptr);

    const QString& FileName() const { return m_fileName; }
    void SetFileName(const QString& name);
    // Called whenever the name changes.
    void OnFileNameChanged(std::function<void()> changed) { m_changed = std::move(changed); }

  private:
    void TextChanged(const QString& text);

    QString m_fileName;
    std::function<void()> m_changed;
};

} // namespace quarzel
