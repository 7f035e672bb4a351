/*
 * Presents a shared, read-only set of journal entries as a table of typed cells with a totals row.
 * Each request first maps the visible column to a fixed kind, so the layouts with and without the
 * balance column share the same code. Values are read from the entries on demand and not copied
 * into the table.
 */
#include "journal/JournalTable.h"

namespace {
// The order is that of the visible columns in balance mode. Remark must directly follow Balance,
// as kind() skips Balance by adding one.
enum Kind { Operator, Time, Item, Increase, Decrease, Balance, Remark };
}

// Only the entries go; the mode and the words stay, so the headings remain as they were.
void JournalTable::clear()
{
    entries_.reset();
}

// A null pointer is accepted and gives an empty table in balance mode.
void JournalTable::load(std::shared_ptr<const Journal::Entries> entries, const QString &itemWord,
                        const QString &qtyWord)
{
    entries_ = std::move(entries);
    balanceMode_ = entries_ ? entries_->balanceMode() : true;
    itemWord_ = itemWord;
    qtyWord_ = qtyWord;
}

int JournalTable::kind(int column) const
{
    // Without the balance, visible column 5 becomes 6, the remark, while columns 0 to 4 keep their
    // numbers.
    if (!balanceMode_ && column >= Balance)
        return column + 1;
    return column;
}

QString JournalTable::heading(int column) const
{
    switch (kind(column)) {
        case Operator:
            return QStringLiteral("操作员");
        case Time:
            return QStringLiteral("时间");
        case Item:
            return itemWord_;
        case Increase:
            return QStringLiteral("增加");
        case Decrease:
            return QStringLiteral("减少");
        case Balance:
            return qtyWord_;
        case Remark:
            return QStringLiteral("备注");
        default:
            return {};
    }
}

bool JournalTable::numeric(int column) const
{
    const int k = kind(column);
    return k == Increase || k == Decrease || k == Balance;
}

bool JournalTable::dateTime(int column) const
{
    return kind(column) == Time;
}

ReportCell JournalTable::cell(int row, int column) const
{
    // This also guards the dereference below, because rowCount() is 0 without entries.
    if (row < 0 || row >= rowCount())
        return {};
    const Journal::Entries &e = *entries_;
    const double qty = e.quantity(row);
    switch (kind(column)) {
        case Operator:
            return ReportCell::Text(e.operatorName(row));
        case Time:
            return ReportCell::Text(e.time(row));
        case Item:
            return ReportCell::Text(e.item(row));
        case Increase:
            // A quantity of zero counts as an increase and shows 0. A decrease is shown without
            // its sign, so -5 appears as 5 in its own column.
            return qty < 0 ? ReportCell() : ReportCell::Number(qty);
        case Decrease:
            return qty < 0 ? ReportCell::Number(-qty) : ReportCell();
        case Balance:
            return ReportCell::Number(e.balance(row));
        case Remark: {
            const QString remark = e.remark(row);
            return remark.isEmpty() ? ReportCell() : ReportCell::Text(remark);
        }
        default:
            return {};
    }
}

ReportCell JournalTable::total(int column) const
{
    switch (kind(column)) {
        case Item:
            return ReportCell::Text(QStringLiteral("合计："));
        case Increase:
            // Unlike cell(), this can be reached without entries, hence the fallback to 0.
            return ReportCell::Number(entries_ ? entries_->increase() : 0);
        case Decrease:
            return ReportCell::Number(entries_ ? entries_->decrease() : 0);
        case Balance:
            return ReportCell::Number(entries_ ? entries_->closingSum() : 0);
        default:
            return {};
    }
}

QString JournalTable::item(int row) const
{
    return row >= 0 && row < rowCount() ? entries_->item(row) : QString();
}
