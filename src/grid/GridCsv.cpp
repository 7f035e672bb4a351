/*
 * Turns grid lines into CSV lines and writes them in GBK. ForEachCsvLine chooses the lines of a
 * layout and their order, CsvText splits each at its bars, and GridCsvField and CsvField decide on
 * blanks, guarding and quoting. WriteCsv gathers the bytes in one GbkCsv, whose buffer it empties
 * to the device block by block, and a failed write stops the walk. Records may skip the text stage
 * through the appendPlain and appendNumber methods of GbkCsv, which must therefore yield the same
 * bytes as the long way or refuse.
 */
#include "grid/GridCsv.h"

#include <QFile>
#include <QIODevice>
#include <QStringEncoder>

#include "core/TextUtil.h"

namespace {

bool NeedsQuotes(const QString &s)
{
    for (const QChar c : s)
        if (c == QLatin1Char('"') || c == QLatin1Char(',') || c == QChar(13) || c == QChar(10))
            return true;
    return false;
}

// Whether field `column` of a line of the layout sits in a number column.
bool NumberColumn(GridLayout layout, int column)
{
    // Columns count from 0 in the order the line composers in Grid.cpp use. The journal remark is
    // column 5, or 6 with the running balance, and stays text even when it looks like a number.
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
    // Checks the shape only, from left to right, and accepts when nothing is left over: "  -12.5 "
    // passes, while "-5+A1" stops at the second sign and fails. A blank cell fails for want of a
    // digit or point.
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
    // Digits and points may come in any mix; the value itself is not parsed.
    while (digit(i) || (i < n && s.at(i) == QLatin1Char('.')))
        ++i;
    if (i == first)
        return false;
    if (i < n && (s.at(i) == QLatin1Char('E') || s.at(i) == QLatin1Char('e'))) {
        qsizetype k = i + 1;
        if (k < n && (s.at(k) == QLatin1Char('-') || s.at(k) == QLatin1Char('+')))
            ++k;
        const qsizetype digits = k;
        while (digit(k))
            ++k;
        // The exponent is taken only when digits follow it. In "5E" the index stays on the E and
        // the final comparison fails; in "1E+20" it moves to the end.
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
    // The text after the last bar is a field even when empty, so "a│b│" gives "a,b," with a comma
    // at the end.
    for (int column = 0;; ++column) {
        const qsizetype bar = line.indexOf(kGridBar, from);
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

QString GridCsvField(QStringView cell, GridLayout layout, int column, bool collapse)
{
    QString field;
    if (collapse) {
        field.reserve(cell.size());
        for (const QChar c : cell) {
            // Only U+0020 collapses, and nothing is trimmed: a filled cell keeps one blank where
            // the filling was.
            if (c == QLatin1Char(' ') && !field.isEmpty() && field.back() == QLatin1Char(' '))
                continue;
            field += c;
        }
    } else {
        field = cell.toString();
    }
    // A number in a number column is exempt from the apostrophe. Most start with a filling blank
    // anyway, but "-1234567.125" is 1080 units wide, gets no filling and starts with its minus
    // sign. The same text in the item or remark column is guarded.
    return CsvField(field, !(NumberColumn(layout, column) && IsNumberText(field)));
}

// One entry for each UTF-16 unit, filled on first use. An entry holds the byte count above bit 16
// and the bytes below it, so 0 can mean "not looked up yet".
GbkCsv::GbkCsv() : codes_(0x10000, 0) {}

void GbkCsv::appendSlow(QStringView text)
{
    // Characters GBK has no code for come out as "?".
    QStringEncoder gbk("GBK", QStringConverter::Flag::Stateless);
    bytes_.append(gbk.encode(text));
}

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
        // A round puts at most two bytes into the buffer, so two free places are enough before
        // each one.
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
                // appendSlow writes straight to bytes_, so what is waiting in the buffer has to go
                // first to keep the order.
                flush();
                appendSlow(text.mid(i, 2));
                ++i;
            } else {
                buf[k++] = '?';
            }
            continue;
        }
        quint32 &code = codes_[u];
        if (code == 0) {
            QStringEncoder gbk("GBK", QStringConverter::Flag::Stateless);
            const QByteArray b = gbk.encode(QStringView(&p[i], 1));
            if (b.size() == 1) {
                code = (1u << 16) | uchar(b[0]);
            } else if (b.size() == 2) {
                code = (2u << 16) | (quint32(uchar(b[0])) << 8) | uchar(b[1]);
            } else {
                // A result of any other length does not fit an entry: it is written directly,
                // after the buffer, and looked up again next time.
                flush();
                bytes_.append(b);
                continue;
            }
        }
        // The lead byte goes first: the entry 0x2B0A1 has count 2 and gives B0, then A1.
        if ((code >> 16) == 2)
            buf[k++] = char((code >> 8) & 0xFF);
        buf[k++] = char(code & 0xFF);
    }
    flush();
}

namespace {
// The same characters as kFormulaStarts in CsvField. The two sets must stay alike, or the short
// way would write a field bare that the long way guards.
bool FormulaStart(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
}
}  // namespace

// Writes what GridTextCell(text, w) becomes after collapsing, without building it: "AB" in a cell
// of 890 gives "AB" and one blank, an empty text a single blank. False means nothing was appended
// and the caller must take the long way. Like the two methods below, it writes no comma; that is
// left to the caller.
bool GbkCsv::appendPlainCell(QStringView text, int w)
{
    const qsizetype n = text.size();
    // Plain ASCII is 90 units a character, so the first test makes sure that at least one filling
    // blank follows the text. The limit of 250 keeps the text and that blank within the buffer.
    if (n * 90 >= w || n > 250 || (n > 0 && FormulaStart(text.front())))
        return false;
    char buf[256];
    char last = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.utf16()[i];
        // Refuses whatever would need quotes, another width, a GBK lookup or collapsing; buf is
        // still local here, so bytes_ stays untouched.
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

// For text without filling, such as what follows the last bar. Characters outside ASCII are
// welcome, since append encodes them, but a bar is refused because CsvText would split the field
// there.
bool GbkCsv::appendPlainField(QStringView text)
{
    if (!text.isEmpty() && FormulaStart(text.front()))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char(',') || c == QChar(13) || c == QChar(10) ||
            c == kGridBar || (c == QLatin1Char(' ') && i > 0 && text.at(i - 1) == QLatin1Char(' ')))
            return false;
    }
    append(text);
    return true;
}

bool GbkCsv::appendNumberCell(double value)
{
    // GridNumberField fills NumStr's text to 1000 units with blanks, which
    // collapse to one; a number text stays bare.
    const QString t = NumStr(value);
    // The shape test also guarantees ASCII, so the cast to char below loses nothing; 60 characters
    // and a blank fit the buffer.
    if (!IsNumberText(t) || t.size() > 60)
        return false;
    char buf[64];
    qsizetype len = 0;
    // The same limit as in GridNumberField: 11 characters are 990 wide and get a blank, 12 are
    // 1080 and get none.
    if (GridWidth(t) < 1000)
        buf[len++] = ' ';
    for (const QChar c : t)
        buf[len++] = char(c.unicode());
    bytes_.append(buf, len);
    return true;
}

QByteArray GbkCsv::encoded(QStringView text)
{
    QByteArray kept;
    // Sets the gathered bytes aside so that append starts on an empty array, then swaps them back;
    // kept ends up with the encoding of text alone, and the code table is shared with the other
    // calls.
    std::swap(kept, bytes_);
    append(text);
    std::swap(kept, bytes_);
    return kept;
}

QString CsvField(const QString &text, bool textCell)
{
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    // Spreadsheets read a field with such a start as a formula; the apostrophe makes it text.
    const bool guard = textCell && !text.isEmpty() && kFormulaStarts.contains(text.front());
    if (!guard && !NeedsQuotes(text))
        return text;
    // The apostrophe goes in before the quoting so that it lands inside the quotes: the text =1,2
    // comes out as "'=1,2".
    QString field = guard ? QLatin1Char('\'') + text : text;
    if (!NeedsQuotes(field))
        return field;
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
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
    // Leaves the line in text so that it is composed once for both the test and the visit. Rule
    // lines carry crosses instead of bars and drop out here, while blank cells do have bars and
    // pass.
    auto hasBar = [&](int i, QString &text) {
        text = lines.line(i);
        return text.contains(kGridBar);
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
            // Starts at 0, so header lines with a bar are exported and selected too. The last
            // three lines are left out, and a list of fewer than four lines exports nothing.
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
                // A record goes to visitRecord without its line being composed; another line
                // counts only if it has an id. Either visitor returning false ends the walk, while
                // an empty id just moves on.
                if (k >= 0 ? !visitRecord(i, k)
                           : !lines.id(i).isEmpty() && !visit(i, CsvText(lines.line(i), true, layout), true))
                    return false;
            }
            // The fourth line from the end, just before three closing lines, is written with its
            // padding and not selected.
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
    // Callers of this form want text, so a record's line is composed here and collapsed like any
    // other data line.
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
    // An alias of the buffer inside csv: whatever csv appends shows up here, and clearing it
    // empties csv.
    QByteArray &block = csv.bytes();
    block.reserve(1 << 16);
    bool ok = true;
    auto flush = [&]() {
        // A short write counts as a failure too. ok remembers it, as the block is cleared either
        // way.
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
        // The size is checked only after a whole line, so a block ends at a line end and may
        // exceed 60000 bytes by the length of its last line.
        return block.size() < 60000 || flush();
    };
    auto visit = [&](int i, const QString &text, bool select) {
        // Called before the line is added to the block, so the caller may hear of a line well
        // before its bytes reach the device.
        if (select && beforeLine)
            beforeLine(i);
        csv.append(text);
        return lineEnd();
    };
    auto visitRecord = [&](int i, int k) {
        if (beforeLine)
            beforeLine(i);
        // appendCsv returning false has appended nothing, so the composed line can follow without
        // leaving half a record behind.
        if (!records || !records->appendCsv(k, csv))
            csv.append(CsvText(lines.line(i), true, layout));
        return lineEnd();
    };
    ForEachCsvLine(layout, lines, visit, visitRecord);
    // The walk's own result is not needed, since a failed flush is kept in ok. Testing ok first
    // prevents another write after a failure.
    return ok && (block.isEmpty() || flush());
}

bool AppendCsv(const QString &path, GridLayout layout, const GridLines &lines, QString *error,
               const std::function<void(int)> &beforeLine)
{
    QFile f(path);
    // Append mode keeps what the file already holds and adds the lines after it; blocks written
    // before a failure stay in the file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    if (!WriteCsv(f, layout, lines, error, beforeLine))
        return false;
    // QFile buffers its writes, so an error such as a full disk may show only now; without this
    // check the export would report success.
    if (!f.flush()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    f.close();
    return true;
}

}  // namespace

// The last line the export selects: found from the end, as the lines after it
// are few.
int GridCsvLastSelected(GridLayout layout, const GridLines &lines)
{
    // The conditions repeat those under which ForEachCsvLine selects a line and must change with
    // them. For a journal only ids are asked, so no line is composed; -1 means that nothing is
    // selected.
    const int n = lines.count();
    for (int i = n - 1; i >= 0; --i) {
        switch (layout) {
            case GridLayout::Summary:
                if (i >= 2 && lines.line(i).contains(kGridBar))
                    return i;
                break;
            case GridLayout::Balance:
                if (i <= n - 4 && lines.line(i).contains(kGridBar))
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

bool ExportGridCsv(QIODevice &out, GridLayout layout, const QStringList &lines, const QStringList &ids,
                   QString *error, const std::function<void(int)> &beforeLine)
{
    // GridTextLines only refers to the two lists, which is enough because the view does not
    // outlive this call.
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
