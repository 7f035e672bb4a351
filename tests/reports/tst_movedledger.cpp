// A ledger moved from the trial file to the server and back shows the same
// journal, summary and audit trail in the windows, line for line.
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "core/AppState.h"
#include "core/EntryStore.h"
#include "core/LedgerMove.h"
#include "grid/GridList.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/ZmSh.h"
#include "support/Controls.h"
#include "support/TestEnv.h"

using TestControls::Cmd;
using TestControls::Find;

namespace {

// Seeding, moving and opening the windows all use this id, and the move is expected to keep it:
// after each import the windows are opened under the same id again.
const QString kLedger = QStringLiteral("L1");

// A failed QVERIFY here leaves only this function: the failure is recorded against the running
// test, but the caller goes on.
void Seed()
{
    QVERIFY(
        TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL) VALUES (?, ?, ?, ?)"),
                     {kLedger, QStringLiteral("五金店"), QStringLiteral("物品"), QStringLiteral("存量")}));
    QVERIFY(TestDb::Exec(
        QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, '管理员', '', NULL)"), {kLedger}));
    // The quantities and times are picked to show small losses. -0.1 has no exact binary form, so
    // a rounded copy could show, and the two entries of 2024-05-02 09:00 differ in id and item but
    // not in time, so their order must survive too. In the period 螺丝 goes from 100 to 87.5 and 螺母
    // from 0 to 39.9.
    struct E {
        const char *tm;
        const char *id;
        const char *item;
        double qty;
        const char *remark;
    };
    // Before the period (the opening balance), in it, removed and corrected.
    const E entries[] = {
        {"2024-04-30 18:00", "L04300000001", "螺丝", 100, "期初"},
        {"2024-05-02 09:00", "L05020000001", "螺丝", -12.5, "领用"},
        {"2024-05-02 09:00", "L05020000002", "螺母", 40, "进货"},
        {"2024-05-03 10:00", "L05030000001", "螺母", -0.1, "零头"},
        {"2024-05-04 11:00", "L05040000001", "垫片", 7, "错账"},
        {"2024-05-05 12:00", "L05050000001", "垫片", 8, "改前"},
        {"2024-05-06 13:00", "L05060000001", "垫片", 9, "改后"},
    };
    for (const E &e : entries)
        QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), QString::fromUtf8(e.tm),
                                 QString::fromUtf8(e.id), QString::fromUtf8(e.item), e.qty,
                                 QString::fromUtf8(e.remark)));
    // The marks go on after the inserts, since they name rows that must exist. The deletion
    // carries who and when.
    QVERIFY(TestDb::MarkEntry(DeletionMarker(QStringLiteral("管理员"), kLedger, QStringLiteral("2024-05-07"),
                                             QStringLiteral("08:00")),
                              kLedger, QStringLiteral("L05040000001")));
    // The old entry L05050000001 (8) points to its replacement L05060000001 (9), and the date and
    // time given are those of the replacement, 2024-05-06 13:00.
    QVERIFY(TestDb::MarkEntry(CorrectionMarker(QStringLiteral("L05060000001"), kLedger,
                                               QStringLiteral("2024-05-06"), QStringLiteral("13:00")),
                              kLedger, QStringLiteral("L05050000001")));
}

// The lines of the three windows after their query, as the user sees them.
QStringList WindowLines()
{
    QStringList out;
    // Each line gets its window's name and a bar in front, so one list can hold all three windows
    // and still be filtered by window. The lines are copied out before the form is closed and
    // discarded.
    const auto run = [&out](Form &w, const QString &name) {
        w.showModeless();
        QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
        for (const QString &line : Find<GridList>(w, QStringLiteral("Lst"))->lines())
            out << name + QLatin1Char('|') + line;
        w.close();
        DiscardAllForms();
    };
    // The ledger is opened anew on each call, because the database has been swapped since the last
    // one.
    TestEnv::OpenLedger(kLedger, QStringLiteral("2024-05-20"));
    {
        MxLst &j = form<MxLst>();
        j.setWindowTitle(QStringLiteral("物品流水账"));
        run(j, QStringLiteral("journal"));
    }
    run(form<HzLst>(), QStringLiteral("summary"));
    run(form<ZmSh>(), QStringLiteral("audit"));
    return out;
}

QString NewFile(const QString &name)
{
    // Removing a file that does not exist just returns false, which is ignored, so the path is
    // free whether or not an earlier run left a file there.
    const QString path = QDir(TestEnv::TempFolder()).filePath(name);
    QFile::remove(path);
    return path;
}

}  // namespace

class TestMovedLedger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void cleanup() { TestEnv::ResetState(); }

    void sameLinesEverywhere()
    {
        // The trial lines are the yardstick for both later comparisons, so they are read before
        // anything is moved.
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
        Seed();
        Ui::Script s;
        const QStringList trial = WindowLines();
        // Something to compare: entries in each window, the audit's two chains.
        QVERIFY(trial.filter(QStringLiteral("journal|")).join(QString()).contains(QStringLiteral("领用")));
        QVERIFY(trial.filter(QStringLiteral("summary|")).join(QString()).contains(QStringLiteral("螺母")));
        QVERIFY(trial.filter(QStringLiteral("audit|")).join(QString()).contains(QStringLiteral("改前")));

        // The export has to come before the switch of database, while the seeded one is still in
        // use.
        const QString there = NewFile(QStringLiteral("moved-out.qingbu"));
        QVERIFY(ExportLedger(kLedger, there).ok);
        // Without a server the test ends here as skipped, after the first export and before either
        // comparison.
        if (!TestDb::UseFreshPostgres())
            QSKIP("no PostgreSQL test server (QINGBU_TEST_PG)");
        const LedgerMoveResult in = ImportLedger(there);
        QVERIFY2(in.ok, qPrintable(in.message));
        QCOMPARE(WindowLines(), trial);

        const QString back = NewFile(QStringLiteral("moved-back.qingbu"));
        QVERIFY(ExportLedger(kLedger, back).ok);
        // A second fresh database, so that the lines compared next come from the file and not from
        // the rows seeded at the start.
        TestDb::UseFreshSqlite();
        const LedgerMoveResult again = ImportLedger(back);
        QVERIFY2(again.ok, qPrintable(again.message));
        QCOMPARE(WindowLines(), trial);
        // One script watches all three rounds, so a message or dialog from any of them shows up
        // here.
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(s.takeTexts(), QStringList());
    }
};

// The windows need the QApplication this macro sets up; the moc file is included below because the
// Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestMovedLedger)
#include "tst_movedledger.moc"
