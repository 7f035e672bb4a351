#pragma once

#include <QList>
#include <QStringList>
#include <QStringView>

// Text split into records of fields, as CSV files and a spreadsheet's
// clipboard write them: a field that starts with a quote runs to the quote
// that closes it, "" inside stands for one quote, and separators and line
// breaks inside belong to the field.

struct DelimitedRecords {
    QList<QStringList> rows;
    QList<int> lines;  // where each record starts, from 1
    // Strict reading only: the line where a quoted field starts that never
    // closes (0 when all close); rows are then empty.
    int openQuoteLine = 0;
};

enum class QuoteRule {
    // A quote left open swallows the rest of the text: refused.
    Strict,
    // A quote left open is a quote like any other character, and so is every
    // quote after it (pasted text is taken as it comes).
    Lenient,
};

// Line breaks are CR LF, LF or CR, and a break inside a quoted field becomes
// LF. Records at the end without any text (empty lines, or only
// separators as spreadsheets write their formatted empty rows) are dropped.
DelimitedRecords SplitDelimited(QStringView text, QChar separator, QuoteRule rule);

// Comma, semicolon or tab: whichever the first record holds most of outside
// quotes; comma when it holds none or on a tie.
QChar DetectSeparator(QStringView text);

// The number of lines, not counting line breaks at the very end.
qsizetype CountLines(QByteArrayView bytes);
qsizetype CountLines(QStringView text);
