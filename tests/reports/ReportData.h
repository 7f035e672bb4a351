#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QTest>

#include "core/AppState.h"
#include "support/TestEnv.h"

// A ledger open with the keywords 物品 / 存量, every right, and the server
// date 2024-05-20 cached (so the default period is 2024-05-01 00:00 to
// 2024-05-20 23:59).
namespace Fixture {

inline const QString Ledger = QStringLiteral("13800000000");

inline void OpenLedger(const QString &serverDate = QStringLiteral("2024-05-20"))
{
    TestEnv::OpenLedger(Ledger, serverDate);
    App().LedgerName = QStringLiteral("测试账本");
}

// One journal row; ids are made unique per test program.
inline void Entry(const QString &tm, const QString &item, double sl, const QString &zbid = Ledger)
{
    static int counter = 0;
    const QString id = QStringLiteral("T%1").arg(++counter, 11, 10, QLatin1Char('0'));
    QVERIFY2(TestDb::AddEntry(zbid, QStringLiteral("管理员"), tm, id, item, sl), "fixture insert");
}

inline QByteArray Gbk(const QString &text)
{
    return QStringEncoder("GBK").encode(text);
}

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Items whose pinyin order differs from the order of their code points
// (and so from the servers' binary or default collations), in pinyin order.
inline const QStringList PinyinOrdered{QStringLiteral("10号仓"),     QStringLiteral("阿胶"),
                                       QStringLiteral("不锈钢螺栓"), QStringLiteral("进口胶水"),
                                       QStringLiteral("螺丝M8"),     QStringLiteral("中国结")};

// The ledger holds PinyinOrdered, written in the reverse order.
inline void SeedPinyinOrdered()
{
    for (qsizetype i = PinyinOrdered.size() - 1; i >= 0; --i)
        Entry(QStringLiteral("2024-05-03 09:00"), PinyinOrdered.at(i), double(i + 1));
}

}  // namespace Fixture
