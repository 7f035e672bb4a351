/*
 * Drives the main window through a login and its export menu entry, then checks the scripted
 * dialogs, the message shown and the file on disk. Each data row starts from reset state and a new
 * SQLite database, which the test fills before it opens the window. A second, smaller test calls
 * LedgerFileName directly with awkward ids, and the menu test uses the same function to check the
 * name the save dialog offers.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QTest>

#include "MainFixture.h"
#include "core/AppState.h"
#include "core/LedgerMove.h"
#include "core/TextUtil.h"

using namespace MainFixture;

// The whole open ledger written to a file from the system menu: the
// ledger's highest right (position 1), an existing file never overwritten.
class TestLedgerFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    // Qt Test runs this before every data row, so both rows of the menu test can add ledger L1 and
    // its operator afresh.
    void init()
    {
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
    }
    void cleanup() { TestEnv::ResetState(); }

    void exportFromMenu_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("position 1") << "1111111111111111" << true;
        // Differs from the row above only in the first character, so a refusal here can come from
        // that right alone.
        QTest::newRow("without position 1") << "0111111111111111" << false;
    }
    void exportFromMenu()
    {
        QFETCH(QString, flags);
        QFETCH(bool, allowed);
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString(), flags);
        QVERIFY(TestDb::AddEntry(QStringLiteral("L1"), QStringLiteral("张三"),
                                 QStringLiteral("2027-01-04 08:00"), QStringLiteral("O01040000001"),
                                 QStringLiteral("螺丝"), 12, QString()));
        SetList({QStringLiteral("L1#仓库"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        LoginTo(w);
        QVERIFY(Shown(Edit(w, "Txt")));

        const QString file = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("menu-export.qingbu"));
        // A file left by an earlier run would send round 0 down the "already exists" path.
        QFile::remove(file);
        QAction *entry = w.findChild<QAction *>(QStringLiteral("Menu_ExportLedger"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("导出账本…"));
        // With the right, round 0 writes the file and round 1 picks the same path again, meeting
        // that file. Without it one round is enough, and no save path is scripted.
        for (int round = 0; round < (allowed ? 2 : 1); ++round) {
            Ui::Script s;
            if (allowed)
                s.saveAs(file);
            s.answer(Ui::Answer::Ok);
            entry->trigger();
            QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
            const QStringList texts = Texts(s);
            QCOMPARE(texts.size(), 1);
            if (!allowed) {
                QCOMPARE(texts.first(), QStringLiteral("对不起，您无此权限！"));
                QVERIFY(!QFile::exists(file));
            } else if (round == 0) {
                QCOMPARE(s.dialogs, QStringList{QStringLiteral("导出账本")});
                // The slash put in front makes the match cover the whole file name, not just its
                // tail.
                QVERIFY2(s.dialogStarts.first().endsWith(
                             LedgerFileName(QStringLiteral("L1"), LocalNow()).prepend(QLatin1Char('/'))),
                         qPrintable(s.dialogStarts.first()));
                // The counts follow from the rows added above: one entry of 12 pieces, one
                // operator, one item, nothing deleted or corrected.
                QCOMPARE(texts.first(), QStringLiteral("账本 L1 已导出到 %1：在用 1 条，已删除或已更正 0 "
                                                       "条，操作员 1 位，物品 1 种。")
                                            .arg(file));
            } else {
                QCOMPARE(texts.first(), QStringLiteral("文件 %1 已存在，未导出。").arg(file));
            }
        }
    }

    // The name offered never leads out of the folder the dialog starts in.
    void offeredName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("phone") << "13800138000"
                               << "13800138000-2027-01-04.qingbu";
        // Both kinds of slash become underscores, giving ".._a_b_c"; the leading dot then gets an
        // underscore in front.
        QTest::newRow("slashes") << "../a/b\\c"
                                 << "_.._a_b_c-2027-01-04.qingbu";
        QTest::newRow("hidden") << ".x"
                                << "_.x-2027-01-04.qingbu";
    }
    void offeredName()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        // A fixed date keeps the expected names independent of the clock; the time of day does not
        // appear in them.
        QCOMPARE(LedgerFileName(id, QDateTime(QDate(2027, 1, 4), QTime(9, 0))), name);
    }
};

QTEST_MAIN(TestLedgerFile)
#include "tst_ledgerfile.moc"
