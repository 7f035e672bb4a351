#include "mainwin/QuickEntry.h"

#include <algorithm>

namespace QuickEntry {

QString Store(Row &row, const QString &prefix, int hundredths, const std::function<void()> &beforeInsert,
              EntryStore *store)
{
    EntryStore own;
    EntryStore &s = store ? *store : own;
    // A later entry gets a later id, also when saves run ahead of the clock.
    if (s.last())
        hundredths = std::max(hundredths, HundredthsOfId(s.last()->id, prefix) + 1);
    return s.add(row, prefix, hundredths, beforeInsert).stored() ? QStringLiteral("OK") : QString();
}

}  // namespace QuickEntry
