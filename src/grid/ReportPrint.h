#pragma once

#include <QFont>
#include <QList>
#include <QRect>

#include "grid/ReportTable.h"

class QFontMetrics;
class QPaintDevice;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

// A table laid out as a printed report: on every page the ledger's name, the
// window's title and the period, the column headings, and "第 i 页 / 共 n 页"
// at the foot; the rows in between, texts wrapped within their column and
// numbers right-aligned; the totals row after the last row.
class ReportPages {
public:
    ReportPages(const ReportHeading &heading, const ReportTable &table, const QFont &font);

    // Lays the table out for the pages of device and returns their number.
    int layout(QPaintDevice &device);
    int pageCount() const { return int(pages_.size()); }
    // The table rows on page i (0-based): [first, last).
    QPair<int, int> rowsOf(int page) const { return pages_.value(page); }
    // Whether the totals row stands on page i.
    bool totalsOn(int page) const { return table_.hasTotals() && page == pageCount() - 1; }

    // Paints every page on device (a printer or a PDF writer) after laying
    // the table out for its page; returns the number of pages.
    int print(QPagedPaintDevice &device);

private:
    void paintPage(QPainter &p, int page, const QRect &area) const;
    // Height of a row of cells: the tallest of its wrapped texts.
    int cellsHeight(const QList<ReportCell> &cells, const QFont &font, const QFontMetrics &fm,
                    QPaintDevice &device) const;
    QList<ReportCell> rowCells(int row) const;
    QList<ReportCell> totalsCells() const;
    QList<ReportCell> headingCells() const;
    void paintRow(QPainter &p, const QList<ReportCell> &cells, int y, int height) const;
    QString footer(int page) const;

    const ReportHeading heading_;
    const ReportTable &table_;
    QFont font_;
    QFont bold_;
    QFont titleFont_;
    // In device pixels, from layout().
    QList<int> widths_;
    // Per column: whether a text may be wider than the column.
    QList<bool> wraps_;
    QList<int> rowHeights_;
    QRect area_;
    int left_ = 0;
    int padding_ = 0;
    int headerHeight_ = 0;
    int headingsHeight_ = 0;
    int footerHeight_ = 0;
    int totalsHeight_ = 0;
    QList<QPair<int, int>> pages_;
};

// The print command of a window: a print preview of the table, A4 portrait
// (landscape chosen in the preview), printed or saved as PDF from there.
void PrintReport(QWidget *parent, const ReportHeading &heading, const ReportTable &table);
