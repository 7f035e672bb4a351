// The export command of the grid windows: its dialogs, the file appended
// while the selection runs down the list, its messages.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include "GridListFixture.h"
#include "GridTexts.h"
#include "grid/GridExport.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

using namespace Qt::StringLiterals;
using namespace GridTest;

// Runs the export command on a grid list while Ui::Script answers the dialogs and records what was
// shown or opened. An export goes from the check for entries through the save dialog to writing
// the file, moving the selection and asking whether to open the result. The tests also cover its
// early exits: no entries, a cancelled dialog and a failed write. Answers are queued on the script
// before the call that uses them.
class TstGridExport : public GridTestCase {
    Q_OBJECT
private Q_SLOTS:
    void csvPathEnding_data();
    void csvPathEnding();
    void exportFlowAppendsAndOpens();
    void exportFlowJournalEmptyAndCancel();
    void exportDialogStartFolder();
    void exportWriteFailure();
    void openExportedMissingFile();
};

// The ending is added unless the path already ends in .csv in any mix of case, and the chosen
// spelling is kept. A foreign ending is not replaced: a.txt becomes a.txt.csv.
void TstGridExport::csvPathEnding_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("path");
    QTest::newRow("no ending") << u"/tmp/a"_s << u"/tmp/a.csv"_s;
    QTest::newRow("csv") << u"/tmp/a.csv"_s << u"/tmp/a.csv"_s;
    QTest::newRow("mixed case") << u"/tmp/a.CsV"_s << u"/tmp/a.CsV"_s;
    QTest::newRow("other ending") << u"/tmp/a.txt"_s << u"/tmp/a.txt.csv"_s;
    QTest::newRow("csv without point") << u"/tmp/acsv"_s << u"/tmp/acsv.csv"_s;
}

void TstGridExport::csvPathEnding()
{
    QFETCH(QString, chosen);
    QFETCH(QString, path);
    QCOMPARE(CsvPathWithEnding(chosen), path);
    Ui::Script script;
    script.saveAs(chosen);
    QCOMPARE(SaveCsvDialog(u"汇总表"_s), path);
    QCOMPARE(script.dialogs, QStringList{u"汇总表 导出到Excel文件"_s});
    // An empty path means the dialog was cancelled. It has to come back empty, as adding the
    // ending would make it a file named ".csv".
    script.saveAs(QString());
    QCOMPARE(SaveCsvDialog(u"汇总表"_s), QString());
}

void TstGridExport::exportFlowAppendsAndOpens()
{
    GridList list;
    list.resize(600, 300);
    list.show();
    Fill(list, GridLayout::Summary, {SummaryDataLine(u"苹果"_s, 10, 5, 2.5, 12.5)}, {},
         SummaryTotalsLine(10, 5, 2.5, 12.5));
    const QString base = TempPath(u"twice"_s);
    // The export appends, so a file left by an earlier run would end up in the bytes compared
    // below.
    QFile::remove(base + u".csv"_s);
    const QString doneText = u"数据导出完成！\r\r是否需要打开这个Excel文件？"_s;

    Ui::Script script;
    script.saveAs(base);
    script.answer(Ui::Answer::No);
    QVERIFY(ExportGridCsv(list, GridLayout::Summary, u"汇总表"_s));
    const QByteArray once = ReadAll(base + u".csv"_s);
    QVERIFY(!once.isEmpty());
    QCOMPARE(script.messages.size(), 1);
    QCOMPARE(script.messages.at(0).text, doneText);
    QCOMPARE(script.messages.at(0).buttons, Ui::Buttons::YesNo);
    QCOMPARE(script.messages.at(0).icon, Ui::Icon::Information);
    QCOMPARE(script.messages.at(0).title, QString());
    QVERIFY(script.opened.isEmpty());
    // The selection ran down to the last line written (the closing spacer).
    QCOMPARE(list.selectedLine(), list.count() - 2);

    script.saveAs(base + u".csv"_s);
    script.answer(Ui::Answer::Yes);
    QVERIFY(ExportGridCsv(list, GridLayout::Summary, u"汇总表"_s));
    // The second run adds the same bytes again, caption included, and overwrites nothing.
    QCOMPARE(ReadAll(base + u".csv"_s), once + once);
    QCOMPARE(script.opened.size(), 1);
    QCOMPARE(QUrl(script.opened.at(0)).toLocalFile(), base + u".csv"_s);
    QVERIFY(script.unexpected.isEmpty());
}

void TstGridExport::exportFlowJournalEmptyAndCancel()
{
    GridList list;
    Ui::Script script;
    // Header and closing lines alone: the list has lines but no entries, and the command must
    // refuse before it shows a dialog.
    GridHeader(list, GridLayout::JournalBalance);
    GridClosingLines(list, GridLayout::JournalBalance);
    QVERIFY(!ExportGridCsv(list, GridLayout::JournalBalance, u"明细表"_s));
    // takeTexts also empties the recorded messages, which the check after the cancelled dialog
    // relies on.
    QCOMPARE(script.takeTexts(), QStringList{u"请先使用【统计】功能列出历史记录，才能进行导出操作！"_s});
    QVERIFY(script.dialogs.isEmpty());

    // Cancelling the dialog: nothing at all.
    Fill(list, GridLayout::Journal, {JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 1, std::nullopt, {})}, {u"A1"_s},
         JournalTotalsLine(1, 0, std::nullopt));
    script.saveAs(QString());
    QVERIFY(!ExportGridCsv(list, GridLayout::Journal, u"明细表"_s));
    QCOMPARE(script.dialogs.size(), 1);
    QVERIFY(script.messages.isEmpty());
    QVERIFY(script.unexpected.isEmpty());
}

// The dialog starts in the folder last exported to, else in the program's
// folder where it may be written, else in the documents folder.
void TstGridExport::exportDialogStartFolder()
{
    GridList list;
    Fill(list, GridLayout::Summary, {SummaryDataLine(u"苹果"_s, 1, 1, 0, 2)}, {},
         SummaryTotalsLine(1, 1, 0, 2));
    const QString keptFolder = App().AppFolder;
    // With no folder remembered, the first run has to fall back to the program's folder.
    WriteSetting(u"晴簿云记账"_s, u"ExportFolder"_s, App().SettingsKey, QString());
    const QString program = QDir(TestEnv::TempFolder()).filePath(u"prog"_s);
    QVERIFY(QDir().mkpath(program));
    const QString elsewhere = QDir(TestEnv::TempFolder()).filePath(u"reports"_s);
    QVERIFY(QDir().mkpath(elsewhere));

    Ui::Script script;
    App().AppFolder = program + u"/"_s;
    // A cancelled run must not remember a folder, or the next one would start there and not in the
    // documents folder.
    script.saveAs(QString());
    QVERIFY(!ExportGridCsv(list, GridLayout::Summary, u"汇总表"_s));
    // This folder is not created, so it cannot be written and the documents folder is next in
    // turn.
    App().AppFolder = QDir(TestEnv::TempFolder()).filePath(u"not-there/"_s);
    script.saveAs(QDir(elsewhere).filePath(u"月报"_s));
    script.answer(Ui::Answer::No);
    QVERIFY(ExportGridCsv(list, GridLayout::Summary, u"汇总表"_s));
    script.saveAs(QString());
    QVERIFY(!ExportGridCsv(list, GridLayout::Summary, u"汇总表"_s));
    // Restored before the comparison, because a failed QCOMPARE returns at once and would leave
    // the changed folder to later tests.
    App().AppFolder = keptFolder;

    QCOMPARE(
        script.dialogStarts,
        (QStringList{
            QDir(program).filePath(u"*.csv"_s),
            QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(u"*.csv"_s),
            QDir(elsewhere).filePath(u"*.csv"_s)}));
    QVERIFY(QFile::exists(QDir(elsewhere).filePath(u"月报.csv"_s)));
}

// A file that cannot be written: the failure under "导出失败", and no
// completion question.
void TstGridExport::exportWriteFailure()
{
    GridList list;
    Fill(list, GridLayout::Balance, {BalanceDataLine(u"苹果"_s, 1)}, {}, BalanceTotalsLine(1));
    Ui::Script script;
    // Opening fails because QFile creates no missing folders. No answer is queued, since no
    // question may follow.
    script.saveAs(u"/no/such/folder/x"_s);
    QVERIFY(!ExportGridCsv(list, GridLayout::Balance, u"库存表"_s));
    QCOMPARE(script.messages.size(), 1);  // no completion question
    QCOMPARE(script.messages.at(0).text, u"No such file or directory"_s);
    QCOMPARE(script.messages.at(0).title, u"导出失败"_s);
    QCOMPARE(script.messages.at(0).buttons, Ui::Buttons::Ok);
    QCOMPARE(script.messages.at(0).icon, Ui::Icon::Information);
    QVERIFY(script.unexpected.isEmpty());
}

void TstGridExport::openExportedMissingFile()
{
    Ui::Script script;
    // No file is created at this path, so the user is told and nothing is opened.
    OpenExported(TempPath(u"gone.csv"_s));
    QCOMPARE(script.takeTexts(), QStringList{u"指定文件已经被移除！"_s});
    QVERIFY(script.opened.isEmpty());
}

QTEST_MAIN(TstGridExport)
#include "tst_gridexport.moc"
