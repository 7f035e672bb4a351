#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QFile>
#include <QString>
#include <QTest>
#include <QTextCodec>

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
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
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

// Double-clicks line row of a grid list the way a user does.
inline void DoubleClickLine(GridList &lst, int row)
{
    const QRect r = lst.visualRect(lst.model()->index(row, 0));
    QTest::mouseClick(lst.viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(lst.viewport(), Qt::LeftButton, {}, r.center());
}

}  // namespace Fixture
