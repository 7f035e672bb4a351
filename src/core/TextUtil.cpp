#include "core/TextUtil.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/AppState.h"
#include "core/Gateway.h"

QString CleanTxt(const QString &s)
{
    const QChar blank = QLatin1Char(' ');
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == blank)
        ++b;
    while (e > b && s.at(e - 1) == blank)
        --e;
    QString t;
    t.reserve(e - b);
    for (qsizetype i = b; i < e; ++i) {
        const QChar c = s.at(i);
        switch (c.unicode()) {
            case u'\'':
            case 10:
            case 13:
                break;
            case u',':
                t += QChar(0xFF0C);
                break;
            case 0x2502:
                t += QLatin1Char('|');
                break;
            case 0x2500:
                t += QLatin1Char('-');
                break;
            default:
                t += c;
        }
    }
    return t;
}

QString VisibleText(const QString &s)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && !IsHiddenFormatChar(p[i]))
        ++i;
    if (i == n)
        return s;
    QString t;
    t.reserve(n - 1);
    t.append(QStringView(s).left(i));
    for (; i < n; ++i)
        if (!IsHiddenFormatChar(p[i]))
            t.append(QChar(p[i]));
    return t;
}

namespace {

// Plain decimal text of a 'g'-formatted number that may carry an exponent.
QString ExpandExponent(const QString &g)
{
    const qsizetype e = g.indexOf(QLatin1Char('e'));
    if (e < 0)
        return g;
    QString mant = g.left(e);
    const int exp = g.mid(e + 1).toInt();
    QString sign;
    if (mant.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        mant.remove(0, 1);
    }
    qsizetype point = mant.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = mant.size();
    QString digits = mant;
    digits.remove(QLatin1Char('.'));
    // the decimal point moves from `point` to `point + exp`
    qsizetype newPoint = point + exp;
    if (newPoint <= 0) {
        digits = QString(-newPoint, QLatin1Char('0')) + digits;
        newPoint = 0;
    } else if (newPoint > digits.size()) {
        digits += QString(newPoint - digits.size(), QLatin1Char('0'));
    }
    QString intPart = digits.left(newPoint);
    QString frac = digits.mid(newPoint);
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    return sign + intPart + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac);
}

// Rounds the unsigned decimal text s ("123.456789123") to `places` decimals,
// halves away from zero, and drops trailing zeros.
QString RoundDecimalText(const QString &s, int places)
{
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    if (point < 0 || s.size() - point - 1 <= places)
        return s;
    QString digits = s.left(point) + s.mid(point + 1, places);
    const bool up = s.at(point + 1 + places) >= QLatin1Char('5');
    if (up) {
        qsizetype i = digits.size() - 1;
        while (i >= 0) {
            if (digits.at(i) == QLatin1Char('9')) {
                digits[i] = QLatin1Char('0');
                --i;
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
    }
    const qsizetype intLen = digits.size() - places;
    QString intPart = digits.left(intLen);
    QString frac = digits.mid(intLen);
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    return frac.isEmpty() ? intPart : intPart + QLatin1Char('.') + frac;
}

}  // namespace

namespace {
// The text of x when it is a whole number of cents give or take the dust of
// adding them up (a ledger's quantities and their sums): then its 15-digit
// text is the cents written out, made here without formatting x.
std::optional<QString> CentsText(double x)
{
    const double a = std::abs(x);
    if (!(a >= 0.01 && a < 1e11))
        return std::nullopt;
    const double c = std::nearbyint(x * 100);
    // The 15th significant digit of x, for x between 10^e and 10^(e+1).
    static constexpr double kPow[] = {1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
    static constexpr double kDigit[] = {1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10,
                                        1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4};
    int e = 0;
    while (a >= kPow[e + 1])
        ++e;
    // Within a quarter of that digit of c/100, x rounds to c/100 there; and
    // within a quarter of the eighth decimal, the eight-place rounding of
    // its 15-digit text gives c/100 too.
    if (!(std::abs(x - c / 100) <= 0.25 * std::max(kDigit[e], 1e-8)))
        return std::nullopt;
    const qint64 cents = qint64(std::abs(c));
    if (cents == 0)
        return std::nullopt;
    char buf[32];
    char *end = buf + sizeof buf;
    char *p = end;
    const int frac = int(cents % 100);
    if (frac != 0) {
        if (frac % 10 != 0)
            *--p = char('0' + frac % 10);
        *--p = char('0' + frac / 10);
        *--p = '.';
    }
    qint64 whole = cents / 100;
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole > 0);
    if (c < 0)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}
}  // namespace

QString NumStr(double x)
{
    // Below 4e-9 the eight-place rounding leaves nothing (the dust of a sum
    // that is 0).
    if (x == 0 || !std::isfinite(x) || std::abs(x) < 4e-9)
        return QStringLiteral("0");
    if (const std::optional<QString> cents = CentsText(x))
        return *cents;
    QString s = ExpandExponent(QString::number(x, 'g', 15));
    QString sign;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        sign = s.left(1);
        s.remove(0, 1);
    }
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    // The eight-place rounding works on the 15-digit text, so a half there
    // rounds away from zero as written.
    if (point >= 0 && s.size() - point - 1 > 8)
        s = RoundDecimalText(s, 8);
    if (s.startsWith(QLatin1Char('.')))
        s.prepend(QLatin1Char('0'));
    // A value that rounds to nothing carries no sign.
    if (s == QLatin1String("0"))
        return s;
    if (sign == QLatin1String("+"))
        sign.clear();
    return sign + s;
}

int NumStrWidth(double x)
{
    if (x == 0 || !std::isfinite(x))
        return 1;
    // The same 15 significant digits as NumStr, and its eight-place rounding
    // counted on them; NumStr itself is asked only to expand an exponent.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
    std::string_view t(buf, size_t(r.ptr - buf));
    if (r.ec != std::errc() || t.find('e') != std::string_view::npos)
        return int(NumStr(x).size());
    const int sign = t.front() == '-' ? 1 : 0;
    t.remove_prefix(size_t(sign));
    const size_t point = t.find('.');
    if (point == std::string_view::npos || t.size() - point - 1 <= 8)
        return sign + int(t.size());
    char digits[40];
    size_t n = 0;
    for (size_t i = 0; i < point + 9; ++i)
        if (i != point)
            digits[n++] = t[i];
    size_t intLen = point;
    if (t[point + 9] >= '5') {
        size_t i = n;
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i > 0)
            ++digits[i - 1];
        else
            ++intLen;  // a carry out of the first digit: "9.99" becomes "10"
    }
    size_t frac = 8;
    while (frac > 0 && digits[n - 9 + frac] == '0')
        --frac;
    const bool zero = intLen == 1 && digits[0] == '0' && frac == 0;
    if (zero)
        return 1;  // a value that rounds to nothing carries no sign
    return sign + int(intLen + (frac > 0 ? frac + 1 : 0));
}

double ShownValue(double x)
{
    return NumericValue(NumStr(x));
}

QString ServerTextKey(const QString &text, bool foldCase, bool foldWidth)
{
    QString s = text;
    if (foldWidth) {
        for (QChar &c : s) {
            const char16_t u = c.unicode();
            if (u >= 0xFF01 && u <= 0xFF5E)
                c = QChar(char16_t(u - 0xFF01 + 0x21));
            else if (u == 0x3000)
                c = QLatin1Char(' ');
        }
        qsizetype n = s.size();
        while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
            --n;
        s.truncate(n);
    }
    return foldCase ? s.toCaseFolded() : s;
}

QString Dialect::textKey(const QString &text) const
{
    return ServerTextKey(text, caseInsensitiveText, widthInsensitiveText());
}

QString DateStr(const QDate &d)
{
    return QString::number(d.year()) + QLatin1Char('-') +
           QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) + QLatin1Char('-') +
           QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

QDateTime LocalNow()
{
    if (App().Hooks.now)
        return App().Hooks.now();
    return QDateTime::currentDateTime();
}

QString TimeStr()
{
    const QTime t = LocalNow().time();
    return QStringLiteral("%1:%2")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

namespace {

QDateTime Today()
{
    return QDateTime(LocalNow().date(), QTime(0, 0));
}

// The complete forms: year-month-day with "-" or "/", optionally a time with
// or without seconds and fraction, as typed or as the database clients give
// their date-time values ("2026-12-18 14:30:05", "2026-12-18T14:30:05.123",
// with a zone suffix from PostgreSQL). The zone is ignored: the date is the
// one the server wrote.
std::optional<QDateTime> CompleteDate(const QString &s)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})([-/])(\\d{1,2})\\2(\\d{1,2})"
                       "(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?)?"
                       "(?: ?(?:Z|[+-]\\d{2}(?::?\\d{2})?))?$"));
    const QRegularExpressionMatch m = re.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!d.isValid())
        return std::nullopt;
    QTime t(0, 0);
    if (m.hasCaptured(5)) {
        int ms = 0;
        if (m.hasCaptured(8))
            ms = QString(m.captured(8) + QStringLiteral("00")).left(3).toInt();
        t = QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.hasCaptured(7) ? m.captured(7).toInt() : 0,
                  ms);
        if (!t.isValid())
            return std::nullopt;
    }
    return QDateTime(d, t);
}

// Text before the first blank, or the whole text without a blank.
QString FirstPart(const QString &t)
{
    const qsizetype p = t.indexOf(QLatin1Char(' '));
    return p < 0 ? t : t.left(p);
}

}  // namespace

QDateTime ParseDate(QString &s)
{
    s = CleanTxt(s);
    if (s.isEmpty())
        return Today();
    if (const auto full = CompleteDate(s))
        return *full;

    QString t;
    t.reserve(s.size());
    for (const QChar c : s)
        t += (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? c : QLatin1Char(' ');
    const QString two = QStringLiteral("  ");
    const QString one = QStringLiteral(" ");
    t.replace(two, one);
    t.replace(two, one);
    t = t.trimmed();

    QString yy;
    bool yearFirst = true;
    for (int y = 2000; y <= 2029; ++y) {
        const QString ys = QString::number(y);
        if (t.contains(ys)) {
            yy = ys;
            break;
        }
    }
    if (!yy.isEmpty()) {
        yearFirst = t.startsWith(yy);
        t.remove(yy);
        t = t.trimmed();
    } else {
        const qsizetype p = t.indexOf(QLatin1Char(' '));
        if (p <= 0)
            return Today();
        QString first = t.left(p);
        if (first.size() > 2)
            first = first.right(2);
        yy = QStringLiteral("20") + first.rightJustified(2, QLatin1Char('0'));
        t = t.mid(p + 1).trimmed();
    }
    if (t.isEmpty())
        t = QStringLiteral("1 1");
    QString a;
    const qsizetype p = t.indexOf(QLatin1Char(' '));
    if (p < 0) {
        a = t;
        t.clear();
    } else {
        a = t.left(p);
        t = t.mid(p + 1).trimmed();
    }
    const QString b = t.isEmpty() ? QStringLiteral("1") : FirstPart(t);

    bool okY = false, okM = false, okD = false;
    const int year = yy.toInt(&okY);
    const int month = (yearFirst ? a : b).toInt(&okM);
    const int day = (yearFirst ? b : a).toInt(&okD);
    const QDate d = (okY && okM && okD) ? QDate(year, month, day) : QDate();
    // Numbers that make no calendar date (month 13, day 32) give today, like
    // a text without a date.
    if (!d.isValid())
        return Today();
    return QDateTime(d, QTime(0, 0));
}

QDateTime ParseDate(const QString &s)
{
    QString copy = s;
    return ParseDate(copy);
}

double NumericValue(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    qsizetype digits = 0;
    while (i < n && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && text.at(i).unicode() < 128 && text.at(i).isDigit()) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0;
    qsizetype end = i;
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == QLatin1Char('+') || text.at(j) == QLatin1Char('-')))
            ++j;
        qsizetype expDigits = 0;
        while (j < n && text.at(j).unicode() < 128 && text.at(j).isDigit()) {
            ++j;
            ++expDigits;
        }
        if (expDigits > 0)
            end = j;
    }
    // The span holds ASCII only: read without Qt's locale machinery, which
    // took more time than the statement in reports of a thousand items.
    char buf[64];
    qsizetype from = start;
    if (text.at(from) == QLatin1Char('+'))
        ++from;
    if (end - from < qsizetype(sizeof buf)) {
        for (qsizetype k = from; k < end; ++k)
            buf[k - from] = char(text.at(k).unicode());
        double v = 0;
        const auto [stop, ec] = std::from_chars(buf, buf + (end - from), v);
        if (ec == std::errc() && stop == buf + (end - from))
            return v;
    }
    bool ok = false;
    const double v = QStringView(text).mid(start, end - start).toDouble(&ok);
    return ok ? v : 0;
}

QString ServerNow()
{
    AppState &app = App();
    const QDate today = LocalNow().date();
    if (!app.ServerDate.isEmpty() && app.ServerDateDay == today.day() &&
        (!app.ServerDateLocal.isValid() || app.ServerDateLocal == today))
        return app.ServerDate;

    // With no answer ("") ParseDate gives the local date.
    KeepServerNow(RunQuery(CurrentDialect().serverNowSql).value());
    return app.ServerDate;
}

void KeepServerNow(const QString &text)
{
    AppState &app = App();
    const QDate today = LocalNow().date();
    app.ServerDate = DateStr(ParseDate(text).date());
    app.ServerDateDay = today.day();
    app.ServerDateLocal = today;
}

std::optional<QUrl> WebAddress(const QString &text)
{
    // Addresses come from the server and the deployment: only a whole
    // http or https address with a host is one, never a file or a program.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString scheme = text.left(colon).toLower();
    if (colon < 0 || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !text.mid(colon).startsWith(QLatin1String("://")))
        return std::nullopt;
    return url;
}

void ShellOpen(const QString &target)
{
    const auto url = WebAddress(target);
    if (url && App().Hooks.shellOpen)
        App().Hooks.shellOpen(url->toString(QUrl::FullyEncoded));
}

void ShellOpenFile(const QString &path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile())
        return;
    if (App().Hooks.shellOpen)
        App().Hooks.shellOpen(QUrl::fromLocalFile(fi.absoluteFilePath()).toString(QUrl::FullyEncoded));
}

QString ShownLimit(const QString &text)
{
    if (text.size() <= MaxShownChars)
        return text;
    qsizetype n = MaxShownChars;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

QString NumberText(double d)
{
    if (!std::isfinite(d))
        return QString::number(d);
    if (d == 0)
        return QStringLiteral("0");
    return QString::number(d, 'f', QLocale::FloatingPointShortest);
}
