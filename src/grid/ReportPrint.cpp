#include "grid/ReportPrint.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/HelpWindow.h"
#include "platform/Ui.h"

namespace {

// Lays text out in lines no wider than width, broken between words (and
// between Chinese characters where the line-breaking rules allow it), inside
// a word only when it is wider than a line; returns the height of the lines.
qreal WrapLines(QTextLayout &layout, qreal width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// The width a cell's text asks for on one line.
int NaturalWidth(const QFontMetrics &fm, const ReportCell &c)
{
    return c.isEmpty() ? 0 : fm.horizontalAdvance(c.shown());
}

}  // namespace

ReportPages::ReportPages(const ReportHeading &heading, const ReportTable &table, const QFont &font)
    : heading_(heading), table_(table), font_(font)
{
    // A window font set in screen pixels is printed at the size it has on a
    // 96-dpi screen, not in printer pixels.
    if (font_.pixelSize() > 0)
        font_.setPointSizeF(font_.pixelSize() * 72.0 / 96.0);
    bold_ = font_;
    titleFont_ = font_;
    bold_.setBold(true);
    titleFont_.setBold(true);
    titleFont_.setPointSizeF(font_.pointSizeF() * 1.4);
}

QList<ReportCell> ReportPages::rowCells(int row) const
{
    QList<ReportCell> cells;
    for (int c = 0; c < table_.columnCount(); ++c)
        cells.append(table_.cell(row, c));
    return cells;
}

QList<ReportCell> ReportPages::totalsCells() const
{
    QList<ReportCell> cells;
    for (int c = 0; c < table_.columnCount(); ++c)
        cells.append(table_.total(c));
    return cells;
}

QList<ReportCell> ReportPages::headingCells() const
{
    QList<ReportCell> cells;
    for (int c = 0; c < table_.columnCount(); ++c)
        cells.append(ReportCell::Text(table_.heading(c)));
    return cells;
}

int ReportPages::cellsHeight(const QList<ReportCell> &cells, const QFont &font, const QFontMetrics &fm,
                             QPaintDevice &device) const
{
    int h = fm.height();
    for (int c = 0; c < cells.size(); ++c) {
        if (cells.at(c).isEmpty() || !wraps_.value(c, true))
            continue;
        const int w = std::max(1, widths_.value(c) - 2 * padding_);
        // Most cells fit on one line; only those that do not are wrapped.
        if (fm.horizontalAdvance(cells.at(c).text) <= w)
            continue;
        QTextLayout lines(cells.at(c).text, font, &device);
        h = std::max(h, int(std::ceil(WrapLines(lines, w))));
    }
    return h + padding_;
}

int ReportPages::layout(QPaintDevice &device)
{
    area_ = QRect(0, 0, device.width(), device.height());
    const QFontMetrics fm(font_, &device);
    const QFontMetrics fb(bold_, &device);
    const QFontMetrics ft(titleFont_, &device);
    padding_ = std::max(2, fm.height() / 4);
    const int columns = table_.columnCount();

    // Natural widths: the widest heading or cell of each column. A cell
    // equal to the one above it (an operator, an item) is not measured again.
    QList<int> natural(columns, 0);
    for (int c = 0; c < columns; ++c)
        natural[c] = fb.horizontalAdvance(table_.heading(c));
    const int rows = table_.rowCount();
    QList<ReportCell> above(columns);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            ReportCell cell = table_.cell(r, c);
            const ReportCell &last = above.at(c);
            if (cell.kind == last.kind && cell.number == last.number && cell.text == last.text)
                continue;
            natural[c] = std::max(natural[c], NaturalWidth(fm, cell));
            above[c] = std::move(cell);
        }
    if (table_.hasTotals())
        for (int c = 0; c < columns; ++c)
            natural[c] = std::max(natural[c], NaturalWidth(fb, table_.total(c)));
    const QList<int> widest = natural;
    // A little slack: the painter places glyphs at fractional positions and
    // would otherwise wrap a text that measured as fitting.
    for (int &w : natural)
        w += 2 * padding_ + padding_ / 2 + 2;

    // Numbers keep their width; the text columns share what is left: a
    // column asking for less than an even share gets what it asks for, the
    // others share the rest evenly, never narrower than their heading.
    widths_ = natural;
    int fixed = 0, wanted = 0;
    QList<int> open;
    for (int c = 0; c < columns; ++c) {
        (table_.numeric(c) ? fixed : wanted) += natural.at(c);
        if (!table_.numeric(c))
            open.append(c);
    }
    int left = area_.width() - fixed;
    if (wanted > left) {
        for (bool settled = true; settled && !open.isEmpty();) {
            settled = false;
            const int share = left / int(open.size());
            for (auto it = open.begin(); it != open.end();) {
                if (natural.at(*it) <= share) {
                    left -= natural.at(*it);
                    it = open.erase(it);
                    settled = true;
                } else {
                    ++it;
                }
            }
        }
        for (const int c : open)
            widths_[c] = std::max(fb.horizontalAdvance(table_.heading(c)) + 2 * padding_,
                                  std::max(0, left) / int(open.size()));
    }

    // Only a column narrower than its widest text has texts to wrap.
    wraps_.resize(columns);
    for (int c = 0; c < columns; ++c)
        wraps_[c] = !table_.numeric(c) && widths_.at(c) - 2 * padding_ < widest.at(c);

    // A table narrower than the page stands in its middle.
    int total = 0;
    for (int w : widths_)
        total += w;
    left_ = area_.left() + std::max(0, (area_.width() - total) / 2);

    headerHeight_ = ft.height() + fm.height() + 2 * padding_;
    headingsHeight_ = cellsHeight(headingCells(), bold_, fb, device) + padding_;
    footerHeight_ = fm.height() + 2 * padding_;
    totalsHeight_ = table_.hasTotals() ? cellsHeight(totalsCells(), bold_, fb, device) + padding_ : 0;
    rowHeights_.resize(rows);
    for (int r = 0; r < rows; ++r)
        rowHeights_[r] = cellsHeight(rowCells(r), font_, fm, device);

    // Rows go on a page while they fit; the totals row goes on the last page,
    // which is a page of its own when it finds no room after the rows.
    pages_.clear();
    const int body =
        std::max(fm.height() * 2, area_.height() - headerHeight_ - headingsHeight_ - footerHeight_);
    int first = 0;
    while (first < rows) {
        int used = 0, r = first;
        while (r < rows && (r == first || used + rowHeights_.at(r) <= body)) {
            used += rowHeights_.at(r);
            ++r;
        }
        pages_.append({first, r});
        first = r;
    }
    if (pages_.isEmpty())
        pages_.append({0, 0});
    if (table_.hasTotals()) {
        int used = 0;
        for (int r = pages_.last().first; r < pages_.last().second; ++r)
            used += rowHeights_.at(r);
        if (used + totalsHeight_ > body)
            pages_.append({rows, rows});
    }
    return pageCount();
}

QString ReportPages::footer(int page) const
{
    return QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(pageCount());
}

void ReportPages::paintRow(QPainter &p, const QList<ReportCell> &cells, int y, int height) const
{
    int x = left_;
    for (int c = 0; c < cells.size(); ++c) {
        const int w = widths_.value(c);
        const QRect r(x + padding_, y + padding_ / 2, w - 2 * padding_, height - padding_);
        const ReportCell &cell = cells.at(c);
        // A text known to fit is drawn without a clip: a clip costs a saved
        // and restored painter state per cell, in the PDF as well.
        const bool fits = !wraps_.value(c, true);
        if (!cell.isEmpty()) {
            if (table_.numeric(c) || cell.isNumber())
                p.drawText(r, Qt::AlignRight | Qt::AlignTop | (fits ? Qt::TextDontClip : 0), cell.shown());
            else if (fits || p.fontMetrics().horizontalAdvance(cell.text) <= r.width())
                p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, cell.text);
            else {
                // Wrapped as cellsHeight measured it.
                QTextLayout lines(cell.text, p.font(), p.device());
                WrapLines(lines, r.width());
                lines.draw(&p, r.topLeft());
            }
        }
        x += w;
    }
}

void ReportPages::paintPage(QPainter &p, int page, const QRect &area) const
{
    const QFontMetrics ft(titleFont_, p.device());
    const QFontMetrics fm(font_, p.device());
    int width = 0;
    for (int w : widths_)
        width += w;
    width = std::min(width, area.width());

    // The heading: ledger and title, then the period or filter.
    p.setFont(titleFont_);
    QStringList top;
    for (const QString &t : {heading_.ledger, heading_.title})
        if (!t.isEmpty())
            top.append(t);
    p.drawText(QRect(area.left(), area.top(), area.width(), ft.height()), Qt::AlignHCenter | Qt::AlignTop,
               top.join(QStringLiteral("  ")));
    p.setFont(font_);
    p.drawText(QRect(area.left(), area.top() + ft.height() + padding_, area.width(), fm.height()),
               Qt::AlignHCenter | Qt::AlignTop, heading_.period);

    int y = area.top() + headerHeight_;
    p.setFont(bold_);
    paintRow(p, headingCells(), y, headingsHeight_ - padding_);
    y += headingsHeight_;
    QPen thin(Qt::black);
    thin.setWidth(std::max(1, padding_ / 4));
    p.setPen(thin);
    p.drawLine(left_, y - padding_ / 2, left_ + width, y - padding_ / 2);

    p.setFont(font_);
    const auto [first, last] = pages_.value(page);
    for (int r = first; r < last; ++r) {
        paintRow(p, rowCells(r), y, rowHeights_.at(r));
        y += rowHeights_.at(r);
    }
    if (totalsOn(page)) {
        p.drawLine(left_, y, left_ + width, y);
        p.setFont(bold_);
        paintRow(p, totalsCells(), y + padding_, totalsHeight_ - padding_);
        p.setFont(font_);
    }
    p.drawText(QRect(area.left(), area.bottom() - fm.height(), area.width(), fm.height()),
               Qt::AlignHCenter | Qt::AlignBottom, footer(page));
}

int ReportPages::print(QPagedPaintDevice &device)
{
    layout(device);
    QPainter p;
    if (!p.begin(&device))
        return 0;
    for (int i = 0; i < pageCount(); ++i) {
        if (i > 0)
            device.newPage();
        paintPage(p, i, area_);
    }
    p.end();
    return pageCount();
}

void PrintReport(QWidget *parent, const ReportHeading &heading, const ReportTable &table)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(heading.title);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    preview.setWindowTitle(Ui::ShownText(heading.title + QStringLiteral(" 打印预览")));
    const QFont font = parent ? parent->font() : QFont();
    // Laid out afresh for every paint: the orientation or the paper may have
    // changed in the preview. A journal of thousands of pages takes seconds,
    // which the busy pointer shows.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *target) {
        Ui::SetBusy(true);
        ReportPages pages(heading, table, font);
        pages.print(*target);
        Ui::SetBusy(false);
    });
    AttachHelp(&preview, [] { return QStringLiteral("PrintPreview"); });
    preview.resize(900, 700);
    Ui::ExecModal(preview);
}
