/*
 * Runs Qt's file dialogs for opening and saving and returns the chosen path, or nullopt if the
 * user cancels or no usable file is chosen. Both methods set up the dialog from title, filter and
 * preset, run it modally and convert the path to native separators. Only opening insists on an
 * existing file; saving accepts a new name.
 */
#include "main/qt_file_open_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace quarzel
{
namespace
{

// Our filters are written "Description|pattern"; Qt wants "Description (pattern)".
QString NameFilter(const std::string& filter)
{
    const QString f = QString::fromStdString(filter);
    // Only the text before the first bar reaches Qt, so it has to carry the pattern itself:
    // "Images (*.bin)|*.bin" becomes "Images (*.bin)". Without a bar the whole string is used.
    const qsizetype bar = f.indexOf('|');
    return bar < 0 ? f : f.left(bar);
}

} // namespace

std::optional<std::string> QtFileOpenDialog::Execute(const std::string& title, const std::string& filter,
                                                     const std::string& presetFileName)
{
    QFileDialog dialog(m_parent, QString::fromStdString(title));
    dialog.setNameFilter(NameFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setViewMode(QFileDialog::Detail);
    const QString preset = QString::fromStdString(presetFileName);
    // A preset ending in a separator is a folder and selects no file; "/fw/app.bin" opens /fw with
    // app.bin selected, and an empty preset leaves the starting folder to Qt.
    if (preset.endsWith('/') || preset.endsWith('\\'))
        dialog.setDirectory(preset);
    else if (!preset.isEmpty())
    {
        dialog.setDirectory(QFileInfo(preset).absolutePath());
        dialog.selectFile(preset);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().first();
    // A folder or a file that has vanished is reported like a cancel.
    if (!QFileInfo(chosen).isFile())
        return std::nullopt;
    // Qt hands back forward slashes; the field shows the path as the system writes it.
    return QDir::toNativeSeparators(chosen).toStdString();
}

std::optional<std::string> QtFileOpenDialog::SaveAs(const std::string& title, const std::string& filter,
                                                    const std::string& presetFileName)
{
    QFileDialog dialog(m_parent, QString::fromStdString(title));
    dialog.setNameFilter(NameFilter(filter));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no suffix: "backup" becomes "backup.zip".
    dialog.setDefaultSuffix("zip");
    dialog.setViewMode(QFileDialog::Detail);
    const QString preset = QString::fromStdString(presetFileName);
    if (!preset.isEmpty())
    {
        dialog.setDirectory(QFileInfo(preset).absolutePath());
        dialog.selectFile(QFileInfo(preset).fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
}

} // namespace quarzel
