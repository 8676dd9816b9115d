#pragma once

#include <QStyledItemDelegate>

namespace quarzel
{

// Draws a memory view cell: its text in the model's foreground colour, 2 pixels right of and below
// the cell's top-left corner, clipped to the cell. Characters keep a fixed advance so that control
// codes in the character column cannot shift the columns after them.
class MemoryViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int TextOffset = 2;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

} // namespace quarzel
