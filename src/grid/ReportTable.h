#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A window's table as typed cells, with full texts and numbers as numbers:
// what the workbook export and the printed report read. The grid lines stay
// what the screen and the CSV show; this is the same table before it was cut
// and padded into text cells.
struct ReportCell {
    enum class Kind { Empty, Text, Number };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;

    static ReportCell Text(const QString &t) { return {Kind::Text, t, 0}; }
    static ReportCell Number(double v) { return {Kind::Number, QString(), v}; }
    bool isEmpty() const { return kind == Kind::Empty; }
    bool isNumber() const { return kind == Kind::Number; }
    // The cell as it reads on screen: the text, NumStr of a number, "" when empty.
    QString shown() const;
};

// The heading every exported or printed copy carries: the ledger's name, the
// window's title and the period or filter the table was made for.
struct ReportHeading {
    QString ledger;
    QString title;
    QString period;
    // The three joined as one title line.
    QString line() const;
};

class ReportTable {
public:
    virtual ~ReportTable() = default;
    virtual int columnCount() const = 0;
    virtual QString heading(int column) const = 0;
    // Whether a column holds numbers (right-aligned when printed).
    virtual bool numeric(int column) const = 0;
    // Whether a column holds times written "yyyy-MM-dd HH:mm": the workbook
    // gives such cells as date-times a spreadsheet sorts and filters by date.
    virtual bool dateTime(int /*column*/) const { return false; }
    virtual int rowCount() const = 0;
    virtual ReportCell cell(int row, int column) const = 0;
    // The totals row; a table without one has no cells there.
    virtual bool hasTotals() const = 0;
    virtual ReportCell total(int column) const = 0;
};

// A table held as rows of cells; the reports' tables, a few thousand rows at most.
class CellRows : public ReportTable {
public:
    CellRows() = default;
    CellRows(const QStringList &headings, const QList<bool> &numeric);

    void clear();
    void addRow(const QList<ReportCell> &row) { rows_.append(row); }
    void setTotals(const QList<ReportCell> &totals) { totals_ = totals; }

    int columnCount() const override { return int(headings_.size()); }
    QString heading(int column) const override { return headings_.value(column); }
    bool numeric(int column) const override { return numeric_.value(column); }
    int rowCount() const override { return int(rows_.size()); }
    ReportCell cell(int row, int column) const override { return rows_.value(row).value(column); }
    bool hasTotals() const override { return !totals_.isEmpty(); }
    ReportCell total(int column) const override { return totals_.value(column); }

private:
    QStringList headings_;
    QList<bool> numeric_;
    QList<QList<ReportCell>> rows_;
    QList<ReportCell> totals_;
};
