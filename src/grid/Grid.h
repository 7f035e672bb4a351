#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "grid/GridList.h"
#include "grid/ReportTable.h"

class QComboBox;
class QIODevice;
class QWidget;

// The text grid shared by the journal (MxLst), the summary (HzLst) and the
// balance list (KcLst): every line is plain text, cells are cut or filled to a
// fixed width and closed by "│"; rule lines are made of "─" with "┼" / "┴".
//
// Widths are in units: U+0020..U+007E count 90, the hidden format characters
// (IsHiddenFormatChar) 0, every other character 180 (a character outside the
// BMP counts once, 180).

// The three layouts; the journal has two, with and without the running-balance
// column.
enum class GridLayout { Journal, JournalBalance, Summary, Balance };
enum class GridRuleKind { Separator, Bottom };

// ---- measuring and cells -----------------------------------------------------

// Sum of the widths of the characters of text.
int GridWidth(const QString &text);
// text cut at a character boundary or filled with spaces until its width is w
// (at least w when w is not a multiple of 90, never half a character), then "│".
QString GridTextCell(const QString &text, int w);
// A text cell of a single space.
QString GridBlankCell(int w);
// NumStr(value) with leading spaces until at least 1000 units wide (never cut),
// without the closing bar: the balance list's number field.
QString GridNumberField(double value);
// GridNumberField(value) + "│".
QString GridNumberCell(double value);
// The fewest "─" whose width is at least w, then junction.
QString GridRuleSegment(int w, QChar junction);

// ---- whole lines (itemWord / qtyWord: the ledger's two type keywords) ----------

// The rule line of a layout: row separator ("┼") or bottom line ("┴"); the
// summary's tail segment always ends with "┼".
QString GridRuleLine(GridLayout layout, GridRuleKind kind);
// The spacer line: a blank cell for each column with a cell width (the journal
// with the balance column adds one space after them).
QString GridSpacerLine(GridLayout layout);
// The caption line (the journal ends it with "  备注" without a cell).
QString GridCaptionLine(GridLayout layout, const QString &itemWord, const QString &qtyWord);
// The two header lines: spacer line, caption line.
QStringList GridHeaderLines(GridLayout layout, const QString &itemWord, const QString &qtyWord);
// The three closing lines: separator-like line (balance list: item segment with
// "┼", quantity segment with "┴"), spacer line, bottom line.
QStringList GridClosingLineTexts(GridLayout layout);

// Journal data line. A negative quantity q goes to the decrease column as -q,
// anything else (0 included) to the increase column. runningBalance is given
// exactly when the running-balance column is shown. The remark follows as is.
QString JournalDataLine(const QString &op, const QString &time, const QString &item, double qty,
                        std::optional<double> runningBalance, const QString &remark);
// Journal totals line; balanceSum given exactly when the balance column is shown.
QString JournalTotalsLine(double increase, double decrease, std::optional<double> balanceSum);

QString SummaryDataLine(const QString &item, double opening, double increase, double decrease,
                        double closing);
QString SummaryTotalsLine(double opening, double increase, double decrease, double closing);
QString SummaryBlankLine();

// Item cell, two spaces, number field (no bar at the end).
QString BalanceDataLine(const QString &item, double quantity);
// "   合计：" cell and the number field, without the two spaces.
QString BalanceTotalsLine(double total);
QString BalanceBlankLine();

// A line as the list paints it: each cell (the text up to and including its
// bar; the remark after the last bar) as its own run, with its left edge in
// units, the hidden format characters dropped, at most MaxShownChars of each.
struct GridRun {
    int left;
    QString text;
};
QList<GridRun> GridRuns(const QString &line);

// Whether line is a rule line (its first character is "─").
bool IsGridRuleLine(const QString &line);

// ---- operations on a window's list ---------------------------------------------

// Appends one rule line (with an empty id).
void GridRule(GridList &list, GridLayout layout, GridRuleKind kind);
// Clears the list (lines and ids), appends the two header lines with empty ids
// and disables each widget of toDisable (the window's Cmd(1), for the journal
// also Cmd(4)..Cmd(6)). The balance list also forgets its remembered line.
// The words come from App().ItemWord / App().QtyWord.
void GridHeader(GridList &list, GridLayout layout, const QList<QWidget *> &toDisable = {});
// Appends the three closing lines with empty ids.
void GridClosingLines(GridList &list, GridLayout layout);

// The item behind line index of a summary or balance list: "" for the header
// lines, the first separator, totals, rule, spacer and blank lines; otherwise
// the first chooser entry from entry 2 on that equals the text of the item cell
// (trimmed), else the first that matches it followed by "*" (LikeMatch), which
// finds an item whose name was cut to fit its cell; "" when none does.
QString GridItemOfLine(const GridLines &lines, int index, const QStringList &chooserEntries);
QString GridItemOfLine(const QStringList &lines, int index, const QStringList &chooserEntries);
QString GridItemOfLine(const GridList &list, int index, const QComboBox &chooser);

// The click rule. From selected (a line index, -1 for none) returns the line
// the selection ends on: a rule line is passed over downwards when remembered
// is above it (unless it is the last line), upwards when remembered is below it
// (unless it is the first line), and kept when they are equal.
int GridClickLine(const GridLines &lines, int selected, int remembered);
int GridClickLine(const QStringList &lines, int selected, int remembered);
// The line RestoreListSelection selects: nullopt to leave the selection as it
// is, -1 to clear it, otherwise the line to select.
std::optional<int> GridRestoreLine(const GridLines &lines, int selected, int remembered);
std::optional<int> GridRestoreLine(const QStringList &lines, int selected, int remembered);
// Re-selects the journal's remembered line after its list was rebuilt.
void RestoreListSelection(GridList &list);

// ---- CSV export ------------------------------------------------------------------

// One line of the CSV, already transformed (bars turned into ",", runs of
// spaces collapsed where the window's rule says so), and the list index it
// comes from; select says whether the export selects that line before writing.
struct GridCsvLine {
    int index;
    QString text;
    bool select;
};
// One field of a CSV line as written: a text cell (item, remark, operator,
// time, captions; never a number) starting with "=", "+", "-", "@", a tab or
// CR gets a leading "'", so that a spreadsheet does not evaluate it; a field
// holding '"', ",", CR or LF is enclosed in '"' with every '"' doubled.
// Every CSV the program writes builds its fields here.
QString CsvField(const QString &text, bool textCell);
// The lines a window exports, in order. ids is used by the journal only.
QList<GridCsvLine> GridCsvLines(GridLayout layout, const QStringList &lines, const QStringList &ids);
// The same one line at a time, composed as it is reached: visit(index, text,
// select) for each line written; visiting stops when it returns false.
bool ForEachGridCsvLine(GridLayout layout, const GridLines &lines,
                        const std::function<bool(int index, const QString &text, bool select)> &visit);

// The CSV field one cell becomes: cell is its text before the bar (a
// remark: its text), blanks collapsed to one when collapse is set, then
// CsvField, as a text cell unless it holds a number in a number column of
// the layout. Caching the field of a cell that repeats gives the same line.
QString GridCsvField(QStringView cell, GridLayout layout, int column, bool collapse);

// The bytes of a CSV in GBK (code page 936): what the whole text encoded at
// once would give, a character GBK cannot hold as "?". GBK gives each
// character its own code, so each is looked up once and then copied.
class GbkCsv {
public:
    GbkCsv();
    void append(QStringView text);
    void appendEncoded(const QByteArray &gbk) { bytes_.append(gbk); }
    void appendAscii(char c) { bytes_.append(c); }
    // text encoded, for a field kept to be appended again.
    QByteArray encoded(QStringView text);

    // Shortcuts for the common plain case; false (nothing appended) leaves
    // the field to GridCsvField.
    // The field of text as a text cell of width w: printable ASCII without
    // '"', ',' or two blanks in a row, not starting as a formula would, and
    // narrower than w (so one blank of filling follows).
    bool appendPlainCell(QStringView text, int w);
    // The field of text after the last bar (the remark): no '"', ',', line
    // break, bar or two blanks in a row, not starting as a formula would.
    bool appendPlainField(QStringView text);
    // The field of a number cell: NumStr(value) within its filling.
    bool appendNumberCell(double value);
    QByteArray &bytes() { return bytes_; }

private:
    void appendSlow(QStringView text);

    // Per UTF-16 unit of the BMP: 0 not yet met, else the byte count in the
    // high half and the bytes in the low half.
    std::vector<quint32> codes_;
    QByteArray bytes_;
};

// Writes the CSV lines of the grid to out in GBK (code page 936), no BOM, each
// line followed by CR LF; a character GBK cannot hold becomes "?".
// beforeLine(index) runs before each line whose select flag is set.
// Returns false on a write error and sets *error to the device's error text.
bool ExportGridCsv(QIODevice &out, GridLayout layout, const QStringList &lines, const QStringList &ids,
                   QString *error = nullptr, const std::function<void(int)> &beforeLine = {});
bool ExportGridCsv(QIODevice &out, GridLayout layout, const GridLines &lines, QString *error = nullptr,
                   const std::function<void(int)> &beforeLine = {});
// The same to a file opened for appending (created when missing).
bool ExportGridCsvFile(const QString &path, GridLayout layout, const QStringList &lines,
                       const QStringList &ids, QString *error = nullptr,
                       const std::function<void(int)> &beforeLine = {});
bool ExportGridCsvFile(const QString &path, GridLayout layout, const GridLines &lines,
                       QString *error = nullptr, const std::function<void(int)> &beforeLine = {});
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
