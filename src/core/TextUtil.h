#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>

// Cleans user text before it is stored or compared: outer blanks, apostrophes
// and line breaks go; "," -> "，", "│" -> "|", "─" -> "-".
QString CleanTxt(const QString &s);
// Invisible format characters that reorder or hide text: directional marks,
// embeddings, overrides and isolates, zero-width characters, word joiners and
// invisible operators, the byte-order mark and the Arabic letter mark.
inline bool IsHiddenFormatChar(char16_t c)
{
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || c == 0x061C;
}
// Text as grids and lists show it: without the hidden format characters, so
// that a stored name cannot reverse the digits beside it. Stored text and
// conditions keep them.
QString VisibleText(const QString &s);
// Quantity text: 15 significant digits, at most eight decimals, never ".5".
QString NumStr(double x);
// The number of characters of NumStr(x), found without composing the text for
// the usual quantities (widths of a column of a hundred thousand numbers).
int NumStrWidth(double x);
// A value read from the server as text: the shortest form that reads back to
// the same double, never with an exponent ("10", "2.5", "-0.1").
QString NumberText(double d);
// Numeric value of a text, read as far as it forms a number (leading blanks,
// sign, digits, point, exponent); "" and text without a number give 0.
double NumericValue(const QString &text);
// The value as NumStr shows it (rounded to eight decimals): sums are compared
// and tested for zero at this precision, so two sums that show alike are equal
// whatever dust the server's additions left in their last bits.
double ShownValue(double x);
// The form under which a server's "=" and GROUP BY take two item names as
// one: foldCase ignores letter case; foldWidth also takes full-width ASCII
// (U+FF01..U+FF5E, U+3000) as its half-width form and ignores trailing blanks,
// as SQL Server's usual collations do.
QString ServerTextKey(const QString &text, bool foldCase, bool foldWidth);
// yyyy-mm-dd
QString DateStr(const QDate &d);
// HH:MM of the local clock.
QString TimeStr();
// Lenient date reader; s receives the cleaned text. Always returns a valid
// date (today when nothing can be made of the text).
QDateTime ParseDate(QString &s);
QDateTime ParseDate(const QString &s);
// The server's date yyyy-mm-dd, asked once per local day; local date on failure.
QString ServerNow();
// Keeps the server's date and time text (as the dialect's serverNowSql reads
// it) for ServerNow, when a statement read it beside other values.
void KeepServerNow(const QString &text);
// The address when text is a well-formed http or https address with a host.
std::optional<QUrl> WebAddress(const QString &text);
// Opens a web address (WebAddress) with the desktop; ignores anything else,
// local files and programs included.
void ShellOpen(const QString &target);
// Opens a file the user has just written (an export) with the desktop.
void ShellOpenFile(const QString &path);

// What a window shows at most of a ledger name, a vendor line or a text from
// the server: a megabyte name must not freeze the window that lays it out.
constexpr qsizetype MaxShownChars = 1000;
// The first MaxShownChars characters of text (never half a surrogate pair).
QString ShownLimit(const QString &text);

// The local clock; tests may replace it through App().Hooks.now.
QDateTime LocalNow();
