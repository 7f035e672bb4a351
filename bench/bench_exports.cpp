// Times the Excel workbook export of a 100,000-entry journal beside the CSV
// export of the same listing and beside libxlsxwriter alone writing the same
// cells (the floor), the printed report's layout of it, one painting of all
// its pages and the print preview's making of them, and the balance chart
// of an item with 100,000 entries (statement, series and drawing), on
// PostgreSQL (QINGBU_TEST_PG). Exits 3 when the workbook takes more than
// twice the CSV or the chart 0.5 s.
//
//   QT_QPA_PLATFORM=offscreen QINGBU_TEST_PG=... bench_exports [runs]

#include <xlsxwriter.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "chart/BalanceChart.h"
#include "chart/ZsTu.h"
#include "core/AppState.h"
#include "grid/ReportPrint.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/Bench.h"
#include "support/TestEnv.h"

namespace {

const QString Ledger = QStringLiteral("13800000000");
// The period has to contain every seeded entry: 100,000 entries 15 minutes apart from 2022-01-01
// reach to 2024-11-07, so both ends leave room. The row count check in main fails if it is
// narrowed.
const QString From = QStringLiteral("2014-01-01 00:00");
const QString To = QStringLiteral("2024-12-31 23:59");
const QString Item = QStringLiteral("物品0001");

// One item with 100,000 entries, one every 15 minutes from 2022 on, remarks
// on every third; 1,000 rows per multi-row INSERT with bound values.
bool Seed()
{
    const int batch = 1000;
    // Each pass binds 1,000 rows of 7 values, 7,000 parameters, well below the 65,535 that one
    // PostgreSQL statement can carry. A larger batch has to stay under that limit.
    for (int first = 0; first < 100000; first += batch) {
        QString sql = QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES ");
        QVariantList values;
        for (int g = first; g < first + batch; ++g) {
            const QDateTime tm = QDateTime(QDate(2022, 1, 1), QTime(0, 0)).addSecs(qint64(g) * 900);
            if (g > first)
                sql += QLatin1Char(',');
            sql += QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
            // Everything derives from g, so each run seeds the same data. The padded number keeps
            // the IDs unique and in entry order as text. The amount runs from -10.00 to 10.00: for
            // g = 1, 7919 % 2001 is 1916, less 1000 is 916, giving 9.16. The largest product,
            // 99,999 * 7919, still fits an int.
            values << Ledger << (g % 5 ? QStringLiteral("管理员") : QStringLiteral("张三"))
                   << tm.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                   << QStringLiteral("X%1").arg(g, 11, 10, QLatin1Char('0')) << Item
                   << double((g * 7919) % 2001 - 1000) / 100.0
                   << (g % 3 ? QString() : QStringLiteral("进货  第%1批").arg(g));
        }
        if (!TestDb::Exec(sql, values))
            return false;
    }
    // Refreshes the planner's statistics after the bulk load, so that the timed statements are not
    // planned on figures for an empty table.
    return TestDb::Exec(QStringLiteral("ANALYZE Zhang"));
}

// The floor of the workbook export: the library alone writing the same cells
// (the same sheet, formats, inline strings and numbers) from UTF-8 texts made
// beforehand, in milliseconds.
double WorkbookFloor(const QString &path, const ReportHeading &heading, const ReportTable &table)
{
    using Cell = std::variant<std::monostate, std::string, double>;
    // Turns a report cell into one of three forms: a number, nothing, or UTF-8 text. The number is
    // tested first, so a numeric cell never goes through its text.
    auto prepared = [](const ReportCell &c) -> Cell {
        if (c.isNumber())
            return c.number;
        if (c.isEmpty())
            return {};
        return c.text.toStdString();
    };
    const int columns = table.columnCount();
    std::vector<Cell> cells;
    // One row more than the table has, for the totals. Cells lie row after row in a single vector,
    // so the write loop can recover row and column from the index alone.
    cells.reserve(size_t(table.rowCount() + 1) * size_t(columns));
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < columns; ++c)
            cells.push_back(prepared(table.cell(r, c)));
    for (int c = 0; c < columns; ++c)
        cells.push_back(prepared(table.total(c)));
    const std::string title = heading.line().toStdString();
    std::vector<std::string> headings;
    for (int c = 0; c < columns; ++c)
        headings.push_back(table.heading(c).toStdString());
    const QByteArray file = QFile::encodeName(path);

    // The clock starts only after all texts are converted, which keeps the cost of reading the
    // table and encoding UTF-8 out of the floor.
    QElapsedTimer t;
    t.start();
    lxw_workbook_options options{};
    // In this mode libxlsxwriter keeps only the current row in memory and writes strings inline.
    // Rows must therefore be written in ascending order, as the title, the headings and the loop
    // below do.
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format *big = workbook_add_format(wb);
    format_set_bold(big);
    format_set_font_size(big, 14);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    worksheet_freeze_panes(ws, 2, 0);
    worksheet_write_string(ws, 0, 0, title.c_str(), big);
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(ws, 1, lxw_col_t(c), headings[size_t(c)].c_str(), bold);
    // Index of the first cell of the totals row; everything from here on is written in bold.
    const size_t last = cells.size() - size_t(columns);
    for (size_t i = 0; i < cells.size(); ++i) {
        // Rows 0 and 1 hold the title and the headings. With 7 columns, cell 15 lands in row 2 +
        // 15 / 7 = 4, column 1. With no columns there are no cells, so the division is never
        // reached.
        const auto row = lxw_row_t(2 + i / size_t(columns));
        const auto col = lxw_col_t(i % size_t(columns));
        // Empty body cells carry no format and are left out of the sheet; an empty totals cell is
        // still written as a blank so that it keeps the bold format.
        lxw_format *f = i >= last ? bold : nullptr;
        if (const auto *text = std::get_if<std::string>(&cells[i]))
            worksheet_write_string(ws, row, col, text->c_str(), f);
        else if (const auto *v = std::get_if<double>(&cells[i]))
            worksheet_write_number(ws, row, col, *v, f);
        else if (f)
            worksheet_write_blank(ws, row, col, f);
    }
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 20, nullptr);
    // Closing assembles and compresses the file, so it belongs inside the measured time. It also
    // frees the workbook with its sheet and formats, which must not be touched afterwards.
    if (workbook_close(wb) != LXW_NO_ERROR)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the default has to be in
    // the environment before that. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // atoi yields 0 for text that is no number, and the lower bound turns that into one run, so
    // the medians always have a sample.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    TestEnv::Init();
    if (!TestDb::UseFreshPostgres()) {
        std::fprintf(stderr, "no PostgreSQL: set QINGBU_TEST_PG\n");
        return 1;
    }
    if (!Seed()) {
        std::fprintf(stderr, "seeding failed\n");
        return 1;
    }
    Bench::OpenLedger(Ledger, QStringLiteral("2024-12-31"));
    std::printf("ledger: %s\n", qPrintable(Bench::LedgerSize(Ledger)));

    Ui::Script script;
    const QString csv = TestEnv::TempFolder() + QStringLiteral("/bench-exports.csv");
    const QString xlsx = TestEnv::TempFolder() + QStringLiteral("/bench-exports.xlsx");
    QList<double> csvMs, xlsxMs, floorMs, layoutMs;
    int pages = 0;
    // One window serves all runs: the journal is queried once here, and the loop times only
    // exports and layout of that listing.
    MxLst &w = form<MxLst>();
    w.showModeless();
    Bench::SetPeriod(w, QStringLiteral("Cmb"), QStringLiteral("Cmb2"), From, To);
    w.command(0)->click();
    // Stops before any timing if the listing is not exactly the seeded entries, since the figures
    // would then describe another journal.
    if (w.table().rowCount() != 100000) {
        std::fprintf(stderr, "unexpected journal: %d rows\n", w.table().rowCount());
        return 1;
    }
    for (int r = 0; r < runs; ++r) {
        QFile::remove(csv);
        // The file choice and the answer No are queued before the click, because the export asks
        // for them while the click is still being handled.
        script.saveAs(csv, 0);
        script.answer(Ui::Answer::No);
        QElapsedTimer t;
        t.start();
        w.command(1)->click();
        csvMs << t.nsecsElapsed() / 1e6;

        QFile::remove(xlsx);
        // The same button makes both files; only the path and the second argument of saveAs differ
        // from the CSV case.
        script.saveAs(xlsx, 1);
        script.answer(Ui::Answer::No);
        t.restart();
        w.command(1)->click();
        xlsxMs << t.nsecsElapsed() / 1e6;
        floorMs << WorkbookFloor(TestEnv::TempFolder() + QStringLiteral("/bench-floor.xlsx"), w.heading(),
                                 w.table());

        // Only layout is called on this writer, to measure page breaking against A4 at 600 dpi
        // without painting. A new ReportPages in each run keeps an earlier layout from being
        // reused.
        QPdfWriter pdf(TestEnv::TempFolder() + QStringLiteral("/bench-exports.pdf"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(600);
        ReportPages report(w.heading(), w.table(), w.font());
        t.restart();
        pages = report.layout(pdf);
        layoutMs << t.nsecsElapsed() / 1e6;
    }
    const double ratio = Bench::Median(xlsxMs) / Bench::Median(csvMs);
    std::printf("CSV export of the 100,000-entry journal: median %.1f ms, %lld bytes\n", Bench::Median(csvMs),
                qlonglong(QFile(csv).size()));
    std::printf(
        "Excel workbook export of the same: median %.1f ms, %lld bytes; ratio to the CSV %.2f (goal <= 2)\n",
        Bench::Median(xlsxMs), qlonglong(QFile(xlsx).size()), ratio);
    std::printf(
        "floor: the library alone writing the same cells from UTF-8 made beforehand: median %.1f ms; "
        "the export takes %.2f times the floor\n",
        Bench::Median(floorMs), Bench::Median(xlsxMs) / Bench::Median(floorMs));
    // Every page painted once, as the preview and a print do.
    double printMs = 0;
    {
        QPdfWriter pdf(TestEnv::TempFolder() + QStringLiteral("/bench-exports-all.pdf"));
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(600);
        // A new report object, so this figure includes laying the pages out as well as painting
        // them.
        ReportPages report(w.heading(), w.table(), w.font());
        QElapsedTimer t;
        t.start();
        report.print(pdf);
        printMs = t.nsecsElapsed() / 1e6;
    }
    // What the print preview does when it opens: every page into its pictures.
    double previewMs = 0;
    int previewPages = 0;
    {
        // The printer is declared before the preview because the widget keeps a pointer to it and
        // must be destroyed first.
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        QPrintPreviewWidget preview(&printer);
        // updatePreview emits paintRequested before it returns, so this handler runs inside the
        // timed call and pageCount is valid right after it.
        QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, &preview, [&](QPrinter *target) {
            ReportPages report(w.heading(), w.table(), w.font());
            report.print(*target);
        });
        QElapsedTimer t;
        t.start();
        preview.updatePreview();
        previewMs = t.nsecsElapsed() / 1e6;
        previewPages = preview.pageCount();
    }
    std::printf(
        "printed report of the same: layout median %.1f ms, %d A4 pages; laid out and painted to PDF "
        "once: %.1f ms; the print preview's pages made once (the printer's own margins): %.1f ms, %d pages\n",
        Bench::Median(layoutMs), pages, printMs, previewMs, previewPages);

    // The chart of the item: one grouped statement, the series, one drawing.
    QList<double> chartMs, readMs;
    int days = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        BalanceSeries s;
        if (!ReadBalanceSeries(Item, QString(), QString(), &s)) {
            std::fprintf(stderr, "chart statement failed\n");
            return 1;
        }
        // Read from the same clock as the chart time below, so the statement is a part of that
        // figure and not an addition to it.
        readMs << t.nsecsElapsed() / 1e6;
        BalanceChart chart;
        chart.resize(860, 500);
        chart.setSeries(s, App().QtyWord);
        const QImage img = chart.image();
        chartMs << t.nsecsElapsed() / 1e6;
        days = int(s.days.size());
        if (img.isNull())
            return 1;
    }
    std::printf(
        "balance chart of an item with 100,000 entries (%d days): median %.1f ms "
        "(statement %.1f ms), goal < 500 ms\n",
        days, Bench::Median(chartMs), Bench::Median(readMs));
    if (!script.unexpected.isEmpty()) {
        std::fprintf(stderr, "unexpected: %s\n", qPrintable(script.unexpected.first()));
        return 1;
    }
    DiscardAllForms();
    // A ratio of exactly 2 still passes, a chart median of exactly 500 ms does not. Exit code 3
    // means the run was completed but missed a goal; 1 means it could not be completed.
    return ratio <= 2 && Bench::Median(chartMs) < 500 ? 0 : 3;
}
