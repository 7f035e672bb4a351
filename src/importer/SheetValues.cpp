/*
 * Turns the raw values of workbook cells into the text the import table holds. The sheet reader
 * keeps a number's own text if IsShortestNumberText accepts it; otherwise it parses the number and
 * formats it with SheetSerialText for date styles, or SheetNumberText when the style is no date or
 * the serial gives "". The two date format tests decide beforehand which styles count as dates.
 * The functions share no state, so the threads reading pieces of one sheet can call them side by
 * side.
 */
#include "importer/SheetValues.h"

#include <QDate>
#include <QLocale>
#include <cmath>

QString SheetNumberText(double value)
{
    // Negative zero compares equal to 0 and so gives "0", never "-0"; infinities and NaN end here
    // too.
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    const double a = std::fabs(value);
    const char form = a >= 1e-7 && a < 1e21 ? 'f' : 'g';
    return QString::number(value, form, QLocale::FloatingPointShortest);
}

bool IsShortestNumberText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && text.at(i) == u'-')
        ++i;
    const qsizetype intStart = i;
    while (i < n && text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9')
        ++i;
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && text.at(intStart) == u'0'))
        return false;
    const bool intZero = text.at(intStart) == u'0';
    // Counts significant digits: in "0.05" both zeros are left out and the count is 1, while in
    // "10.05" it is 4.
    qsizetype digits = intZero ? 0 : intDigits;
    if (i == n)
        return digits <= 15 && !(intZero && intStart == 1);  // not "-0"
    if (text.at(i) != u'.')
        return false;
    ++i;
    const qsizetype fracStart = i;
    qsizetype leadingZeros = 0;
    while (i < n && text.at(i).unicode() >= u'0' && text.at(i).unicode() <= u'9') {
        if (digits == 0 && text.at(i) == u'0')
            ++leadingZeros;
        else
            ++digits;
        ++i;
    }
    // The test for a final zero refuses "1.50" as well as "0.0" and "-0.0".
    if (i != n || i == fracStart || text.at(n - 1) == u'0')
        return false;
    // "0.0000001" is 1e-7, the smallest written without an exponent.
    return digits <= 15 && (!intZero || leadingZeros <= 6);
}

QString SheetSerialText(double serial, bool date1904)
{
    // 9999-12-31 is the last day either system shows.
    const double last = date1904 ? 2957003 : 2958465;
    // Written as a negation so that NaN is refused too; the bound is last + 1 because times on the
    // last day have a fraction.
    if (!(serial >= 0) || serial >= last + 1)
        return QString();
    // Rounding before the split lets a time carry into the next day: 1.999999 becomes 172800
    // seconds, day 2 at 00:00:00.
    qint64 seconds = std::llround(serial * 86400.0);
    qint64 days = seconds / 86400;
    const int ofDay = int(seconds % 86400);
    QDate date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else if (days == 60) {
        // The day the spreadsheet invented; no calendar has it.
        date = QDate();
    } else {
        // Two base dates step over day 60: 59 gives 1900-02-28 and 61 gives 1900-03-01.
        date = QDate(1899, 12, days < 60 ? 31 : 30).addDays(days);
    }
    // These defaults stay in place for day 60, whose date is invalid.
    int y = 1900, m = 2, d = 29;
    if (date.isValid())
        date.getDate(&y, &m, &d);
    // Rounding in the last half second of 9999-12-31 reaches year 10000, which four digits cannot
    // hold.
    if (y > 9999)
        return QString();
    // By hand: a sheet of a hundred thousand dates formats as many.
    char16_t out[19];
    auto put = [&out](int at, int value, int width) {
        for (int k = width - 1; k >= 0; --k, value /= 10)
            out[at + k] = char16_t(u'0' + value % 10);
    };
    put(0, y, 4);
    out[4] = u'-';
    put(5, m, 2);
    out[7] = u'-';
    put(8, d, 2);
    out[10] = u' ';
    put(11, ofDay / 3600, 2);
    out[13] = u':';
    put(14, ofDay / 60 % 60, 2);
    out[16] = u':';
    put(17, ofDay % 60, 2);
    return QString(reinterpret_cast<const QChar *>(out), 19);
}

bool IsBuiltInDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

bool IsDateFormatCode(QStringView code)
{
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t c = code.at(i).unicode();
        switch (c) {
            case u'"': {
                const qsizetype close = code.indexOf(u'"', i + 1);
                if (close < 0)
                    return false;
                i = close;
                break;
            }
            case u'[': {
                const qsizetype close = code.indexOf(u']', i + 1);
                if (close < 0)
                    return false;
                i = close;
                break;
            }
            // An escaped character, and the character after _ (a space as
            // wide as it) or * (repeated to fill the cell), are shown as such.
            case u'\\':
            case u'_':
            case u'*':
                ++i;
                break;
            case u'y':
            case u'Y':
            case u'm':
            case u'M':
            case u'd':
            case u'D':
            case u'h':
            case u'H':
            case u's':
            case u'S':
                return true;
            default:
                break;
        }
    }
    return false;
}

QString SheetUnescape(const QString &text)
{
    qsizetype at = text.indexOf(QLatin1StringView("_x"));
    if (at < 0)
        return text;
    auto hex = [](char16_t c) {
        if (c >= u'0' && c <= u'9')
            return int(c - u'0');
        if (c >= u'a' && c <= u'f')
            return int(c - u'a' + 10);
        if (c >= u'A' && c <= u'F')
            return int(c - u'A' + 10);
        return -1;
    };
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    // A match before from is the closing underscore of an escape already replaced: "_x005F_x0041_"
    // becomes "_x0041_", not "_A". After a failed match the search moves on by one character only,
    // so "_x_x0041_" still gives "_xA".
    for (; at >= 0; at = text.indexOf(QLatin1StringView("_x"), at + 1)) {
        if (at < from || at + 7 > text.size() || text.at(at + 6) != u'_')
            continue;
        int value = 0;
        bool ok = true;
        for (int k = 2; k < 6 && ok; ++k) {
            const int h = hex(text.at(at + k).unicode());
            ok = h >= 0;
            value = value * 16 + h;
        }
        if (!ok)
            continue;
        out.append(QStringView(text).sliced(from, at - from));
        out.append(QChar(char16_t(value)));
        from = at + 7;
    }
    out.append(QStringView(text).sliced(from));
    return out;
}
