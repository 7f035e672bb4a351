#include "journal/JournalTable.h"

#include "core/TextUtil.h"

namespace {
enum Kind { Operator, Time, Item, Increase, Decrease, Balance, Remark };
}

void JournalTable::clear()
{
    entries_.clear();
    increase_ = decrease_ = balanceSum_ = 0;
}

void JournalTable::load(const QVector<QStringList> &table, int rowCount, bool balanceMode,
                        const Journal::OpeningSums &openings, const QString &itemWord, const QString &qtyWord)
{
    clear();
    balanceMode_ = balanceMode;
    itemWord_ = itemWord;
    qtyWord_ = qtyWord;
    entries_.reserve(rowCount);
    // The running balance starts afresh at each item's opening sum, as the
    // grid's balance column does.
    double running = 0;
    QString previous;
    bool first = true;
    for (int i = 1; i <= rowCount && i < table.size(); ++i) {
        const QStringList &row = table.at(i);
        if (row.value(0).isEmpty())
            break;
        Entry e{row.value(1), row.value(2), row.value(3), row.value(5), NumericValue(row.value(4)), 0};
        if (balanceMode && (first || e.item != previous)) {
            balanceSum_ += running;
            previous = e.item;
            running = openings.of(e.item);
        }
        first = false;
        running += e.qty;
        e.balance = running;
        if (e.qty < 0)
            decrease_ += -e.qty;
        else
            increase_ += e.qty;
        entries_.append(std::move(e));
    }
    balanceSum_ += running;
}

int JournalTable::kind(int column) const
{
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

ReportCell JournalTable::cell(int row, int column) const
{
    if (row < 0 || row >= entries_.size())
        return {};
    const Entry &e = entries_.at(row);
    switch (kind(column)) {
        case Operator:
            return ReportCell::Text(e.op);
        case Time:
            return ReportCell::Text(e.time);
        case Item:
            return ReportCell::Text(e.item);
        case Increase:
            return e.qty < 0 ? ReportCell() : ReportCell::Number(e.qty);
        case Decrease:
            return e.qty < 0 ? ReportCell::Number(-e.qty) : ReportCell();
        case Balance:
            return ReportCell::Number(e.balance);
        case Remark:
            return e.remark.isEmpty() ? ReportCell() : ReportCell::Text(e.remark);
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
            return ReportCell::Number(increase_);
        case Decrease:
            return ReportCell::Number(decrease_);
        case Balance:
            return ReportCell::Number(balanceSum_);
        default:
            return {};
    }
}

QString JournalTable::item(int row) const
{
    return row >= 0 && row < entries_.size() ? entries_.at(row).item : QString();
}
