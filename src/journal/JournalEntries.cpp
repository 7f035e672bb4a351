/*
 * Turns the rows of a journal query into running balances and totals, and composes single entries
 * as grid text, CSV fields or a width on demand. The reader fills rows, take() works through what
 * is new, and the other methods then serve entries below count(). Cells that repeat are cached in
 * mutable members, so even the const methods change state. Grid text and CSV follow the same
 * column order and must be changed together.
 */
#include "journal/JournalEntries.h"

#include <cmath>
#include <optional>

#include "core/TextUtil.h"
#include "grid/GridCsv.h"
#include "journal/JournalLogic.h"

namespace Journal {

// The order must match the Field enum, which indexes rows.columns. Operator and item have to stay
// SharedText, because the caches and the change of item in take() work on their codes.
QList<ColumnKind> EntryKinds()
{
    return {ColumnKind::Text,       ColumnKind::SharedText, ColumnKind::Text,
            ColumnKind::SharedText, ColumnKind::Number,     ColumnKind::Text};
}

// Goes on from taken_, so it can be called after each batch; once an empty id has been met,
// further calls do nothing. In balance mode the rows of one item must stand together: a code that
// comes back later starts again from its opening sum and adds to closingSum_ once more.
void Entries::take(const std::function<const OpeningSums &()> &openings,
                   const std::function<void(const Caption &caption)> &progress)
{
    const int n = rows.count();
    if (ended_ || taken_ >= n)
        return;
    const TypedColumn &ids = rows.columns[FieldId];
    const TypedColumn &items = rows.columns[FieldItem];
    const TypedColumn &qty = rows.columns[FieldSl];
    for (int k = taken_; k < n; ++k) {
        if (ids.view(k).isEmpty()) {
            ended_ = true;
            break;
        }
        if (balanceMode_) {
            // Codes of a shared column are equal exactly when the texts are.
            const int code = items.code(k);
            if (code != previousItem_) {
                // The item just finished hands over its last balance; before the first item this
                // adds 0. The item still running is not in closingSum_, which is why closingSum()
                // adds current_.
                closingSum_ += current_;
                previousItem_ = code;
                const QString item = items.distinct().at(code);
                if (progress)
                    progress([item]() -> QString {
                        return QStringLiteral("正在统计【") + item + QStringLiteral("】……");
                    });
                // Only the address is kept, also for later calls, so the object that openings
                // returns must outlive its use here.
                if (!sums_)
                    sums_ = &openings();
                current_ = sums_->of(item);
            }
        } else if (progress) {
            // Copied into the caption by value, as the caption may be composed after the loop has
            // moved on.
            const int i = k + 1;
            progress([i]() -> QString {
                return QStringLiteral("正在读入第 ") + QString::number(i) + QStringLiteral(" 行……");
            });
        }
        // An opening sum of 10 with quantities 5 and -3 gives the balances 15 and 12, an increase
        // of 5 and a decrease of 3, kept as a positive number.
        const double v = qty.number(k);
        if (v < 0)
            decrease_ += -v;
        else
            increase_ += v;
        current_ += v;
        if (balanceMode_)
            running_.push_back(current_);
        // Moved on only after the balance is stored, so count() never covers an entry without one.
        taken_ = k + 1;
    }
}

QString Entries::totalsLine() const
{
    return JournalTotalsLine(increase_, decrease_,
                             balanceMode_ ? std::optional<double>(closingSum()) : std::nullopt);
}

// The cache is indexed by the code of the text and grows when later rows bring new texts. The
// width is not part of the key, so each cache must be used with one width only. Growing
// invalidates references into the same vector; line() can hold two because operator and item have
// a cache each.
const QString &Entries::textCell(std::vector<QString> &cells, const TypedColumn &c, int k, int w) const
{
    const size_t code = size_t(c.code(k));
    if (cells.size() <= code)
        cells.resize(c.distinct().size());
    QString &cell = cells[code];
    if (cell.isNull())
        cell = GridTextCell(c.distinct().at(int(code)), w);
    return cell;
}

const QString &Entries::numberCell(double v) const
{
    auto it = numberCells_.constFind(v);
    if (it == numberCells_.constEnd()) {
        // Running balances seldom repeat: the cache is for quantities.
        if (numberCells_.size() > 100000)
            numberCells_.clear();
        // Inserted after any clearing, so the reference is good on return, but only until the next
        // call.
        it = numberCells_.insert(v, GridNumberCell(v));
    }
    return *it;
}

QString Entries::line(int k) const
{
    // The cells of JournalDataLine, each built once per distinct value.
    const QString &op = textCell(operatorCells_, rows.columns[FieldUsr], k, 890);
    const QString &item = textCell(itemCells_, rows.columns[FieldItem], k, 3000);
    const QString time = GridTextCell(rows.columns[FieldTm].text(k), 1590);
    const QStringView remark = rows.columns[FieldBz].view(k);
    const double v = quantity(k);
    static const QString blank = GridBlankCell(1000);
    QString s;
    s.reserve(160 + remark.size());
    s += op;
    s += time;
    s += item;
    // A quantity of -3 leaves the increase cell blank and puts 3 into the decrease cell; zero
    // counts as an increase.
    if (v < 0) {
        s += blank;
        s += numberCell(-v);
    } else {
        s += numberCell(v);
        s += blank;
    }
    if (balanceMode_)
        s += GridNumberCell(balance(k));
    s += remark;
    return s;
}

namespace {
// Width of a number cell: 1080 + 180 unless the number takes more than
// twelve half-width characters. A value below ten million with at most two
// decimals never does, which spares formatting almost every number.
int NumberCellWidth(double v)
{
    // The tolerance absorbs binary rounding: 0.29 * 100 gives 28.999999999999996 and still passes
    // as two decimals, while 0.125 gives 12.5 and is measured below.
    const double cents = v * 100;
    if (std::abs(v) < 1e7 && std::abs(cents - std::round(cents)) < 1e-6)
        return 1260;
    return std::max(1080, GridWidth(NumStr(v))) + 180;
}
}  // namespace

namespace {
// A cell whose text holds a bar splits into more fields: such a line is
// left to its composed text.
const QByteArray kNoCsv("\x01", 1);

GridLayout LayoutOf(bool balanceMode)
{
    return balanceMode ? GridLayout::JournalBalance : GridLayout::Journal;
}
}  // namespace

const QByteArray &Entries::csvTextField(std::vector<QByteArray> &fields, const TypedColumn &c, int k, int w,
                                        int column, GbkCsv &out) const
{
    const size_t code = size_t(c.code(k));
    if (fields.size() <= code)
        fields.resize(c.distinct().size());
    QByteArray &field = fields[code];
    if (field.isEmpty()) {
        const QString cell = GridTextCell(c.distinct().at(int(code)), w);
        // The last character is the cell's own closing bar and is taken off first, so only a bar
        // within the text marks the field as unusable.
        field = cell.chopped(1).contains(QChar(0x2502))
                    ? kNoCsv
                    : out.encoded(
                          GridCsvField(QStringView(cell).chopped(1), LayoutOf(balanceMode_), column, true));
    }
    return field;
}

const QByteArray &Entries::csvNumberField(double v, int column, GbkCsv &out) const
{
    // Every number column of the journal makes the same field of a value.
    auto it = numberCsv_.constFind(v);
    if (it == numberCsv_.constEnd()) {
        if (numberCsv_.size() > 100000)
            numberCsv_.clear();
        // The column is not part of the key: whichever of columns 3 and 4 asks first makes the
        // field for both.
        it = numberCsv_.insert(
            v, out.encoded(GridCsvField(GridNumberField(v), LayoutOf(balanceMode_), column, true)));
    }
    return *it;
}

bool Entries::appendCsv(int k, GbkCsv &out) const
{
    // The fields CsvText makes of line(k), cell by cell.
    const QByteArray &op = csvTextField(operatorCsv_, rows.columns[FieldUsr], k, 890, 0, out);
    const QByteArray &item = csvTextField(itemCsv_, rows.columns[FieldItem], k, 3000, 2, out);
    const QStringView time = rows.columns[FieldTm].view(k);
    const QStringView remark = rows.columns[FieldBz].view(k);
    const QChar bar(0x2502);
    // Tested before anything is appended, so that after false the caller can still write the whole
    // line from its text.
    if (op == kNoCsv || item == kNoCsv || time.contains(bar) || remark.contains(bar))
        return false;
    const GridLayout layout = LayoutOf(balanceMode_);
    if (blankCsv_.isEmpty())
        blankCsv_ = out.encoded(GridCsvField(QStringView(GridBlankCell(1000)).chopped(1), layout, 3, true));
    out.appendEncoded(op);
    out.appendAscii(',');
    // The short way may decline a text, and the field is then made from the full cell. This counts
    // on a declined call having appended nothing, or the field would appear twice.
    if (!out.appendPlainCell(time, 1590))
        out.append(
            GridCsvField(QStringView(GridTextCell(time.toString(), 1590)).chopped(1), layout, 1, true));
    out.appendAscii(',');
    out.appendEncoded(item);
    out.appendAscii(',');
    const double v = quantity(k);
    if (v < 0) {
        out.appendEncoded(blankCsv_);
        out.appendAscii(',');
        out.appendEncoded(csvNumberField(-v, 4, out));
    } else {
        out.appendEncoded(csvNumberField(v, 3, out));
        out.appendAscii(',');
        out.appendEncoded(blankCsv_);
    }
    out.appendAscii(',');
    // Running balances seldom repeat: made each time.
    if (balanceMode_) {
        if (!out.appendNumberCell(balance(k)))
            out.append(GridCsvField(GridNumberField(balance(k)), layout, 5, true));
        out.appendAscii(',');
    }
    // The remark is the last field, so no comma follows; without the balance column it moves from
    // 6 to 5.
    if (!out.appendPlainField(remark))
        out.append(GridCsvField(remark, layout, balanceMode_ ? 6 : 5, true));
    return true;
}

// Adds up the width without composing the line. The fixed cells, one of them the blank quantity
// cell of 1260, make 7380; a quantity of -3 adds 1260, so without balance and remark the result is
// 8640. The quantity is measured without its sign, as it is shown, the balance with it.
int Entries::width(int k) const
{
    // Operator 900, time 1620, item 3060, each with its bar.
    int w = 1080 + 1800 + 3240 + 1260 + NumberCellWidth(std::abs(quantity(k)));
    if (balanceMode_)
        w += NumberCellWidth(balance(k));
    // The remark as GridWidth counts it: a surrogate pair is one character,
    // a hidden format character none.
    const QStringView remark = rows.columns[FieldBz].view(k);
    // An ASCII letter followed by a Chinese character adds 90 + 180 = 270. Of a surrogate pair the
    // high half brings the 180 and the low half nothing.
    for (qsizetype i = 0; i < remark.size(); ++i) {
        const QChar c = remark.at(i);
        if (c.unicode() >= 0x20 && c.unicode() <= 0x7E)
            w += 90;
        else if (!(c.isLowSurrogate() && i > 0 && remark.at(i - 1).isHighSurrogate()) &&
                 !IsHiddenFormatChar(c.unicode()))
            w += 180;
    }
    return w;
}

}  // namespace Journal
