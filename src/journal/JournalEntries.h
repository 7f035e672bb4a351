#pragma once

#include <QHash>
#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "core/TypedRows.h"
#include "grid/Grid.h"

namespace Journal {

class OpeningSums;
using Caption = std::function<QString()>;

// The fields of the journal statement, in its order, and the kinds they are
// read as: operators and items repeat and are kept once each.
enum Field { FieldId, FieldUsr, FieldTm, FieldItem, FieldSl, FieldBz };
QList<ColumnKind> EntryKinds();

// The entries of one query as typed rows, with the running balance after each
// and the totals; the grid asks for a line's text only when it paints, copies
// or exports it, and gets exactly the text JournalDataLine makes.
class Entries : public GridRecords {
public:
    explicit Entries(bool balanceMode) : balanceMode_(balanceMode) {}

    // Filled by the reader (ReadTypedRows with EntryKinds()).
    TypedRows rows;

    // Takes the rows that arrived since the last call, up to the first row
    // with an empty id: running balances and totals. In balance mode the
    // opening sums are asked for once, when the first item is met; progress
    // is offered each banner caption (once per item with the balance column,
    // once per row without), to be composed only when shown.
    void take(const std::function<const OpeningSums &()> &openings,
              const std::function<void(const Caption &caption)> &progress);

    bool balanceMode() const { return balanceMode_; }
    // The entries taken so far.
    int count() const { return taken_; }
    bool ended() const { return ended_; }

    // Typed access to entry k (0-based).
    QString entryId(int k) const { return rows.columns[FieldId].text(k); }
    QString operatorName(int k) const { return rows.columns[FieldUsr].text(k); }
    QString time(int k) const { return rows.columns[FieldTm].text(k); }
    QString item(int k) const { return rows.columns[FieldItem].text(k); }
    double quantity(int k) const { return rows.columns[FieldSl].number(k); }
    QString remark(int k) const { return rows.columns[FieldBz].text(k); }
    // The running balance after entry k (balance mode only).
    double balance(int k) const { return running_[size_t(k)]; }

    double increase() const { return increase_; }
    double decrease() const { return decrease_; }
    // The sum over the listed items of each one's last running balance.
    double closingSum() const { return closingSum_ + current_; }
    QString totalsLine() const;

    // GridRecords
    QString line(int k) const override;
    QString id(int k) const override { return entryId(k); }
    int width(int k) const override;
    bool appendCsv(int k, GbkCsv &out) const override;

private:
    const QString &textCell(std::vector<QString> &cells, const TypedColumn &c, int k, int w) const;
    const QString &numberCell(double v) const;

    bool balanceMode_;
    int taken_ = 0;
    bool ended_ = false;
    // In blocks: a million balances grow without a copy of all of them.
    std::deque<double> running_;
    double increase_ = 0;
    double decrease_ = 0;
    double closingSum_ = 0;
    double current_ = 0;
    int previousItem_ = -1;
    const OpeningSums *sums_ = nullptr;

    // Cells that repeat from line to line, built once per distinct text or
    // value when a line is first composed.
    mutable std::vector<QString> operatorCells_;
    mutable std::vector<QString> itemCells_;
    mutable QHash<double, QString> numberCells_;

    // The export's fields of cells that repeat, in GBK; an empty cache entry
    // is not built yet, one holding only kNoCsv has a bar in its text.
    const QByteArray &csvTextField(std::vector<QByteArray> &fields, const TypedColumn &c, int k, int w,
                                   int column, GbkCsv &out) const;
    const QByteArray &csvNumberField(double v, int column, GbkCsv &out) const;
    mutable std::vector<QByteArray> operatorCsv_;
    mutable std::vector<QByteArray> itemCsv_;
    mutable QHash<double, QByteArray> numberCsv_;
    mutable QByteArray blankCsv_;
};

}  // namespace Journal
