#include "mainwin/QuickEntry.h"

#include <algorithm>

#include "core/TextUtil.h"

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

QString WithdrawQuestion(const Row &row, const QString &itemWord)
{
    const QString sep = QStringLiteral("，");
    QString entry = QStringLiteral("操作员 ") + row.user + sep + QStringLiteral("时间 ") + row.tm + sep +
                    itemWord + QLatin1Char(' ') + row.item + sep +
                    (row.amount < 0 ? QStringLiteral("减少 ") + NumStr(-row.amount)
                                    : QStringLiteral("增加 ") + NumStr(row.amount));
    if (!row.remark.isEmpty())
        entry += sep + QStringLiteral("备注 ") + row.remark;
    return QStringLiteral("撤销刚才保存的这笔账吗？") + QString(2, QChar(13)) + entry;
}

QString WithdrawRefused()
{
    return QStringLiteral("这笔账已被修改或删除，不能撤销。");
}

QString NothingToWithdraw()
{
    return QStringLiteral("本次登入后还没有保存过账目，没有可以撤销的。");
}

}  // namespace QuickEntry
