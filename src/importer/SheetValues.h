#pragma once

#include <QString>
#include <QStringView>

// Cell values of a workbook as a spreadsheet shows them.

// The shortest text that reads back as the same number, without an exponent
// from 1e-7 up to 1e21 ("10", "10.25", "-2.8", "0.00000001"), with one
// outside ("1e+21").
QString SheetNumberText(double value);
// Whether a number as written is already that text: at most 15 digits, none
// of them a leading or trailing zero too many, no exponent, not below 1e-7.
// Such text reads as one double only, and no shorter text reads as it.
bool IsShortestNumberText(QStringView text);

// A date serial number as "yyyy-MM-dd hh:mm:ss", rounded to the second.
// The 1900 system counts 1900-01-01 as 1 and keeps the spreadsheet's
// 1900-02-29 (60), so that 61 is 1900-03-01; 0 is the day before 1900-01-01.
// The 1904 system counts 1904-01-01 as 0. "" for a negative number or one
// after 9999-12-31.
QString SheetSerialText(double serial, bool date1904);

// Whether a number format shows a date or a time: the built-in formats
// 14-22, 27-36, 45-47 and 50-58.
bool IsBuiltInDateFormat(int numFmtId);
// Whether a format code shows a date or a time: y, m, d, h or s outside
// quoted text, brackets ([Red], [$-804]) and escaped characters.
bool IsDateFormatCode(QStringView code);

// Text of a workbook with its escapes _xHHHH_ turned into the characters.
QString SheetUnescape(const QString &text);
