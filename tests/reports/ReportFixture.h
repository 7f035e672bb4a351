#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QFile>
#include <QString>
#include <QStringEncoder>
#include <QTest>

#include "core/AppState.h"
#include "grid/GridList.h"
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

// Double-clicks line row of a grid list the way a user does.
inline void DoubleClickLine(GridList &lst, int row)
{
    const QRect r = lst.visualRect(lst.model()->index(row, 0));
    QTest::mouseClick(lst.viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(lst.viewport(), Qt::LeftButton, {}, r.center());
}

}  // namespace Fixture
