// The table catalog grid: the catalog array XDB shown through the window's
// grid column set. Every edit lands in XDB at once, so a transfer run reads
// what the grid shows.
#pragma once

#include <QAbstractTableModel>
#include <map>
#include <vector>

#include "db/grid_array.h"
#include "engine/run/run_summary.h"
#include "platform/form.h"

namespace prb::ui {

class CatalogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    CatalogModel(XArray& xdb, const std::vector<GridColumn>& columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Re-reads XDB and the column set (cells, rows or captions may have
    // changed). Keeps the views' current cell unless the row count changed.
    void refresh();
    // Right mouse button over the grid: every row's Ide inverted.
    void invertIde();
    // The last run's outcome of each listed row: the table's cell coloured,
    // the row's tooltip saying what happened. Replaces the earlier outcomes.
    void setOutcomes(const std::vector<RowOutcome>& outcomes);
    RowMark markOf(int row) const;

    // Column width in pixels from the column set's twips (15 twips a pixel).
    static int pixelWidth(const GridColumn& column) { return column.width / 15; }

private:
    const GridColumn* column(int section) const;

    XArray& xdb_;
    const std::vector<GridColumn>& columns_;
    int rows_ = 0;  // rows the views know of; XDB may change under them until refresh
    std::map<int, RowOutcome> outcomes_;
};

}  // namespace prb::ui
