#pragma once

// A grid list filled as the windows fill it.
#include <QString>
#include <QStringList>

#include "grid/GridList.h"

namespace GridTest {

// Header, separator, (data, separator)..., totals, closing lines, through the
// list's own grid functions.
inline void Fill(GridList &list, GridLayout layout, const QStringList &data, const QStringList &ids,
                 const QString &totals)
{
    GridHeader(list, layout);
    GridRule(list, layout, GridRuleKind::Separator);
    for (qsizetype i = 0; i < data.size(); ++i) {
        list.append(data.at(i), ids.value(i));
        GridRule(list, layout, GridRuleKind::Separator);
    }
    list.append(totals);
    GridClosingLines(list, layout);
}

}  // namespace GridTest
