#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "grid/ReportTable.h"
#include "journal/JournalLogic.h"

// The listed journal as typed cells, whole texts and numbers: the columns of
// the grid (operator, time, item, increase, decrease, the running balance in
// balance mode, remark) and its totals row.
class JournalTable : public ReportTable {
public:
    // From the rows of the journal statement (ID, USR, TM, ITEM, SL, BZ from
    // row 1 on, as the gateway leaves them) in the order they are listed; the
    // rows end where the listing ends, at the first row without an id.
    void load(const QVector<QStringList> &table, int rowCount, bool balanceMode,
              const Journal::OpeningSums &openings, const QString &itemWord, const QString &qtyWord);
    void clear();

    int columnCount() const override { return balanceMode_ ? 7 : 6; }
    QString heading(int column) const override;
    bool numeric(int column) const override;
    int rowCount() const override { return int(entries_.size()); }
    ReportCell cell(int row, int column) const override;
    bool hasTotals() const override { return !entries_.isEmpty(); }
    ReportCell total(int column) const override;

    // The item of row, "" outside the table.
    QString item(int row) const;

private:
    struct Entry {
        QString op;
        QString time;
        QString item;
        QString remark;
        double qty = 0;
        double balance = 0;
    };
    // The column a visible column stands for, counting the balance column
    // even when it is not shown.
    int kind(int column) const;

    QVector<Entry> entries_;
    bool balanceMode_ = true;
    QString itemWord_;
    QString qtyWord_;
    double increase_ = 0;
    double decrease_ = 0;
    double balanceSum_ = 0;
};
