#pragma once

#include <QString>

#include "grid/Grid.h"
#include "grid/ReportTable.h"

class GridList;

// The export commands of the grid windows: the save dialogs, the file
// written while the selection runs down the list (GridCsv.h writes it), the
// closing messages and the file opened.

// The export command of a window whose caption is windowCaption: the journal
// first insists on listed entries; asks for the file (SaveCsvDialog), appends
// the lines while the selection runs down the list (moved, with Ui::DoEvents,
// every 20 ms and at the last line written),
// reports a write failure under "导出失败", asks whether to open the file and
// opens it on Yes. Returns true when the file was written completely.
bool ExportGridCsv(GridList &list, GridLayout layout, const QString &windowCaption);

// The export command of a window offering both file types: the journal first
// insists on listed entries; the save dialog offers the CSV and the workbook;
// a CSV is appended as ExportGridCsv does, a workbook (table under heading)
// is written anew, an existing file replaced only after the usual question;
// then the same messages as the CSV export. Returns true when written completely.
bool ExportGrid(GridList &list, GridLayout layout, const QString &windowCaption, const ReportHeading &heading,
                const ReportTable &table);

enum class ExportType { Csv, Workbook };
struct ExportTarget {
    QString path;  // "" when cancelled
    ExportType type = ExportType::Csv;
};
// The save dialog of an export with two file types, "Excel文件（CSV格式）" and
// "Excel 工作簿 (*.xlsx)"; the path's ending follows the chosen type.
ExportTarget SaveExportDialog(const QString &prefix);
// The path with ".xlsx" appended unless it already ends in it (any letter case).
QString WorkbookPathWithEnding(const QString &path);

// The save dialog: title prefix + " 导出到Excel文件", filter
// "Excel文件（CSV格式）(*.csv)", start folder App().AppFolder. "" when
// cancelled; otherwise the path, with ".csv" appended unless it already ends in
// ".csv" (any letter case).
QString SaveCsvDialog(const QString &prefix);
// Where the export dialogs start: the folder last exported to (kept in the
// user's settings), else the program's folder when the user may write there,
// else the user's documents folder.
QString ExportStartFolder();
void RememberExportFolder(const QString &chosenPath);
// The path as SaveCsvDialog returns it for a chosen path.
QString CsvPathWithEnding(const QString &path);
// Opens the written file with the desktop (ShellOpenFile); "指定文件已经被移除！"
// when it is gone, the "not supported" message when no shell can be asked.
void OpenExported(const QString &path);
