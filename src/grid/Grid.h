#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class GbkCsv;
class GridRecords;

// The text grid shared by the journal (MxLst), the summary (HzLst) and the
// balance list (KcLst): every line is plain text, cells are cut or filled to a
// fixed width and closed by "│"; rule lines are made of "─" with "┼" / "┴".
// This file measures, makes cells and composes whole lines; the CSV export
// (GridCsv.h), the selection rules (GridSelection.h) and the list box
// (GridList.h) read lines through GridLines below. No widgets here.
//
// Widths are in units: U+0020..U+007E count 90, the hidden format characters
// (IsHiddenFormatChar) 0, every other character 180 (a character outside the
// BMP counts once, 180).

// The three layouts; the journal has two, with and without the running-balance
// column.
enum class GridLayout { Journal, JournalBalance, Summary, Balance };
enum class GridRuleKind { Separator, Bottom };

// The bar that closes a cell.
inline constexpr QChar kGridBar(0x2502);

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

// The cells of a line (the text after the last bar counts as one when not
// blank), trimmed, without hidden format and box-drawing characters.
QStringList GridSpokenCells(const QString &line);
// A line as a screen reader says it: each cell's value after the title of its
// column in the caption line, blank cells left out ("物品 铅笔，增加 10，存量
// 20"); a value ending in "：" (合计：) leads the rest instead. The caption
// line says its titles, a rule line "分隔线", a blank line "空行".
QString GridSpokenLine(const QString &caption, const QString &line);

// ---- reading lines ---------------------------------------------------------------

// Read access to the lines of a grid, one at a time, so that a list of a
// million lines composes only the lines that are shown, copied or exported.
class GridLines {
public:
    virtual ~GridLines() = default;
    virtual int count() const = 0;
    // The line and the record id behind it ("" for lines that are not data
    // lines), "" outside the list.
    virtual QString line(int i) const = 0;
    virtual QString id(int i) const = 0;
    // Whether line i is a rule line (its first character is "─").
    virtual bool isRule(int i) const;
    // The record composed on line i, -1 for a line of text; and the records.
    virtual int record(int /*i*/) const { return -1; }
    virtual const GridRecords *records() const { return nullptr; }
};

// The lines and ids of plain text lists (tests, callers holding texts).
class GridTextLines : public GridLines {
public:
    GridTextLines(const QStringList &lines, const QStringList &ids) : lines_(lines), ids_(ids) {}
    int count() const override { return int(lines_.size()); }
    QString line(int i) const override { return lines_.value(i); }
    QString id(int i) const override { return ids_.value(i); }

private:
    const QStringList &lines_;
    const QStringList &ids_;
};

// Records whose data lines are composed only when asked for: a window keeps
// its typed rows and hands the grid this view of them.
class GridRecords {
public:
    virtual ~GridRecords() = default;
    virtual QString line(int record) const = 0;
    virtual QString id(int record) const = 0;
    // Width of the record's line in grid units (for the list's size hint).
    virtual int width(int record) const = 0;
    // Appends the record's CSV line (without its line end) exactly as the
    // export makes it from line(record), when the record can do so without
    // composing the line; false (nothing appended) leaves it to the line.
    virtual bool appendCsv(int /*record*/, GbkCsv & /*out*/) const { return false; }
};
