// The import window as a user meets it: a file with a bad line, the dry run,
// the import in one transaction, a cancel in the middle, pasted cells, the
// rights, and the journal's button that opens it.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "core/AppState.h"
#include "core/EntryStore.h"
#include "importer/ImportWindow.h"
#include "journal/JournalFixture.h"
#include "journal/MxLst.h"
#include "platform/Desktop.h"
#include "platform/Ui.h"

using namespace JournalFixture;

namespace {

// Hands back the path even when the write failed or came up short: that is only logged, and the
// checks after loading are what fail the test. Truncate clears a longer file of the same name, so
// none of its tail is left. The file closes as the function returns, before the window opens it.
QString WriteCsv(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(TestEnv::TempFolder()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// The shop's last year in GBK, as a Chinese spreadsheet program saves it: a
// quoted remark over two lines, a bad quantity on line 5.
QByteArray ShopCsv()
{
    QStringEncoder gbk("GB18030");
    return gbk(
        QStringLiteral("时间,物品,数量,备注\r\n"
                       "2023-01-03 09:00,螺丝,100,期初\r\n"
                       "2023-01-03 09:00,螺母,50,\"期初\r\n第二行\"\r\n"
                       "2023/1/5 14:30,螺丝,-20,领用\r\n"
                       "2023-01-06,螺母,十二,错行\r\n"
                       "2023-01-07 08:15,垫片,\"1,200\",进货\r\n"));
}

// The whole table, each row joined with | so that one compare covers all seven fields. TM alone
// would leave entries of the same minute in no fixed order, so ID settles the ties.
QStringList StoredRows()
{
    QStringList out;
    for (const QStringList &r :
         TestDb::Rows(QStringLiteral("SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang ORDER BY TM, ID")))
        out << r.join(QLatin1Char('|'));
    return out;
}

template <class W>
W *Child(QWidget &w, const char *name)
{
    return TestControls::Find<W>(w, name);
}

}  // namespace

// Each test opens a ledger, picks a database, loads lines into the window and clicks its real
// buttons. A Ui::Script made beforehand answers the dialogs and keeps their texts, and StoredRows
// then shows what really reached the table. Checking both matters: a right message says nothing
// about the rows behind it.
class TestImportWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    // Runs after each test and each backend row, also when a failed check has left the test early
    // and its own close() was not reached.
    void cleanup() { TestEnv::ResetState(); }

    // One row per backend, so the whole test runs again for each of them. A backend that can't be
    // used here is skipped and does not count as a failure.
    void fileWithABadLine_data()
    {
        QTest::addColumn<QString>("backend");
        TestDb::AddBackendRows();
    }
    void fileWithABadLine()
    {
        QFETCH(QString, backend);
        OpenLedger({QStringLiteral("螺丝")});
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        // One entry by another operator is there from the start. The dry run must leave the table
        // at this one row, and the import must add to it without changing it.
        QVERIFY(AddEntry(kLedger, QStringLiteral("张三"), QStringLiteral("2023-01-03 09:00"),
                         QStringLiteral("K01030000001"), QStringLiteral("螺丝"), 1, QStringLiteral("已有")));
        const QString file = WriteCsv(QStringLiteral("上年.csv"), ShopCsv());
        ImportWindow &w = form<ImportWindow>();
        w.ensureLoaded();
        w.loadFile(file);
        QVERIFY2(Child<QLabel>(w, "LabSource")->text().contains(QStringLiteral("CSV（GBK）")),
                 qPrintable(Child<QLabel>(w, "LabSource")->text()));
        QVERIFY(Child<QCheckBox>(w, "ChkHeader")->isChecked());
        // The quantity is the file's third column, found from its heading 数量.
        QCOMPARE(Child<QComboBox>(w, "CmbQty")->currentIndex(), 3);
        QTableWidget *preview = Child<QTableWidget>(w, "LstPreview");
        // Five records less the refused one. Column 0 of the preview holds the line where a record
        // starts in the file, so the two-line remark's record shows 3 and the lost row is reported
        // as 6, the number a user finds in a text editor.
        QCOMPARE(preview->rowCount(), 4);
        QCOMPARE(preview->item(1, 0)->text(), QStringLiteral("3"));
        // The preview shows values as they will be stored: the line break in the remark is gone,
        // 2023/1/5 is padded to 2023-01-05, and "1,200" loses its comma and gains a sign.
        QCOMPARE(preview->item(1, 4)->text(), QStringLiteral("期初第二行"));
        QCOMPARE(preview->item(2, 1)->text(), QStringLiteral("2023-01-05 14:30"));
        QCOMPARE(preview->item(3, 3)->text(), QStringLiteral("+1200"));
        QListWidget *refused = Child<QListWidget>(w, "LstRefused");
        QCOMPARE(refused->count(), 1);
        QCOMPARE(refused->item(0)->text(), QStringLiteral("第 6 行：数量不是数字：十二"));

        {
            // The dry run has a script in a block of its own, gone before the import's script is
            // made. One Ok is enough, as a dry run asks no question.
            Ui::Script s;
            s.answer(Ui::Answer::Ok);
            Child<QPushButton>(w, "CmdTry")->click();
            QCOMPARE(s.takeTexts(),
                     QStringList{QStringLiteral("试导入：可导入 4 行，不能导入 1 行。没有保存任何账目。")});
            QCOMPARE(StoredRows().size(), 1);
        }
        // Answers are used in the order given: Yes to the question, Ok to the closing message. A
        // dialog without a place in the script would show up in unexpected.
        Ui::Script s;
        s.answer(Ui::Answer::Yes);
        s.answer(Ui::Answer::Ok);
        Child<QPushButton>(w, "CmdImport")->click();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        // The extra parentheses keep QCOMPARE, a macro, from splitting the list at its commas.
        QCOMPARE(s.takeTexts(),
                 (QStringList{QStringLiteral("将 4 笔账目导入账本《测试账本》，另有 1 行不能导入"
                                             "（见列表）。确定导入吗？"),
                              QStringLiteral("已导入 4 笔账目。")}));
        // Ordinary entries of the operator, each id from its own time, the
        // one taken already passed over.
        const QString u = QStringLiteral("|管理员|");
        // An id is K, month and day, the second of the day in five digits, then a two-digit count.
        // 09:00 is 9 × 3600 = 32400, so 01-03 gives K0103 32400 00, and the second entry of that
        // minute ends in 01. 14:30 gives 52200 and 08:15 gives 29700.
        QCOMPARE(
            StoredRows(),
            (QStringList{kLedger + QStringLiteral("|张三|2023-01-03 09:00|K01030000001|螺丝|1|已有"),
                         kLedger + u + QStringLiteral("2023-01-03 09:00|K01033240000|螺丝|100|期初"),
                         kLedger + u + QStringLiteral("2023-01-03 09:00|K01033240001|螺母|50|期初第二行"),
                         kLedger + u + QStringLiteral("2023-01-05 14:30|K01055220000|螺丝|-20|领用"),
                         kLedger + u + QStringLiteral("2023-01-07 08:15|K01072970000|垫片|1200|进货")}));
        // Counts what this import stored, 4, and not the 5 rows now in the table.
        QCOMPARE(w.stored(), 4);
        // Nothing left to store twice.
        QVERIFY(!Child<QPushButton>(w, "CmdImport")->isEnabled());
        QCOMPARE(preview->rowCount(), 0);
        w.close();
    }

    // A cancel between the chunks stores nothing; other clicks while the
    // write runs are dropped.
    void cancelStoresNothing()
    {
        OpenLedger({});
        TestDb::UseFreshSqlite();
        QByteArray csv = "item,qty\n";
        // 5000 lines give the write enough chunks to be interrupted. Quantities run from 1 to 9
        // and are never zero, so no line is refused; the heading is not counted among the 5000.
        for (int i = 0; i < 5000; ++i)
            csv += "part" + QByteArray::number(i % 40) + "," + QByteArray::number(i % 9 + 1) + "\n";
        ImportWindow &w = form<ImportWindow>();
        w.ensureLoaded();
        w.loadFile(WriteCsv(QStringLiteral("many.csv"), csv));
        QCOMPARE(Child<QLabel>(w, "LabSummary")->text(), QStringLiteral("可导入 5000 行，不能导入 0 行。"));
        Ui::Script s;
        s.answer(Ui::Answer::Yes);
        s.answer(Ui::Answer::Ok);
        bool barShown = false;
        // Set up before the click, because click() returns only when the import has ended. The
        // timer fires when the running import lets events through. isHidden() asks about the bar
        // alone, so it works even if the window itself is not on screen.
        QTimer::singleShot(0, &w, [&] {
            barShown = !Child<QProgressBar>(w, "BarImport")->isHidden();
            // Close comes first and must have no effect; only the Cancel after it may end the
            // write.
            QTest::mouseClick(Child<QPushButton>(w, "CmdClose"), Qt::LeftButton);
            QTest::mouseClick(Child<QPushButton>(w, "CmdCancel"), Qt::LeftButton);
        });
        Child<QPushButton>(w, "CmdImport")->click();
        QVERIFY(barShown);
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(s.takeTexts().last(), QStringLiteral("导入已取消，没有保存任何账目。"));
        QCOMPARE(StoredRows().size(), 0);
        QCOMPARE(w.stored(), 0);
        // The lines are still there for another try.
        QVERIFY(Child<QPushButton>(w, "CmdImport")->isEnabled());
        QVERIFY(Child<QProgressBar>(w, "BarImport")->isHidden());
        w.close();
    }

    // Cells copied from a spreadsheet: no time column takes the time box,
    // no remark column gives 导入剪贴板.
    void pastedCells()
    {
        OpenLedger({});
        TestDb::UseFreshSqlite();
        Desktop::SetClipboardText(QStringLiteral("螺丝\t10\r\n螺母\t-2.5\r\n"));
        ImportWindow &w = form<ImportWindow>();
        w.ensureLoaded();
        // Set before the paste, so the time is in the box when the rows are read. setText() does
        // not emit editingFinished.
        Child<QLineEdit>(w, "TxtTime")->setText(QStringLiteral("2023-01-01 08:00"));
        Child<QPushButton>(w, "CmdPaste")->click();
        // The first row is already data, 螺丝 and 10. Taken for a heading, it would be lost.
        QVERIFY(!Child<QCheckBox>(w, "ChkHeader")->isChecked());
        Ui::Script s;
        s.answer(Ui::Answer::Yes);
        s.answer(Ui::Answer::Ok);
        Child<QPushButton>(w, "CmdImport")->click();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        const QString u = QStringLiteral("|管理员|2023-01-01 08:00|");
        // 08:00 is second 28800, and both rows share it, so their ids differ only in the last two
        // digits.
        QCOMPARE(StoredRows(),
                 (QStringList{kLedger + u + QStringLiteral("K01012880000|螺丝|10|导入剪贴板"),
                              kLedger + u + QStringLiteral("K01012880001|螺母|-2.5|导入剪贴板")}));
        w.close();
    }

    // Decreases need position 3, every import position 10 (the journal's
    // button asks for it first).
    void rights()
    {
        OpenLedger({});
        TestDb::UseFreshSqlite();
        // Positions count from 1: the third character is 0 here, the tenth in the string further
        // down. A single decrease, 螺母 -1, holds back the whole import, the 螺丝 increase with it.
        App().Permissions = QStringLiteral("1101111111111111");
        ImportWindow &w = form<ImportWindow>();
        w.ensureLoaded();
        w.loadPasted(QStringLiteral("螺丝\t10\n螺母\t-1\n"));
        Ui::Script s;
        Child<QPushButton>(w, "CmdImport")->click();
        QCOMPARE(s.takeTexts(),
                 QStringList{QStringLiteral("对不起，您无此权限！\r导入这些账目需要：账户余额减少")});
        QCOMPARE(StoredRows().size(), 0);
        w.close();

        App().Permissions = QStringLiteral("1111111110111111");
        MxLst &j = form<MxLst>();
        j.ensureLoaded();
        Find<QPushButton>(j, QStringLiteral("CmdImport"))->click();
        // takeTexts() empties the list, so only the second message is left here. No modal was
        // opened: the refusal comes before the window.
        QCOMPARE(s.takeTexts(), QStringList{QStringLiteral("对不起，您无此权限！")});
        QVERIFY(s.modals.isEmpty());
        j.close();
    }

    // The journal's button opens the window beside the export, and the list
    // shows what was stored once it closes.
    void fromTheJournal()
    {
        OpenLedger({QStringLiteral("螺丝")});
        TestDb::UseFreshSqlite();
        const QString file = WriteCsv(QStringLiteral("期初.csv"), QByteArray("物品,数量\n螺丝,7\n"));
        MxLst &j = form<MxLst>();
        j.setWindowTitle(QStringLiteral("物品流水账"));
        j.showModeless();
        QPushButton *button = Find<QPushButton>(j, QStringLiteral("CmdImport"));
        QCOMPARE(button->text(), QStringLiteral("导入账目"));
        QVERIFY(button->geometry().left() > Button(j, 1)->geometry().right());
        QVERIFY(button->geometry().right() < Button(j, 2)->geometry().left());
        const QRect chart = Find<QPushButton>(j, QStringLiteral("CmdChart"))->geometry();
        // The row still fits the window's design width.
        QVERIFY2(chart.right() < 1000, qPrintable(QString::number(chart.right())));
        Ui::Script s;
        s.openFile(file);
        s.answer(Ui::Answer::Yes);
        s.answer(Ui::Answer::Ok);
        // Given before the click, since the code after button->click() goes on only once the
        // window has closed. The last click in here closes it.
        s.modal(QStringLiteral("ImportWindow"), [](QDialog &d) {
            Find<QPushButton>(d, QStringLiteral("CmdFile"))->click();
            Find<QLineEdit>(d, QStringLiteral("TxtTime"))->setText(QStringLiteral("2023-05-01 00:00"));
            // setText() does not emit this signal, which a user gives by leaving the box. The file
            // is already loaded, so its rows have to learn of the new time this way.
            Q_EMIT Find<QLineEdit>(d, QStringLiteral("TxtTime"))->editingFinished();
            Find<QPushButton>(d, QStringLiteral("CmdImport"))->click();
            Find<QPushButton>(d, QStringLiteral("CmdClose"))->click();
        });
        button->click();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(s.modals, QStringList{QStringLiteral("ImportWindow")});
        QCOMPARE(s.takeTexts().last(), QStringLiteral("已导入 1 笔账目。"));
        // The test never reloads the journal itself, so the new id can only come from the refresh
        // after the window closed.
        QCOMPARE(j.list()->ids().count(QStringLiteral("K05010000000")), 1);
        QCOMPARE(StoredRows(),
                 QStringList{kLedger +
                             QStringLiteral("|管理员|2023-05-01 00:00|K05010000000|螺丝|7|导入期初.csv")});
        j.close();
    }
};

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"
