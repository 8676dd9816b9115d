#pragma once

#include "tools/memory_view_content.h"

#include <QAbstractTableModel>
#include <QColor>

namespace quarzel
{

// Table model of the memory view: cells are computed on demand from MemoryViewContent, so a full
// 256 KiB image (16,384 rows) costs no object per cell. Read-only.
class MemoryViewModel : public QAbstractTableModel
{
    Q_OBJECT

  public:
    explicit MemoryViewModel(QObject* parent = nullptr);

    // Snapshot of the buffer; resets the model.
    void Fill(const MemoryBuffer& buffer);
    // No columns and no rows.
    void Empty();
    const MemoryViewContent& Content() const { return m_content; }

    // Text colour of a data cell's column: 0 maroon, 4 purple, 1 to 3 navy.
    static QColor ColumnColor(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    MemoryViewContent m_content;
};

} // namespace quarzel
