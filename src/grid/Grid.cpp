/*
 * Composes the text lines of four grid layouts, with columns drawn in box-drawing characters, and
 * reads those lines back for painting, clicks, item lookup and export. Widths count 90 for a
 * printable ASCII character and 180 for a wider one, and cells and rules line up only while both
 * are rounded from matching widths. A header comes first, then rows, then three closing lines;
 * lookup and export rely on those positions. CSV export walks the lines in order, gathers GBK
 * bytes in a block and appends the blocks to a file, while a workbook is written from a separate
 * table.
 */
#include "grid/Grid.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QWidget>

#include "core/AppState.h"
#include "core/Pattern.h"
#include "core/TextUtil.h"
#include "grid/Workbook.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

namespace {

// The bar is both drawing and data: painting, item lookup and CSV output split lines at it. Rule
// lines hold crosses and junctions instead of bars, so a test for a bar skips them too.
const QChar kBar(0x2502);      // │
const QChar kRule(0x2500);     // ─
const QChar kCross(0x253C);    // ┼
const QChar kBottomJ(0x2534);  // ┴

// Has to give the same widths as GridWidth, because GridTextCell starts from GridWidth's total and
// subtracts these values as it cuts.
int CharWidth(char32_t c)
{
    if (c >= 0x20 && c <= 0x7E)
        return 90;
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

// The two widths differ so that both round up to the same drawn width. A cell of 890 fills to 10
// blanks, which is 900, and a rule of 800 rounds up to 5 rule characters, also 900.
struct Column {
    int cell;  // text cell width, 0 for none
    int rule;  // rule segment width
};

// The order is that of the cells in the data lines, so a change here must be matched in the
// caption, data and totals functions, which repeat the cell widths. A last entry with cell 0 has a
// rule segment but no cell of its own; in the journals the free remark runs there.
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

bool IsJournal(GridLayout layout)
{
    return layout == GridLayout::Journal || layout == GridLayout::JournalBalance;
}

bool NeedsQuotes(const QString &s)
{
    for (const QChar c : s)
        if (c == QLatin1Char('"') || c == QLatin1Char(',') || c == QChar(13) || c == QChar(10))
            return true;
    return false;
}

QString TrimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// Whether field `column` of a line of the layout sits in a number column.
bool NumberColumn(GridLayout layout, int column)
{
    switch (layout) {
        case GridLayout::Summary:
            return column >= 1 && column <= 4;
        case GridLayout::Balance:
            return column == 1;
        case GridLayout::Journal:
            return column == 3 || column == 4;
        case GridLayout::JournalBalance:
            return column >= 3 && column <= 5;
    }
    return false;
}

// A number as the grid writes it, within its filling blanks: blanks, a sign,
// digits and points, an exponent, blanks (and, as a pattern's "$" allows, a
// line break at the very end).
bool IsNumberText(QStringView s)
{
    qsizetype n = s.size();
    if (n > 0 && s.at(n - 1) == QLatin1Char('\n'))
        --n;
    qsizetype i = 0;
    const auto digit = [&](qsizetype k) {
        return k < n && s.at(k) >= QLatin1Char('0') && s.at(k) <= QLatin1Char('9');
    };
    while (i < n && s.at(i) == QLatin1Char(' '))
        ++i;
    if (i < n && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        ++i;
    const qsizetype first = i;
    while (digit(i) || (i < n && s.at(i) == QLatin1Char('.')))
        ++i;
    // Blanks alone or a lone sign are no number.
    if (i == first)
        return false;
    if (i < n && (s.at(i) == QLatin1Char('E') || s.at(i) == QLatin1Char('e'))) {
        qsizetype k = i + 1;
        if (k < n && (s.at(k) == QLatin1Char('-') || s.at(k) == QLatin1Char('+')))
            ++k;
        const qsizetype digits = k;
        while (digit(k))
            ++k;
        // The exponent is taken only if it has digits. For "12E" the position stays on the "E", so
        // the final test against the length fails and the text is refused.
        if (k > digits)
            i = k;
    }
    while (i < n && s.at(i) == QLatin1Char(' '))
        ++i;
    return i == n;
}

// The line as one CSV line: every bar the end of one field (see
// GridCsvField). A run of blanks never spans a bar, so collapsing the fields
// one by one collapses the line.
QString CsvText(const QString &line, bool collapse, GridLayout layout)
{
    QString out;
    out.reserve(line.size() + 8);
    qsizetype from = 0;
    // A line with n bars gives n + 1 fields. A line that ends in a bar therefore ends in a comma,
    // with an empty last field.
    for (int column = 0;; ++column) {
        const qsizetype bar = line.indexOf(kBar, from);
        out += GridCsvField(QStringView(line).mid(from, bar < 0 ? line.size() - from : bar - from), layout,
                            column, collapse);
        if (bar < 0)
            break;
        out += QLatin1Char(',');
        from = bar + 1;
    }
    return out;
}

}  // namespace

// A field escapes the formula guard only if it stands in a number column and reads as a number.
// "-5" thus stays bare as a quantity but becomes "'-5" as a remark, and a caption word above a
// number column is treated as text.
QString GridCsvField(QStringView cell, GridLayout layout, int column, bool collapse)
{
    QString field;
    if (collapse) {
        field.reserve(cell.size());
        for (const QChar c : cell) {
            if (c == QLatin1Char(' ') && !field.isEmpty() && field.back() == QLatin1Char(' '))
                continue;
            field += c;
        }
    } else {
        field = cell.toString();
    }
    return CsvField(field, !(NumberColumn(layout, column) && IsNumberText(field)));
}

// One slot for each UTF-16 unit, filled on first use and kept for the life of the object, so one
// writer is best reused for a whole export. Zero means not looked up yet.
GbkCsv::GbkCsv() : codes_(0x10000, 0) {}

void GbkCsv::appendSlow(QStringView text)
{
    // Characters GBK has no code for come out as "?".
    QStringEncoder gbk("GBK", QStringConverter::Flag::Stateless);
    bytes_.append(gbk.encode(text));
}

// Encodes through the table in codes_, asking Qt's encoder only for a unit seen the first time or
// for a surrogate pair. The result goes to the end of bytes_, with no quoting or guarding of any
// kind.
void GbkCsv::append(QStringView text)
{
    // Bytes gather in a small buffer: one append per few hundred.
    char buf[512];
    int k = 0;
    const auto flush = [&] {
        bytes_.append(buf, k);
        k = 0;
    };
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A unit adds at most two bytes, so room for two is made before each one: at 510 both
        // still fit, at 511 the buffer is emptied first.
        if (k > int(sizeof buf) - 2)
            flush();
        const char16_t u = p[i];
        if (u < 0x80) {
            buf[k++] = char(u);
            continue;
        }
        if (QChar::isSurrogate(u)) {
            // Outside the BMP the encoder decides; half a pair has no code
            // (the encoder, given what follows it, makes it "?").
            if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
                // The pair is appended straight to bytes_, so the buffered bytes before it must go
                // out first or the order would be wrong.
                flush();
                appendSlow(text.mid(i, 2));
                ++i;
            } else {
                buf[k++] = '?';
            }
            continue;
        }
        // A slot holds the byte count in its upper half and the bytes in its lower half. A
        // two-byte code B0 A1 is kept as 0x2B0A1. The count keeps a filled slot from being zero.
        quint32 &code = codes_[u];
        if (code == 0) {
            QStringEncoder gbk("GBK", QStringConverter::Flag::Stateless);
            const QByteArray b = gbk.encode(QStringView(&p[i], 1));
            if (b.size() == 1) {
                code = (1u << 16) | uchar(b[0]);
            } else if (b.size() == 2) {
                code = (2u << 16) | (quint32(uchar(b[0])) << 8) | uchar(b[1]);
            } else {
                // A result of another length does not fit a slot, so it is written directly and
                // the slot stays zero; the encoder is asked again next time.
                flush();
                bytes_.append(b);
                continue;
            }
        }
        if ((code >> 16) == 2)
            buf[k++] = char((code >> 8) & 0xFF);
        buf[k++] = char(code & 0xFF);
    }
    flush();
}

namespace {
// The same characters as kFormulaStarts in CsvField. The two sets must stay equal, or the quick
// paths would write bare what CsvField guards.
bool FormulaStart(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
}
}  // namespace

// Writes what GridTextCell, collapsing and CsvField would give for this text in a cell of width w,
// without composing it. "AB" in a cell of 890 becomes "AB" and one blank. The comma is left to the
// caller. On false nothing has been written, so the caller can still take the long way.
bool GbkCsv::appendPlainCell(QStringView text, int w)
{
    const qsizetype n = text.size();
    // The text must be narrower than the cell, so that nothing is cut and at least one filling
    // blank follows. The limit of 250 leaves space in buf for that blank.
    if (n * 90 >= w || n > 250 || (n > 0 && FormulaStart(text.front())))
        return false;
    char buf[256];
    char last = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.utf16()[i];
        // Printable ASCII only, since the width test counts 90 for each unit. Quotes, commas and
        // double blanks need the work of CsvField or collapsing.
        if (c < 0x20 || c > 0x7E || c == u'"' || c == u',' || (c == u' ' && last == ' '))
            return false;
        buf[i] = last = char(c);
    }
    // The filling collapses to one blank, or into the text's own last one.
    qsizetype len = n;
    if (last != ' ')
        buf[len++] = ' ';
    bytes_.append(buf, len);
    return true;
}

// For text outside a cell, with no filling blank added. It accepts only text that quoting,
// guarding and collapsing would leave unchanged, and refuses a bar, at which CsvText would split.
// The whole text is checked before the first byte is written, so false leaves the output
// untouched.
bool GbkCsv::appendPlainField(QStringView text)
{
    if (!text.isEmpty() && FormulaStart(text.front()))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char(',') || c == QChar(13) || c == QChar(10) || c == kBar ||
            (c == QLatin1Char(' ') && i > 0 && text.at(i - 1) == QLatin1Char(' ')))
            return false;
    }
    append(text);
    return true;
}

// Like the other quick paths it adds no comma and writes nothing when it returns false.
bool GbkCsv::appendNumberCell(double value)
{
    // GridNumberField fills NumStr's text to 1000 units with blanks, which
    // collapse to one; a number text stays bare.
    const QString t = NumStr(value);
    // Once the text is known to be a number it is plain ASCII, so the casts to char below lose
    // nothing. At most 60 characters and one blank fit in the 64 bytes.
    if (!IsNumberText(t) || t.size() > 60)
        return false;
    char buf[64];
    qsizetype len = 0;
    // Eleven characters are 990 wide and get a filling blank; twelve are 1080 and get none, as in
    // GridNumberField.
    if (GridWidth(t) < 1000)
        buf[len++] = ' ';
    for (const QChar c : t)
        buf[len++] = char(c.unicode());
    bytes_.append(buf, len);
    return true;
}

// Gives the bytes of text alone while using the same code table. bytes_ is swapped out so that
// append starts from empty, then swapped back with its earlier content unchanged.
QByteArray GbkCsv::encoded(QStringView text)
{
    QByteArray kept;
    std::swap(kept, bytes_);
    append(text);
    std::swap(kept, bytes_);
    return kept;
}

// A text that begins like a formula gets an apostrophe in front, so that a spreadsheet shows it
// instead of computing it. Quoting comes second and encloses the apostrophe: -1,5 in a text cell
// becomes "'-1,5".
QString CsvField(const QString &text, bool textCell)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    const bool guard = textCell && !text.isEmpty() && kFormulaStarts.contains(text.front());
    if (!guard && !NeedsQuotes(text))
        return text;
    QString field = guard ? QLatin1Char('\'') + text : text;
    if (!NeedsQuotes(field))
        return field;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

int GridWidth(const QString &text)
{
    // Called for every line a list receives, so kept to one pass over the
    // UTF-16 units: a low surrogate after a high one adds nothing.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    int w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        // The subtraction wraps units below 0x20 round to large values, so one comparison tests
        // the range 0x20 to 0x7E.
        if (char16_t(c - 0x20) <= 0x5E)
            w += 90;
        else if (!(QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(p[i - 1])) &&
                 !IsHiddenFormatChar(c))
            w += 180;
    }
    return w;
}

// Cuts from the end until the text fits, then fills with blanks and closes with a bar. Five
// characters of 180 in a cell of 890 make 900, so the last is dropped to 720 and two blanks bring
// it to 900. The filled width may exceed w by less than one blank.
QString GridTextCell(const QString &text, int w)
{
    QString s = text;
    int width = GridWidth(s);
    while (width > w && !s.isEmpty()) {
        const int len = LastCharLength(s);
        // Any value above 0xFFFF stands for a pair here, since CharWidth gives 180 for all of
        // them. Both halves go together, so no lone surrogate is left behind.
        width -= CharWidth(len == 2 ? 0x10000 : s.back().unicode());
        s.chop(len);
    }
    while (width < w) {
        s += QLatin1Char(' ');
        width += 90;
    }
    return s + kBar;
}

QString GridBlankCell(int w)
{
    return GridTextCell(QStringLiteral(" "), w);
}

// Aligns right by filling in front, rounded up to whole blanks. "12.5" is 360 wide, so 729 / 90
// gives 8 blanks and a width of 1080. Unlike a text cell, a number too wide is kept whole and
// pushes the rest of the line to the right.
QString GridNumberField(double value)
{
    QString t = NumStr(value);
    const int width = GridWidth(t);
    if (width < 1000)
        t.prepend(QString((1000 - width + 89) / 90, QLatin1Char(' ')));
    return t;
}

QString GridNumberCell(double value)
{
    return GridNumberField(value) + kBar;
}

// Rounds up to whole rule characters of 180, so 1000 gives 6 of them, 1080, the width of an empty
// number cell. A width of zero or less leaves only the junction.
QString GridRuleSegment(int w, QChar junction)
{
    const int n = w > 0 ? (w + 179) / 180 : 0;
    return QString(n, kRule) + junction;
}

// Splits the line after each bar and gives each piece its left offset, so a run's position comes
// from the widths before it.
QList<GridRun> GridRuns(const QString &line)
{
    QList<GridRun> out;
    qsizetype start = 0;
    int left = 0;
    while (start < line.size()) {
        qsizetype bar = line.indexOf(kBar, start);
        const qsizetype end = bar < 0 ? line.size() : bar + 1;
        const QString piece = line.mid(start, end - start);
        // A remark from the server may be megabytes long: only its start is painted.
        QString shown = VisibleText(ShownLimit(piece));
        if (!shown.isEmpty())
            out.append({left, std::move(shown)});
        // The offset grows by the width of the full piece, not of the shortened text, and also
        // when the piece shows nothing, so that later columns keep their place.
        left += GridWidth(piece);
        start = end;
    }
    return out;
}

// Only the first character is looked at, which is enough because GridRuleLine starts with a
// segment of rule characters in each of its layouts.
bool IsGridRuleLine(const QString &line)
{
    return !line.isEmpty() && line.at(0) == kRule;
}

QString GridRuleLine(GridLayout layout, GridRuleKind kind)
{
    const QChar j = kind == GridRuleKind::Separator ? kCross : kBottomJ;
    QString s;
    for (const Column &c : Columns(layout)) {
        // The last segment of a summary has no cell above it and ends in a cross even on the
        // bottom rule.
        const bool tail = layout == GridLayout::Summary && c.cell == 0;
        s += GridRuleSegment(c.rule, tail ? kCross : j);
    }
    return s;
}

// In the balance layout only the item cell is drawn, so this line has one bar, while
// BalanceBlankLine has two.
QString GridSpacerLine(GridLayout layout)
{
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

// The export of a balance leaves out the last three lines, and that of a journal takes the fourth
// from the end as the totals. Adding or removing a line here means changing those offsets too.
QStringList GridClosingLineTexts(GridLayout layout)
{
    QString first;
    if (layout == GridLayout::Balance)
        first = GridRuleSegment(4090, kCross) + GridRuleSegment(2000, kBottomJ);
    else
        first = GridRuleLine(layout, GridRuleKind::Separator);
    return {first, GridSpacerLine(layout), GridRuleLine(layout, GridRuleKind::Bottom)};
}

// The sign picks the column: -3 leaves the increase blank and writes 3 as the decrease, while zero
// counts as an increase. A running balance adds a sixth cell, so it has to be given exactly when
// the layout is JournalBalance. The remark is neither cut nor closed with a bar.
QString JournalDataLine(const QString &op, const QString &time, const QString &item, double qty,
                        std::optional<double> runningBalance, const QString &remark)
{
    QString s = GridTextCell(op, 890) + GridTextCell(time, 1590) + GridTextCell(item, 3000);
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

// The word in the item cell is also what GridItemOfLine looks for to tell a totals line from an
// item.
QString SummaryTotalsLine(double opening, double increase, double decrease, double closing)
{
    return SummaryDataLine(QStringLiteral("      合计："), opening, increase, decrease, closing);
}

QString SummaryBlankLine()
{
    return GridBlankCell(3000) + GridBlankCell(1000) + GridBlankCell(1000) + GridBlankCell(1000) +
           GridBlankCell(1000);
}

// The quantity ends the line with no bar after it, which makes it field 1, the number column of
// this layout.
QString BalanceDataLine(const QString &item, double quantity)
{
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

void GridRule(GridList &list, GridLayout layout, GridRuleKind kind)
{
    list.append(GridRuleLine(layout, kind));
}

// Clears the list before adding the two header lines, so it has to come before any row. Null
// entries in toDisable are skipped.
void GridHeader(GridList &list, GridLayout layout, const QList<QWidget *> &toDisable)
{
    list.clear();
    list.append(GridHeaderLines(layout, App().ItemWord, App().QtyWord));
    if (layout == GridLayout::Balance)
        list.setRememberedLine(-1);
    for (QWidget *w : toDisable)
        if (w)
            Ui::SetEnabled(w, false);
}

void GridClosingLines(GridList &list, GridLayout layout)
{
    list.append(GridClosingLineTexts(layout));
}

QString GridItemOfLine(const QStringList &lines, int index, const QStringList &chooserEntries)
{
    return GridItemOfLine(GridTextLines(lines, {}), index, chooserEntries);
}

// Returns either an empty string or an entry of the chooser, not simply the text found in the
// line. Lines above the rows, totals, rules and blank rows give an empty string.
QString GridItemOfLine(const GridLines &lines, int index, const QStringList &chooserEntries)
{
    if (index < 3 || index >= lines.count())
        return {};
    const QString line = lines.line(index);
    if (line.contains(QStringLiteral("合计：")))
        return {};
    const qsizetype bar = line.indexOf(kBar);
    if (bar < 0)
        return {};
    const QString name = TrimBlanks(line.left(bar));
    if (name.isEmpty())
        return {};
    // The first two entries are not compared. Exact names are tried over the whole list first, so
    // an item "Tea" is found as itself even if "Teapot" stands before it; the prefix search below
    // takes the first entry that fits.
    for (qsizetype i = 2; i < chooserEntries.size(); ++i)
        if (chooserEntries.at(i) == name)
            return name;
    // The name may have been cut to fit its cell.
    const QString pattern = name + QLatin1Char('*');
    for (qsizetype i = 2; i < chooserEntries.size(); ++i)
        if (LikeMatch(chooserEntries.at(i), pattern))
            return chooserEntries.at(i);
    return {};
}

QString GridItemOfLine(const GridList &list, int index, const QComboBox &chooser)
{
    QStringList entries;
    entries.reserve(chooser.count());
    for (int i = 0; i < chooser.count(); ++i)
        entries.append(chooser.itemText(i));
    return GridItemOfLine(list.gridLines(), index, entries);
}

int GridClickLine(const QStringList &lines, int selected, int remembered)
{
    return GridClickLine(GridTextLines(lines, {}), selected, remembered);
}

int GridClickLine(const GridLines &lines, int selected, int remembered)
{
    const int n = lines.count();
    if (selected < 0 || selected >= n)
        return -1;
    while (lines.isRule(selected)) {
        if (remembered < selected && selected < n - 1)
            ++selected;
        else if (remembered > selected && selected > 0)
            --selected;
        else
            break;
    }
    return selected;
}

std::optional<int> GridRestoreLine(const QStringList &lines, int selected, int remembered)
{
    return GridRestoreLine(GridTextLines(lines, {}), selected, remembered);
}

std::optional<int> GridRestoreLine(const GridLines &lines, int selected, int remembered)
{
    const int n = lines.count();
    int r = remembered;
    if (selected == r)
        return std::nullopt;
    if (r > n - 1)
        r = n - 2;
    // A rule among the first four lines belongs to the header, so the step goes down to the rows;
    // further on it goes up. Only one step is taken.
    if (r >= 0 && r < n && lines.isRule(r))
        r = r < 4 ? r + 1 : r - 1;
    if (r < n - 1)
        return r < 0 ? -1 : r;
    return std::nullopt;
}

void RestoreListSelection(GridList &list)
{
    if (const auto r = GridRestoreLine(list.gridLines(), list.selectedLine(), list.rememberedLine()))
        list.selectLine(*r);
}

namespace {

// The lines a window exports, in order: visit(index, text, select) for a
// line of text, visitRecord(index, record) for a record's line (a data line,
// selected).
template <typename Visit, typename VisitRecord>
bool ForEachCsvLine(GridLayout layout, const GridLines &lines, const Visit &visit,
                    const VisitRecord &visitRecord)
{
    const int n = lines.count();
    // Also leaves the line in text, so that a line which passes is composed once.
    auto hasBar = [&](int i, QString &text) {
        text = lines.line(i);
        return text.contains(kBar);
    };
    QString text;
    switch (layout) {
        case GridLayout::Summary:
            if (n > 1 && !visit(1, CsvText(lines.line(1), false, layout), false))
                return false;
            for (int i = 2; i < n; ++i)
                if (hasBar(i, text) && !visit(i, CsvText(text, false, layout), true))
                    return false;
            break;
        case GridLayout::Balance:
            // Stops before the three closing lines: with 10 lines the last one looked at is 6. The
            // header is included, as its lines have bars.
            for (int i = 0; i <= n - 4; ++i)
                if (hasBar(i, text) && !visit(i, CsvText(text, true, layout), true))
                    return false;
            break;
        case GridLayout::Journal:
        case GridLayout::JournalBalance:
            if (n > 1 && !visit(1, CsvText(lines.line(1), false, layout), false))
                return false;
            for (int i = 0; i < n; ++i) {
                // A record always has an id; other lines are asked.
                const int k = lines.record(i);
                if (k >= 0 ? !visitRecord(i, k)
                           : !lines.id(i).isEmpty() && !visit(i, CsvText(lines.line(i), true, layout), true))
                    return false;
            }
            // The line just above the three closing lines holds the totals. It has no id, so the
            // loop above passes over it, and it is written uncollapsed and without moving the
            // selection.
            if (n >= 4 && !visit(n - 4, CsvText(lines.line(n - 4), false, layout), false))
                return false;
            break;
    }
    return true;
}

}  // namespace

bool ForEachGridCsvLine(GridLayout layout, const GridLines &lines,
                        const std::function<bool(int index, const QString &text, bool select)> &visit)
{
    // Folds records into the same visitor, so the caller gets composed text for them as well.
    return ForEachCsvLine(layout, lines, visit,
                          [&](int i, int) { return visit(i, CsvText(lines.line(i), true, layout), true); });
}

QList<GridCsvLine> GridCsvLines(GridLayout layout, const QStringList &lines, const QStringList &ids)
{
    QList<GridCsvLine> out;
    ForEachGridCsvLine(layout, GridTextLines(lines, ids), [&](int i, const QString &text, bool select) {
        out.append({i, text, select});
        return true;
    });
    return out;
}

namespace {

// Writes the lines in GBK, in blocks of some tens of kilobytes. A record
// that writes its own CSV line spares composing it.
bool WriteCsv(QIODevice &out, GridLayout layout, const GridLines &lines, QString *error,
              const std::function<void(int)> &beforeLine)
{
    GbkCsv csv;
    // This is the writer's own buffer: whatever csv appends lands in the block, and clearing the
    // block empties the writer.
    QByteArray &block = csv.bytes();
    block.reserve(1 << 16);
    bool ok = true;
    auto flush = [&]() {
        // A short write counts as a failure. The message is fetched at once, and ok remembers the
        // failure after the walk has stopped.
        if (out.write(block) != block.size()) {
            if (error)
                *error = out.errorString();
            ok = false;
        }
        block.clear();
        return ok;
    };
    const GridRecords *records = lines.records();
    auto lineEnd = [&]() {
        block.append("\r\n", 2);
        // The limit lies below the reserved 65,536 bytes, so a line of ordinary length fits
        // without the block growing.
        return block.size() < 60000 || flush();
    };
    auto visit = [&](int i, const QString &text, bool select) {
        if (select && beforeLine)
            beforeLine(i);
        csv.append(text);
        return lineEnd();
    };
    auto visitRecord = [&](int i, int k) {
        if (beforeLine)
            beforeLine(i);
        // A record that returns false must have added nothing to csv, since the whole line is
        // composed and appended after it.
        if (!records || !records->appendCsv(k, csv))
            csv.append(CsvText(lines.line(i), true, layout));
        return lineEnd();
    };
    ForEachCsvLine(layout, lines, visit, visitRecord);
    // The remainder is written only if no earlier block failed.
    return ok && (block.isEmpty() || flush());
}

// Opens for appending, so rows already in the file stay and the new ones follow. After a failure
// the blocks already written remain in the file.
bool AppendCsv(const QString &path, GridLayout layout, const GridLines &lines, QString *error,
               const std::function<void(int)> &beforeLine)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (!WriteCsv(f, layout, lines, error, beforeLine))
        return false;
    // QFile buffers its writes, so a full disk may show only here. close() returns nothing, and
    // without this call such an error would be missed.
    if (!f.flush()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.close();
    return true;
}

// The last line the export selects: found from the end, as the lines after it
// are few.
int LastSelected(GridLayout layout, const GridLines &lines)
{
    const int n = lines.count();
    for (int i = n - 1; i >= 0; --i) {
        switch (layout) {
            case GridLayout::Summary:
                if (i >= 2 && lines.line(i).contains(kBar))
                    return i;
                break;
            case GridLayout::Balance:
                if (i <= n - 4 && lines.line(i).contains(kBar))
                    return i;
                break;
            case GridLayout::Journal:
            case GridLayout::JournalBalance:
                if (!lines.id(i).isEmpty())
                    return i;
                break;
        }
    }
    return -1;
}

}  // namespace

bool ExportGridCsv(QIODevice &out, GridLayout layout, const QStringList &lines, const QStringList &ids,
                   QString *error, const std::function<void(int)> &beforeLine)
{
    return WriteCsv(out, layout, GridTextLines(lines, ids), error, beforeLine);
}

bool ExportGridCsv(QIODevice &out, GridLayout layout, const GridLines &lines, QString *error,
                   const std::function<void(int)> &beforeLine)
{
    return WriteCsv(out, layout, lines, error, beforeLine);
}

bool ExportGridCsvFile(const QString &path, GridLayout layout, const QStringList &lines,
                       const QStringList &ids, QString *error, const std::function<void(int)> &beforeLine)
{
    return AppendCsv(path, layout, GridTextLines(lines, ids), error, beforeLine);
}

bool ExportGridCsvFile(const QString &path, GridLayout layout, const GridLines &lines, QString *error,
                       const std::function<void(int)> &beforeLine)
{
    return AppendCsv(path, layout, lines, error, beforeLine);
}

namespace {

// Appends the list's CSV lines to path while the selection runs down the list.
bool WriteListCsv(GridList &list, GridLayout layout, const QString &path, QString *error)
{
    // The list is read as it stands: selecting a line changes nothing in it.
    // Lines are composed one at a time as they are written.
    const GridLines &lines = list.gridLines();
    // Found beforehand so that the pacer can be told about the last line and the selection ends
    // there, however little time has passed.
    const int last = LastSelected(layout, lines);
    // The selection runs down the list while the file is written. A repaint
    // costs milliseconds, so the selection moves on and pending events are let
    // through every 20 ms and at the last line; what the user sees is the same,
    // and a journal of 100,000 entries exports in about a second.
    Ui::EventPacer pacer;
    // Pending events run while lines still refers to the list, so their handlers must not clear or
    // refill it during an export.
    return AppendCsv(path, layout, lines, error, [&](int i) {
        if (pacer.due(i == last)) {
            list.selectLine(i);
            pacer.pause();
        }
    });
}

// The end of every export: the failure under "导出失败", or the completion
// question and, on Yes, the file opened.
bool ReportExport(bool ok, const QString &path, const QString &error)
{
    if (!ok) {
        Ui::MsgBox(error, Ui::Buttons::Ok, Ui::Icon::Information, QStringLiteral("导出失败"));
        return false;
    }
    const QString cr(QChar(13));
    if (Ui::MsgBox(QStringLiteral("数据导出完成！") + cr + cr + QStringLiteral("是否需要打开这个Excel文件？"),
                   Ui::Buttons::YesNo, Ui::Icon::Information) == Ui::Answer::Yes)
        OpenExported(path);
    return true;
}

// Journal rows are exported by their ids, so without ids there would be no rows to write. The
// other layouts go by bars and need no ids.
bool RefusedEmptyJournal(const GridList &list, GridLayout layout)
{
    if (IsJournal(layout) && !list.hasIds()) {
        Ui::MsgBox(QStringLiteral("请先使用【统计】功能列出历史记录，才能进行导出操作！"));
        return true;
    }
    return false;
}

QString ExportDialogTitle(const QString &prefix)
{
    return prefix + QStringLiteral(" 导出到Excel文件");
}

// The dialog opens in ExportStartFolder() with "*.csv" as the file name.
QString ExportDialogStart()
{
    return QDir(ExportStartFolder()).filePath(QStringLiteral("*.csv"));
}

const QString kCsvFilter = QStringLiteral("Excel文件（CSV格式）(*.csv)");
const QString kWorkbookFilter = QStringLiteral("Excel 工作簿 (*.xlsx)");

}  // namespace

bool ExportGridCsv(GridList &list, GridLayout layout, const QString &windowCaption)
{
    if (RefusedEmptyJournal(list, layout))
        return false;
    const QString path = SaveCsvDialog(windowCaption);
    if (path.isEmpty())
        return false;
    QString error;
    const bool ok = WriteListCsv(list, layout, path, &error);
    return ReportExport(ok, path, error);
}

// The type is the position in the filter list, so 0 is CSV and 1 the workbook; reordering the
// filters means changing the test below. Cancelling gives a default target, whose empty path
// callers take as the sign to stop.
ExportTarget SaveExportDialog(const QString &prefix)
{
    int type = 0;
    const QString chosen = Ui::SaveFileDialog(ExportDialogTitle(prefix), ExportDialogStart(),
                                              {kCsvFilter, kWorkbookFilter}, &type);
    if (chosen.isEmpty())
        return {};
    RememberExportFolder(chosen);
    if (type == 1)
        return {WorkbookPathWithEnding(chosen), ExportType::Workbook};
    return {CsvPathWithEnding(chosen), ExportType::Csv};
}

// Letter case does not matter, so "a.XLSX" stays as it is. Another ending is kept and added to:
// "a.csv" becomes "a.csv.xlsx".
QString WorkbookPathWithEnding(const QString &path)
{
    if (path.right(5).toUpper() != QLatin1String(".XLSX"))
        return path + QStringLiteral(".xlsx");
    return path;
}

// Returns false both when the user backs out, without a message, and when writing fails, after
// ReportExport has shown the reason.
bool ExportGrid(GridList &list, GridLayout layout, const QString &windowCaption, const ReportHeading &heading,
                const ReportTable &table)
{
    if (RefusedEmptyJournal(list, layout))
        return false;
    const ExportTarget target = SaveExportDialog(windowCaption);
    if (target.path.isEmpty())
        return false;
    QString error;
    bool ok = false;
    if (target.type == ExportType::Csv) {
        ok = WriteListCsv(list, layout, target.path, &error);
    } else {
        // A workbook is written anew, so an existing file is only replaced
        // when the user says so; the ending was added after the dialog, which
        // therefore could not ask itself.
        const QFileInfo info(target.path);
        if (info.exists()) {
            const QString question =
                QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                    .arg(info.fileName());
            if (Ui::MsgBox(question, Ui::Buttons::YesNo, Ui::Icon::Exclamation,
                           ExportDialogTitle(windowCaption), true) != Ui::Answer::Yes)
                return false;
        }
        Ui::SetBusy(true);
        ok = WriteWorkbook(target.path, heading, table, App().OperatorName, QDateTime::currentDateTime(),
                           &error);
        // Ends before the report, which may wait for the user's answer.
        Ui::SetBusy(false);
    }
    return ReportExport(ok, target.path, error);
}

QString CsvPathWithEnding(const QString &path)
{
    if (path.right(4).toUpper() != QLatin1String(".CSV"))
        return path + QStringLiteral(".csv");
    return path;
}

namespace {
const QString kExportSection = QStringLiteral("ExportFolder");
}

// Tries the remembered folder, the program's folder, the documents folder and the home folder in
// that order. A remembered folder that no longer exists is passed over.
QString ExportStartFolder()
{
    const QString last = ReadSetting(QStringLiteral("晴簿云记账"), kExportSection, App().SettingsKey);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    // An installed program lives in a folder the user cannot write to.
    const QFileInfo program(App().AppFolder);
    if (!App().AppFolder.isEmpty() && program.isDir() && program.isWritable())
        return App().AppFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

// Stores the folder only, without the file name, under the key ExportStartFolder reads.
void RememberExportFolder(const QString &chosenPath)
{
    WriteSetting(QStringLiteral("晴簿云记账"), kExportSection, App().SettingsKey,
                 QFileInfo(chosenPath).absolutePath());
}

QString SaveCsvDialog(const QString &prefix)
{
    // The export appends to a chosen file, so the dialog does not ask before
    // replacing one.
    const QString chosen =
        Ui::SaveFileDialog(ExportDialogTitle(prefix), ExportDialogStart(), kCsvFilter, false);
    if (chosen.isEmpty())
        return {};
    RememberExportFolder(chosen);
    return CsvPathWithEnding(chosen);
}

// The file is checked again because it may have gone while the question was on screen. Without a
// shellOpen hook the user is asked to open it by hand.
void OpenExported(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        Ui::MsgBox(QStringLiteral("指定文件已经被移除！"));
        return;
    }
    if (!App().Hooks.shellOpen) {
        const QString cr(QChar(13));
        Ui::MsgBox(QStringLiteral("您的系统不支持由程序直接打开文件、或没有安装相关应用程序，") + cr + cr +
                   QStringLiteral("请您到文件夹中尝试鼠标双击该文件打开文件。"));
        return;
    }
    ShellOpenFile(path);
}
