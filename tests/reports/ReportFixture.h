#pragma once

#include <QComboBox>
#include <QTest>

#include "ReportData.h"
#include "grid/GridList.h"

// The report windows' side of the fixture: choosers and grid lines.
namespace Fixture {

inline QStringList ChooserNames(const QComboBox &c)
{
    QStringList l;
    for (int i = 2; i < c.count(); ++i)
        l.append(c.itemText(i));
    return l;
}

inline int LineOf(const GridList &lst, const QString &start)
{
    for (int i = 0; i < lst.count(); ++i)
        if (lst.line(i).startsWith(start))
            return i;
    return -1;
}

// The item names of the data lines of a report grid, in line order.
inline QStringList ItemsOfLines(const GridList &lst)
{
    QStringList names;
    for (int i = 3; i < lst.count(); ++i) {
        const QString line = lst.line(i);
        const qsizetype bar = line.indexOf(QChar(0x2502));
        const QString name = line.left(bar).trimmed();
        if (bar > 0 && !name.isEmpty() && !line.contains(QStringLiteral("合计：")))
            names.append(name);
    }
    return names;
}

// Double-clicks line row of a grid list the way a user does.
inline void DoubleClickLine(GridList &lst, int row)
{
    const QRect r = lst.visualRect(lst.model()->index(row, 0));
    QTest::mouseClick(lst.viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(lst.viewport(), Qt::LeftButton, {}, r.center());
}

}  // namespace Fixture
