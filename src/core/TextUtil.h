#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Cleans user text before it is stored or compared: outer blanks, apostrophes
// and line breaks go; "," -> "，", "│" -> "|", "─" -> "-".
QString CleanTxt(const QString &s);
// Quantity text: 15 significant digits, at most eight decimals, never ".5".
QString NumStr(double x);
// Numeric value of a text, read as far as it forms a number (leading blanks,
// sign, digits, point, exponent); "" and text without a number give 0.
double NumericValue(const QString &text);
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
// Opens an http(s) address or an existing local file with the desktop; ignores
// anything else.
void ShellOpen(const QString &target);

// The local clock; tests may replace it through App().Hooks.now.
QDateTime LocalNow();
