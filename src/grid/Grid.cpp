/*
 * Composes the lines of a fixed-width text grid and takes such lines apart again for painting and
 * for speech. On the way out, values pass through the cell builders, which measure, cut and fill
 * them, and the line composers join the cells in the column order of the layout. On the way back,
 * the readers know a line only as text and find its cells by searching for the bar. The functions
 * share no mutable state; what binds them is the column widths, written both in Columns and in the
 * composers, which must change together or rules and cells no longer line up.
 */
#include "grid/Grid.h"

#include "core/TextUtil.h"

namespace {

const QChar kRule(0x2500);     // ─
const QChar kCross(0x253C);    // ┼
const QChar kBottomJ(0x2534);  // ┴

// Takes a whole code point, unlike GridWidth, which works on UTF-16 units; both must give the same
// widths, since GridTextCell subtracts this one from a total made by the other.
int CharWidth(char32_t c)
{
    if (c >= 0x20 && c <= 0x7E)
        return 90;
    // The range test comes first because the cast to char16_t would cut a larger code point down
    // to some unrelated character.
    return c <= 0xFFFF && IsHiddenFormatChar(char16_t(c)) ? 0 : 180;
}

// Length in UTF-16 units of the last character of s (a surrogate pair is one
// character).
int LastCharLength(const QString &s)
{
    const qsizetype n = s.size();
    if (n >= 2 && s.at(n - 1).isLowSurrogate() && s.at(n - 2).isHighSurrogate())
        return 2;
    return 1;
}

// The two widths may differ and still meet: a cell of 890 fills to 10 blanks, 900 units, and a
// rule of 800 rounds up to 5 dashes, also 900. A column without a cell width is the open tail of
// the line, which only rule lines draw.
struct Column {
    int cell;  // text cell width, 0 for none
    int rule;  // rule segment width
};

QList<Column> Columns(GridLayout layout)
{
    switch (layout) {
        case GridLayout::Journal:
            return {{890, 800}, {1590, 1500}, {3000, 3000}, {1000, 1000}, {1000, 1000}, {0, 5000}};
        case GridLayout::JournalBalance:
            return {{890, 800},   {1590, 1500}, {3000, 3000}, {1000, 1000},
                    {1000, 1000}, {1000, 1000}, {0, 4000}};
        case GridLayout::Summary:
            return {{3000, 3000}, {1000, 1000}, {1000, 1000}, {1000, 1000}, {1000, 1000}, {0, 500}};
        case GridLayout::Balance:
            return {{4090, 4090}, {2000, 2000}};
    }
    return {};
}

}  // namespace

int GridWidth(const QString &text)
{
    // Called for every line a list receives, so kept to one pass over the
    // UTF-16 units: a low surrogate after a high one adds nothing.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    int w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // The subtraction wraps below U+0020, so one unsigned comparison covers both ends of the
        // range: U+001F becomes 0xFFFF and fails, U+007E becomes 0x5E and passes.
        if (char16_t(c - 0x20) <= 0x5E)
            w += 90;
        else if (!(QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(p[i - 1])) &&
                 !IsHiddenFormatChar(c))
            w += 180;
    }
    return w;
}

// Character widths are multiples of 90, so every cell of a given w above zero ends at the same
// width whatever its text. With w 890, six characters of 180 (1080) are cut to four (720) and two
// blanks bring the cell to 900, just as an empty text gets ten blanks.
QString GridTextCell(const QString &text, int w)
{
    QString s = text;
    int width = GridWidth(s);
    while (width > w && !s.isEmpty()) {
        const int len = LastCharLength(s);
        // Any value above 0xFFFF would do for a surrogate pair, as CharWidth gives all of them
        // 180. Keeping the running width spares measuring the text again after each cut.
        width -= CharWidth(len == 2 ? 0x10000 : s.back().unicode());
        s.chop(len);
    }
    while (width < w) {
        s += QLatin1Char(' ');
        width += 90;
    }
    return s + kGridBar;
}

QString GridBlankCell(int w)
{
    return GridTextCell(QStringLiteral(" "), w);
}

QString GridNumberField(double value)
{
    QString t = NumStr(value);
    const int width = GridWidth(t);
    // Adding 89 rounds the number of blanks up. "12.5" is 360 wide, so (1000 - 360 + 89) / 90
    // gives 8 blanks and 1080 units; a text of 1000 or more is left whole and moves what follows
    // to the right.
    if (width < 1000)
        t.prepend(QString((1000 - width + 89) / 90, QLatin1Char(' ')));
    return t;
}

QString GridNumberCell(double value)
{
    return GridNumberField(value) + kGridBar;
}

QString GridRuleSegment(int w, QChar junction)
{
    // Rounds up to whole dashes: 800 gives (800 + 179) / 180 = 5, and 1000 gives 6. A width of
    // zero or less leaves the junction alone.
    const int n = w > 0 ? (w + 179) / 180 : 0;
    return QString(n, kRule) + junction;
}

QList<GridRun> GridRuns(const QString &line)
{
    QList<GridRun> out;
    qsizetype start = 0;
    int left = 0;
    while (start < line.size()) {
        qsizetype bar = line.indexOf(kGridBar, start);
        const qsizetype end = bar < 0 ? line.size() : bar + 1;
        const QString piece = line.mid(start, end - start);
        // A remark from the server may be megabytes long: only its start is painted.
        QString shown = VisibleText(ShownLimit(piece));
        if (!shown.isEmpty())
            out.append({left, std::move(shown)});
        // Advances by the full piece, not by the shortened text, so that the cells after a cut one
        // keep their place.
        left += GridWidth(piece);
        start = end;
    }
    return out;
}

bool IsGridRuleLine(const QString &line)
{
    return !line.isEmpty() && line.at(0) == kRule;
}

QStringList GridSpokenCells(const QString &line)
{
    QStringList cells;
    qsizetype start = 0;
    // The comparison includes the size so that an empty text after a closing bar gets its turn;
    // that turn adds no cell and ends the loop.
    while (start <= line.size()) {
        const qsizetype bar = line.indexOf(kGridBar, start);
        const qsizetype end = bar < 0 ? line.size() : bar;
        QString cell = VisibleText(ShownLimit(line.mid(start, end - start)));
        cell.removeIf([](QChar c) { return c.unicode() >= 0x2500 && c.unicode() <= 0x257F; });
        cell = cell.trimmed();
        // A blank cell closed by a bar is kept, because GridSpokenLine pairs values with titles by
        // index; "a││b" must give three cells.
        if (bar >= 0 || !cell.isEmpty())
            cells.append(cell);
        if (bar < 0)
            break;
        start = bar + 1;
    }
    return cells;
}

// Pairs the n-th cell of the line with the n-th cell of the caption. A totals line with the cells
// blank, blank, "合计：", 30, 12 becomes "合计：增加 30，减少 12": the colon value gets no title, and no
// comma follows it.
QString GridSpokenLine(const QString &caption, const QString &line)
{
    if (IsGridRuleLine(line))
        return QStringLiteral("分隔线");
    const QStringList titles = GridSpokenCells(caption);
    const QStringList cells = GridSpokenCells(line);
    const QChar colon(0xFF1A);
    const QString comma(QChar(0xFF0C));
    QString out;
    bool leading = false;  // the last part ends in "：" and leads the next
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QString &value = cells.at(i);
        if (value.isEmpty())
            continue;
        // value(i) gives an empty title when the line has more cells than the caption, and the
        // value is then spoken alone.
        const QString title = line == caption ? QString() : titles.value(i);
        const QString part =
            title.isEmpty() || value.endsWith(colon) ? value : title + QLatin1Char(' ') + value;
        if (!out.isEmpty() && !leading)
            out += comma;
        out += part;
        leading = value.endsWith(colon);
    }
    return out.isEmpty() ? QStringLiteral("空行") : out;
}

QString GridRuleLine(GridLayout layout, GridRuleKind kind)
{
    const QChar j = kind == GridRuleKind::Separator ? kCross : kBottomJ;
    QString s;
    for (const Column &c : Columns(layout)) {
        const bool tail = layout == GridLayout::Summary && c.cell == 0;
        s += GridRuleSegment(c.rule, tail ? kCross : j);
    }
    return s;
}

QString GridSpacerLine(GridLayout layout)
{
    // The balance list stops after the item cell here, so its spacer differs from
    // BalanceBlankLine, which has the quantity cell too.
    if (layout == GridLayout::Balance)
        return GridBlankCell(4090);
    QString s;
    for (const Column &c : Columns(layout))
        if (c.cell > 0)
            s += GridBlankCell(c.cell);
    // The blank after the cells belongs to the balance column.
    if (layout == GridLayout::JournalBalance)
        s += QLatin1Char(' ');
    return s;
}

QString GridCaptionLine(GridLayout layout, const QString &itemWord, const QString &qtyWord)
{
    const QString two = QStringLiteral("  ");
    switch (layout) {
        case GridLayout::Journal:
        case GridLayout::JournalBalance: {
            QString s = GridTextCell(QStringLiteral("  操作员"), 890) +
                        GridTextCell(QStringLiteral("  时间"), 1590) + GridTextCell(two + itemWord, 3000) +
                        GridTextCell(QStringLiteral("  增加"), 1000) +
                        GridTextCell(QStringLiteral("  减少"), 1000);
            if (layout == GridLayout::JournalBalance)
                s += GridTextCell(two + qtyWord, 1000);
            // Without a closing bar the title still counts as the last cell in GridSpokenCells, so
            // a remark, also unclosed, finds it at the same index.
            return s + QStringLiteral("  备注");
        }
        case GridLayout::Summary:
            return GridTextCell(two + itemWord, 3000) +
                   GridTextCell(QStringLiteral("  期初") + qtyWord, 1000) +
                   GridTextCell(QStringLiteral("  增加"), 1000) +
                   GridTextCell(QStringLiteral("  减少"), 1000) +
                   GridTextCell(QStringLiteral("  期末") + qtyWord, 1000);
        case GridLayout::Balance:
            return GridTextCell(two + itemWord, 4090) + GridTextCell(qtyWord, 2000);
    }
    return {};
}

QStringList GridHeaderLines(GridLayout layout, const QString &itemWord, const QString &qtyWord)
{
    return {GridSpacerLine(layout), GridCaptionLine(layout, itemWord, qtyWord)};
}

// The CSV export counts back past three lines to find the end of a balance list and the last line
// it takes from a journal, so the number of lines here is tied to its n - 4.
QStringList GridClosingLineTexts(GridLayout layout)
{
    QString first;
    if (layout == GridLayout::Balance)
        first = GridRuleSegment(4090, kCross) + GridRuleSegment(2000, kBottomJ);
    else
        first = GridRuleLine(layout, GridRuleKind::Separator);
    return {first, GridSpacerLine(layout), GridRuleLine(layout, GridRuleKind::Bottom)};
}

QString JournalDataLine(const QString &op, const QString &time, const QString &item, double qty,
                        std::optional<double> runningBalance, const QString &remark)
{
    QString s = GridTextCell(op, 890) + GridTextCell(time, 1590) + GridTextCell(item, 3000);
    // The column not used still gets a blank cell; without it the running balance and the remark
    // would slip one column to the left for every reader that counts bars.
    if (qty < 0)
        s += GridBlankCell(1000) + GridNumberCell(-qty);
    else
        s += GridNumberCell(qty) + GridBlankCell(1000);
    if (runningBalance)
        s += GridNumberCell(*runningBalance);
    return s + remark;
}

QString JournalTotalsLine(double increase, double decrease, std::optional<double> balanceSum)
{
    QString s = GridBlankCell(890) + GridBlankCell(1590) +
                GridTextCell(QStringLiteral("        合计："), 3000) + GridNumberCell(increase) +
                GridNumberCell(decrease);
    if (balanceSum)
        s += GridNumberCell(*balanceSum);
    return s;
}

QString SummaryDataLine(const QString &item, double opening, double increase, double decrease, double closing)
{
    return GridTextCell(item, 3000) + GridNumberCell(opening) + GridNumberCell(increase) +
           GridNumberCell(decrease) + GridNumberCell(closing);
}

QString SummaryTotalsLine(double opening, double increase, double decrease, double closing)
{
    // Goes through the data line so that totals and data share one set of column widths.
    return SummaryDataLine(QStringLiteral("      合计："), opening, increase, decrease, closing);
}

QString SummaryBlankLine()
{
    return GridBlankCell(3000) + GridBlankCell(1000) + GridBlankCell(1000) + GridBlankCell(1000) +
           GridBlankCell(1000);
}

QString BalanceDataLine(const QString &item, double quantity)
{
    // The one bar makes two fields in the CSV export. A quantity of 7 gets 11 filling blanks after
    // the two fixed ones, and the export collapses all 13 to one.
    return GridTextCell(item, 4090) + QStringLiteral("  ") + GridNumberField(quantity);
}

QString BalanceTotalsLine(double total)
{
    return GridTextCell(QStringLiteral("   合计："), 4090) + GridNumberField(total);
}

QString BalanceBlankLine()
{
    return GridBlankCell(4090) + GridBlankCell(2000);
}

// Composes the whole line to look at its first character; being virtual, it lets a source that
// knows its rule lines answer more cheaply.
bool GridLines::isRule(int i) const
{
    return IsGridRuleLine(line(i));
}
