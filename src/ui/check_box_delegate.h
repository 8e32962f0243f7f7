// Cells of the check-box columns: the box drawn in the middle of the cell,
// ticked and unticked by a click anywhere in the cell or by the space key.
// Other cells are drawn and edited as usual (text through a line editor).
#pragma once

#include <QStyledItemDelegate>

namespace prb::ui {

class CheckBoxDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the box of a cell is drawn.
    static QRect checkRect(const QStyleOptionViewItem& option);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

}  // namespace prb::ui
