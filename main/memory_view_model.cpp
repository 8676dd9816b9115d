/*
 * Presents MemoryViewContent to Qt's table views. Fill and Empty change the content inside a model
 * reset, and the view then asks for counts, cell texts, colours and titles as it needs them. The
 * content is the only state, so the answers agree with each other between two resets.
 */
#include "main/memory_view_model.h"

#include <QSize>

namespace quarzel
{

MemoryViewModel::MemoryViewModel(QObject* parent) : QAbstractTableModel(parent) {}

void MemoryViewModel::Fill(const MemoryBuffer& buffer)
{
    // Row and column counts may both change, so the content is replaced between the begin and end
    // calls; outside them the view would keep indexes into the old table.
    beginResetModel();
    m_content.Fill(buffer);
    endResetModel();
}

void MemoryViewModel::Empty()
{
    beginResetModel();
    m_content.Empty();
    endResetModel();
}

QColor MemoryViewModel::ColumnColor(int column)
{
    switch (column)
    {
    case 0:
        return QColor(0x80, 0x00, 0x00);
    case 4:
        return QColor(0x80, 0x00, 0x80);
    default:
        return QColor(0x00, 0x00, 0x80);
    }
}

int MemoryViewModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_content.RowCount();
}

int MemoryViewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_content.ColumnCount();
}

QVariant MemoryViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    switch (role)
    {
    case Qt::DisplayRole:
    {
        // The character column holds raw bytes: each one is the Latin-1 character of its code.
        const std::string text = m_content.CellText(index.row(), index.column());
        // The length is passed along, so a zero byte in the character column does not end the text
        // early.
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::ForegroundRole:
        return ColumnColor(index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignTop);
    default:
        return {};
    }
}

QVariant MemoryViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(m_content.HeaderText(section));
    // The section is checked against the present count, so an emptied model gives no size hint.
    if (role == Qt::SizeHintRole && section >= 0 && section < m_content.ColumnCount())
        return QSize(MemoryViewContent::ColumnWidth(section), MemoryViewContent::DataRowHeight);
    return {};
}

Qt::ItemFlags MemoryViewModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // ItemIsEditable is left out, which makes the cells read-only for whichever view shows them.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace quarzel
