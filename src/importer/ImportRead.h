#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Reading the lines a shop brings in: a CSV file (UTF-8 or GBK, with or
// without a byte order mark; comma, semicolon or tab between fields; quoted
// fields may hold line breaks), a workbook (.xlsx) or cells pasted from a
// spreadsheet. Whatever the source, the result is a table of texts.

// Refused before anything is read.
constexpr qint64 ImportMaxFileBytes = 50LL * 1024 * 1024;
constexpr int ImportMaxLines = 1000000;
// The parts of a workbook, unpacked, together.
constexpr qint64 ImportMaxUnpackedBytes = 200LL * 1024 * 1024;

struct ImportTable {
    QString refusal;  // "" when read; else why not, and rows is empty
    // Shown to the user: "CSV（UTF-8）", "CSV（GBK）", "CSV（UTF-16）" (Excel's
    // Unicode text), "XLSX", "粘贴的单元格"; "" when refused.
    QString format;
    // Every record, the header line included, each cell as text: numbers
    // as written ("10.25"), date cells as "yyyy-MM-dd hh:mm:ss".
    QList<QStringList> rows;
    // For each row, the line of the file where it starts (a quoted field
    // may span lines) or the sheet's row number, from 1.
    QList<int> lines;
};

// A workbook by its contents (a zip archive), anything else as CSV.
ImportTable ReadImportFile(const QString &path);
ImportTable ReadCsv(const QByteArray &bytes);
ImportTable ReadXlsx(const QString &path);
// Tab-separated text as a spreadsheet puts on the clipboard.
ImportTable ReadPasted(const QString &text);
