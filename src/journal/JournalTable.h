#pragma once

#include <QString>
#include <memory>

#include "grid/ReportTable.h"
#include "journal/JournalEntries.h"

// The listed journal as typed cells, whole texts and numbers: the columns of
// the grid (operator, time, item, increase, decrease, the running balance in
// balance mode, remark) and its totals row.
class JournalTable : public ReportTable {
public:
    // A view of the listed entries, with their running balances and totals.
    void load(std::shared_ptr<const Journal::Entries> entries, const QString &itemWord,
              const QString &qtyWord);
    void clear();

    int columnCount() const override { return balanceMode_ ? 7 : 6; }
    QString heading(int column) const override;
    bool numeric(int column) const override;
    bool dateTime(int column) const override;
    int rowCount() const override { return entries_ ? entries_->count() : 0; }
    ReportCell cell(int row, int column) const override;
    bool hasTotals() const override { return rowCount() > 0; }
    ReportCell total(int column) const override;

    // The item of row, "" outside the table.
    QString item(int row) const;

private:
    // The column a visible column stands for, counting the balance column
    // even when it is not shown.
    int kind(int column) const;

    std::shared_ptr<const Journal::Entries> entries_;
    bool balanceMode_ = true;
    QString itemWord_;
    QString qtyWord_;
};
