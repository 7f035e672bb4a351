/*
 * Turns typed cells and heading parts into display text, and sets up or empties the in-memory
 * table.
 */
#include "grid/ReportTable.h"

#include "core/TextUtil.h"

QString ReportCell::shown() const
{
    switch (kind) {
        case Kind::Text:
            return text;
        case Kind::Number:
            return NumStr(number);
        case Kind::Empty:
            break;
    }
    return {};
}

QString ReportHeading::line() const
{
    QStringList parts;
    // Empty parts are skipped, so a missing title leaves no doubled separator.
    for (const QString &p : {ledger, title, period})
        if (!p.isEmpty())
            parts.append(p);
    return parts.join(QStringLiteral("  "));
}

CellRows::CellRows(const QStringList &headings, const QList<bool> &numeric)
    : headings_(headings), numeric_(numeric)
{
}

// Headings and numeric flags stay; with totals_ empty, hasTotals() turns false.
void CellRows::clear()
{
    rows_.clear();
    totals_.clear();
}
