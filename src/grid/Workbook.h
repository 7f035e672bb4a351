#pragma once

#include <QDateTime>
#include <QString>

#include "grid/ReportTable.h"

// Writes table as a new Excel workbook at path (an existing file is
// replaced): one sheet named after the heading's title, the heading as a
// title row, a bold frozen row of column headings, one row per table row with
// texts whole and numbers as numeric cells, the totals row in bold, column
// widths fitted to the content; the operator and the export time go into the
// workbook's properties. false and *error set to the system's text when the
// file cannot be written.
bool WriteWorkbook(const QString &path, const ReportHeading &heading, const ReportTable &table,
                   const QString &operatorName, const QDateTime &exportTime, QString *error = nullptr);

// The sheet name Excel accepts for a title: []:*?/\ become "_", at most 31
// characters, never empty.
QString WorkbookSheetName(const QString &title);
// Width in Excel's character units of a text as shown: 1 for ASCII, 2 for
// every other character.
int WorkbookTextWidth(const QString &text);
