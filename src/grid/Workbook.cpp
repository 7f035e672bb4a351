#include "grid/Workbook.h"

#include <xlsxwriter.h>

#include <QDate>
#include <QFile>
#include <QList>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/TextUtil.h"

namespace {

// Widths in Excel's units: the widest cell and a little air, within limits
// that keep a sheet of long remarks usable (the text stays whole in its cell).
constexpr int kMinWidth = 6;
constexpr int kMaxWidth = 100;

// Width of UTF-8 text as WorkbookTextWidth counts it: 1 for an ASCII byte, 2
// for the first byte of any other character, nothing for the bytes after it.
int Utf8Width(const char *s, qsizetype n)
{
    int w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        w += b < 0x80 ? 1 : (b >= 0xC0 ? 2 : 0);
    }
    return w;
}

// One column of the sheet as it is written: its widest cell so far, and the
// UTF-8 of the text written last, kept for the next row that repeats it (an
// operator, an item) and reused as the buffer of the next text otherwise.
struct Column {
    int width = 0;
    QString text;
    QByteArray utf8;
    int textWidth = 0;
};

lxw_error WriteCell(lxw_worksheet *ws, lxw_row_t row, lxw_col_t col, const ReportCell &cell,
                    lxw_format *format, Column &column, QStringEncoder &encoder)
{
    switch (cell.kind) {
        case ReportCell::Kind::Number:
            column.width = std::max(column.width, NumStrWidth(cell.number));
            return worksheet_write_number(ws, row, col, cell.number, format);
        case ReportCell::Kind::Text:
            // Shared texts compare by their data first: the journal's
            // operators and items are one string each.
            if (cell.text.constData() != column.text.constData() || cell.text != column.text) {
                column.text = cell.text;
                column.utf8.resize(encoder.requiredSpace(cell.text.size()) + 1);
                char *end = encoder.appendToBuffer(column.utf8.data(), cell.text);
                *end = 0;
                const qsizetype n = end - column.utf8.constData();
                // No character is wider than two units nor than its bytes.
                column.textWidth = std::min<qsizetype>(n, 2 * cell.text.size()) > column.width
                                       ? Utf8Width(column.utf8.constData(), n)
                                       : 0;
            }
            column.width = std::max(column.width, column.textWidth);
            return worksheet_write_string(ws, row, col, column.utf8.constData(), format);
        case ReportCell::Kind::Empty:
            break;
    }
    return format ? worksheet_write_blank(ws, row, col, format) : LXW_NO_ERROR;
}

// A time as the ledger writes it, "yyyy-MM-dd HH:mm", into *out; false for
// any other text or an impossible date, which then stays text in its cell.
// By hand: a journal of a million rows parses a million of them.
bool ParseTime(const QString &s, lxw_datetime *out)
{
    if (s.size() != 16 || s.at(4) != u'-' || s.at(7) != u'-' || s.at(10) != u' ' || s.at(13) != u':')
        return false;
    auto num = [&s](int from, int n, int *v) {
        *v = 0;
        for (int i = from; i < from + n; ++i) {
            const char16_t c = s.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            *v = *v * 10 + (c - u'0');
        }
        return true;
    };
    int y, mo, d, h, mi;
    if (!num(0, 4, &y) || !num(5, 2, &mo) || !num(8, 2, &d) || !num(11, 2, &h) || !num(14, 2, &mi))
        return false;
    // Excel's dates begin with 1900.
    if (y < 1900 || !QDate(y, mo, d).isValid() || h > 23 || mi > 59)
        return false;
    *out = lxw_datetime{y, mo, d, h, mi, 0};
    return true;
}

QString SystemText(lxw_error err)
{
    // The library opens the file itself; when that failed errno holds why.
    if ((err == LXW_ERROR_CREATING_XLSX_FILE || err == LXW_ERROR_CREATING_TMPFILE) && errno != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QString::fromUtf8(lxw_strerror(err));
}

}  // namespace

QString WorkbookSheetName(const QString &title)
{
    QString s = title;
    for (QChar &c : s)
        if (QStringLiteral("[]:*?/\\").contains(c))
            c = QLatin1Char('_');
    while (s.startsWith(QLatin1Char('\'')))
        s.remove(0, 1);
    while (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    // Excel counts characters; a pair of surrogates is one.
    QString cut;
    int n = 0;
    for (qsizetype i = 0; i < s.size() && n < 31; ++i, ++n) {
        cut += s.at(i);
        if (s.at(i).isHighSurrogate() && i + 1 < s.size())
            cut += s.at(++i);
    }
    return cut.trimmed().isEmpty() ? QStringLiteral("Sheet1") : cut;
}

int WorkbookTextWidth(const QString &text)
{
    int w = 0;
    for (const QChar c : text) {
        if (c.isLowSurrogate())
            continue;
        w += c.unicode() < 0x80 ? 1 : 2;
    }
    return w;
}

bool WriteWorkbook(const QString &path, const ReportHeading &heading, const ReportTable &table,
                   const QString &operatorName, const QDateTime &exportTime, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    // The library reports only a code; opening the file first gives the
    // system's own words for a folder that is missing or not writable.
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(probe.errorString());
    }

    lxw_workbook_options options{};
    // Rows go to disk as they are written: a journal of a million entries
    // needs no more memory than one of ten.
    options.constant_memory = LXW_TRUE;
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    if (!wb)
        return fail(SystemText(LXW_ERROR_MEMORY_MALLOC_FAILED));

    const QByteArray sheetName = WorkbookSheetName(heading.title).toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheetName.constData());
    if (!ws)
        ws = workbook_add_worksheet(wb, nullptr);

    lxw_format *titleFormat = workbook_add_format(wb);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 14);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *timeFormat = workbook_add_format(wb);
    format_set_num_format(timeFormat, "yyyy-mm-dd hh:mm");

    const QByteArray title = heading.title.toUtf8();
    const QByteArray author = operatorName.toUtf8();
    const QByteArray subject = heading.ledger.toUtf8();
    const QByteArray comments =
        (QStringLiteral("导出时间：") + exportTime.toString(QStringLiteral("yyyy-MM-dd HH:mm"))).toUtf8();
    lxw_doc_properties props{};
    props.title = const_cast<char *>(title.constData());
    props.subject = const_cast<char *>(subject.constData());
    props.author = const_cast<char *>(author.constData());
    props.comments = const_cast<char *>(comments.constData());
    props.created = time_t(exportTime.toSecsSinceEpoch());
    workbook_set_properties(wb, &props);

    const int columns = table.columnCount();
    worksheet_freeze_panes(ws, 2, 0);

    // One pass writes the cells and measures them: the sheet's column widths
    // are written with the sheet at the end, after the rows.
    QList<Column> cols(columns);
    QList<bool> times(columns);
    for (int c = 0; c < columns; ++c)
        times[c] = table.dateTime(c);
    QStringEncoder encoder(QStringEncoder::Utf8);
    lxw_error err = worksheet_write_string(ws, 0, 0, heading.line().toUtf8().constData(), titleFormat);
    for (int c = 0; c < columns && !err; ++c)
        err = WriteCell(ws, 1, lxw_col_t(c), ReportCell::Text(table.heading(c)), bold, cols[c], encoder);
    const int rows = table.rowCount();
    lxw_row_t row = 2;
    for (int r = 0; r < rows && !err; ++r, ++row)
        for (int c = 0; c < columns && !err; ++c) {
            const ReportCell cell = table.cell(r, c);
            lxw_datetime dt;
            if (times.at(c) && cell.kind == ReportCell::Kind::Text && ParseTime(cell.text, &dt)) {
                // Shown as the same 16 characters the text had.
                cols[c].width = std::max(cols[c].width, 16);
                err = worksheet_write_datetime(ws, row, lxw_col_t(c), &dt, timeFormat);
            } else {
                err = WriteCell(ws, row, lxw_col_t(c), cell, nullptr, cols[c], encoder);
            }
        }
    if (table.hasTotals())
        for (int c = 0; c < columns && !err; ++c)
            err = WriteCell(ws, row, lxw_col_t(c), table.total(c), bold, cols[c], encoder);
    for (int c = 0; c < columns && !err; ++c)
        err = worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c),
                                   std::clamp(cols.at(c).width + 2, kMinWidth, kMaxWidth), nullptr);

    errno = 0;
    const lxw_error closed = workbook_close(wb);
    if (err)
        return fail(SystemText(err));
    if (closed)
        return fail(SystemText(closed));
    return true;
}
