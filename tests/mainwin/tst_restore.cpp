#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include "MainFixture.h"
#include "core/AppState.h"
#include "core/Backup.h"
#include "core/Gateway.h"
#include "platform/Ui.h"

using namespace MainFixture;

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Statements of the test's own on a file other than the program's.
bool ExecOn(const QString &file, const QStringList &statements)
{
    bool ok = true;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("restore-fixture"));
        db.setDatabaseName(file);
        ok = db.open();
        for (const QString &s : statements) {
            QSqlQuery q(db);
            ok = ok && q.exec(s);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("restore-fixture"));
    return ok;
}

QStringList Journal(const QList<QStringList> &rows)
{
    QStringList out;
    for (const QStringList &r : rows)
        out << r.join(QLatin1Char('|'));
    return out;
}

const QString JournalSql =
    QStringLiteral("SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang ORDER BY ZBID, ID");

void AddEntries(const QString &ledger, int count, int from = 0)
{
    for (int i = from; i < from + count; ++i)
        QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                                            "VALUES (?, '管理员', '2027-01-04 08:00:00', ?, ?, ?, '入库')"),
                             {ledger, QString::number(i), QStringLiteral("物品%1").arg(i % 50), i % 7}));
}

}  // namespace

// Putting a copy of the embedded file back from the ledger-management screen:
// the file is checked before anything is touched, the user is told which
// ledgers change, the old file is kept.
class TestRestore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
        folder_ = TestEnv::TempFolder() + QStringLiteral("/restore-") + QString::number(++run_);
        QDir().mkpath(folder_);
        App().Db.backupFolder = folder_ + QStringLiteral("/backups");
        backup_ = folder_ + QStringLiteral("/copy.sqlite");
        // The copy holds ledger L1 with a few entries; the current file has
        // gone on since: more entries and a second ledger.
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("一号店"));
        AddOperator(QStringLiteral("L1"), QStringLiteral("管理员"), QString());
        AddEntries(QStringLiteral("L1"), 300);
        ResetConnection();
        QVERIFY(CopySqliteFile(App().Db.sqliteFile, backup_).isEmpty());
        AddLedgerRow(QStringLiteral("L2"), QStringLiteral("二号店"));
        AddEntries(QStringLiteral("L1"), 20, 300);
        QVERIFY(TestDb::Exec(QStringLiteral("UPDATE ZbLst SET ZbNm = '一号店改' WHERE ZBid = 'L1'")));
    }
    void cleanup()
    {
        TestEnv::ResetState();
        App().Db.backend = QStringLiteral("sqlite");
        App().Db.backupFolder.clear();
        ResetConnection();
    }

    // A good copy: the question names both ledgers of the current file, the
    // file then holds the copy's rows, the old one is kept beside the daily
    // copies, no log files of the old one are left, the next gateway call
    // reads the restored data and a damaged-file mark is gone.
    void restoresGoodCopy()
    {
        const QStringList expected = Journal(RowsOf(backup_));
        QCOMPARE(expected.size(), 300);
        const QString current = App().Db.sqliteFile;
        // The pooled connection is open and has written.
        QVERIFY(RunWrite(QStringLiteral("UPDATE ZbLst SET Bz = 'x' WHERE ZBid = ?"), {QStringLiteral("L2")})
                    .ok());
        App().DbCorruptFile = current;
        App().DbCorruptText = QStringLiteral("database disk image is malformed");
        const QByteArray before = ReadAll(current);

        Ui::Script s;
        s.openFile(backup_);
        s.answer(Ui::Answer::Yes);
        s.answer(Ui::Answer::Ok);
        Kuang &w = ShowMain();
        QPushButton *b = Button(w, "CmdRestore");
        QVERIFY(b->isVisible());
        b->click();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(s.openDialogs, QStringList{QStringLiteral("恢复数据")});
        const QStringList texts = Texts(s);
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.at(0), QStringLiteral("恢复后，以下账本的数据将被备份文件中的数据替换：\r"
                                             "L1  一号店改\rL2  二号店"));
        QCOMPARE(s.messages.at(0).buttons, Ui::Buttons::YesNo);
        QCOMPARE(texts.at(1), QStringLiteral("恢复完成！"));

        // Read afresh: a connection kept open from before still sees the old file.
        QCOMPARE(Journal(RowsOf(current)), expected);
        QVERIFY(!QFileInfo::exists(current + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(current + QStringLiteral("-shm")));
        QVERIFY(App().DbCorruptFile.isEmpty());
        const DbResult names = RunQuery(QStringLiteral("SELECT ZBid, ZbNm FROM ZbLst ORDER BY ZBid"));
        QVERIFY(names.ok());
        QCOMPARE(names.count(), 1);
        QCOMPARE(names.value(0, 1), QStringLiteral("一号店"));

        const QDir backups(BackupFolder(App()));
        const QStringList kept = Kept();
        QCOMPARE(kept.size(), 1);
        QVERIFY(kept.first().contains(
            QRegularExpression(QStringLiteral("^before-restore-\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.sqlite$"))));
        QCOMPARE(RowsOf(backups.filePath(kept.first())).size(), 320);
        QVERIFY(ReadAll(current) != before);
        QVERIFY(Button(w, "CmdRestore")->isVisible());
        QVERIFY(Button(w, "CmdSrvSet")->isVisible());
    }

    void refusesBadCopy_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::newRow("pages overwritten") << "pages"
                                           << "备份文件已损坏，未恢复。";
        QTest::newRow("not a database") << "text"
                                        << "备份文件不是本软件的数据文件，未恢复。";
        QTest::newRow("column missing") << "column"
                                        << "备份文件不是本软件的数据文件，未恢复。";
        QTest::newRow("no ledger") << "empty"
                                   << "备份文件中没有账本，未恢复。";
    }
    // Nothing is replaced: the current file is the same to the byte and no
    // copy of it is made.
    void refusesBadCopy()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        if (damage == QLatin1String("pages")) {
            QByteArray bytes = ReadAll(backup_);
            QVERIFY(bytes.size() >= 4 * 4096);
            for (qsizetype page = 4096; page + 4096 <= bytes.size(); page += 4096)
                for (qsizetype i = 8; i < 400; ++i)
                    bytes[page + i] = char(0xA5);
            QFile f(backup_);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        } else if (damage == QLatin1String("text")) {
            QFile f(backup_);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("ZBid,ZbNm\nL1,一号店\n").repeated(500));
        } else if (damage == QLatin1String("column")) {
            QVERIFY(ExecOn(backup_, {QStringLiteral("ALTER TABLE ZbLst DROP COLUMN GongGao")}));
        } else {
            QVERIFY(ExecOn(backup_, {QStringLiteral("DELETE FROM ZbLst")}));
        }
        const QString current = App().Db.sqliteFile;
        ResetConnection();
        const QByteArray before = ReadAll(current);

        Ui::Script s;
        s.openFile(backup_);
        s.answer(Ui::Answer::Ok);
        Kuang &w = ShowMain();
        Button(w, "CmdRestore")->click();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(Texts(s), QStringList{message});
        QCOMPARE(ReadAll(current), before);
        QVERIFY(Kept().isEmpty());
    }

    // Answering No, or cancelling the dialog, leaves everything as it was.
    void answerNoChangesNothing()
    {
        const QString current = App().Db.sqliteFile;
        ResetConnection();
        const QByteArray before = ReadAll(current);
        Ui::Script s;
        s.openFile(QString());
        s.openFile(backup_);
        s.answer(Ui::Answer::No);
        Kuang &w = ShowMain();
        Button(w, "CmdRestore")->click();
        QVERIFY(s.messages.isEmpty());
        Button(w, "CmdRestore")->click();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        QCOMPARE(s.messages.size(), 1);
        QVERIFY(s.messages.first().text.contains(QStringLiteral("\rL2  二号店")));
        QCOMPARE(ReadAll(current), before);
        QVERIFY(Kept().isEmpty());
        QCOMPARE(TestDb::Rows(JournalSql).size(), 320);
    }

    // A server's data is restored by its administrator: told, nothing asked.
    void serverBackendTold()
    {
        App().Db.backend = QStringLiteral("postgresql");
        Ui::Script s;
        s.answer(Ui::Answer::Ok);
        Kuang &w = ShowMain();
        Button(w, "CmdRestore")->click();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        QVERIFY(s.openDialogs.isEmpty());
        QCOMPARE(Texts(s), QStringList{QStringLiteral("数据保存在服务器上，备份由服务器管理员负责。")});
    }

    // A damaged file stops the ledger's opening before any login: the
    // message offers the restore, and Yes leads through it to the restored
    // file, back on the ledger-management screen.
    void damagedFileOffersRestore()
    {
        const QString current = App().Db.sqliteFile;
        SetList({QStringLiteral("L1#一号店改"), QString()});
        QVERIFY(TestDb::DamageSqliteFile(4096, QFileInfo(current).size() - 2 * 4096));
        App().DbCorruptFile.clear();
        App().DbCheckedFile.clear();
        Ui::Script s;
        s.answer(Ui::Answer::Yes);
        s.openFile(backup_);
        s.answer(Ui::Answer::Yes);
        s.answer(Ui::Answer::Ok);
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.messages.size(), 3, 5000);
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        const QString offer = s.messages.at(0).text;
        QVERIFY2(offer.startsWith(QStringLiteral("数据库文件损坏\r") + current), qPrintable(offer));
        QVERIFY2(offer.endsWith(QStringLiteral("\r\r要从备份文件恢复数据吗？")), qPrintable(offer));
        QCOMPARE(s.messages.at(0).buttons, Ui::Buttons::YesNo);
        QCOMPARE(s.openDialogs, QStringList{QStringLiteral("恢复数据")});
        QCOMPARE(s.messages.at(2).text, QStringLiteral("恢复完成！"));
        QCOMPARE(Journal(RowsOf(current)).size(), 300);
        QVERIFY(App().DbCorruptFile.isEmpty());
        QVERIFY(Button(w, "CmdRestore")->isVisible());
        // The restored file opens.
        Button(w, "Cmd")->click();
        QVERIFY2(s.messages.size() == 3, qPrintable(Texts(s).join(QLatin1Char('|'))));
        QVERIFY(Shown(Combo(w, "CmbUser")));
    }

    // Inside a ledger the restore is the ledger's highest right (position 1):
    // from the menu, and offered by the damaged-file message. Without it the
    // menu refuses and the message offers nothing.
    void insideALedger_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("position 1") << "1111111111111111" << true;
        QTest::newRow("without position 1") << "0111111111111111" << false;
    }
    void insideALedger()
    {
        QFETCH(QString, flags);
        QFETCH(bool, allowed);
        AddOperator(QStringLiteral("L1"), QStringLiteral("张三"), QString(), flags);
        SetList({QStringLiteral("L1#一号店改"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        LoginTo(w);
        QVERIFY(Shown(Edit(w, "Txt")));
        const QString current = App().Db.sqliteFile;

        {
            Ui::Script s;
            App().DbLastOutcome = DbOutcome::Corrupt;
            Ui::TellDbFailure(QStringLiteral("保存失败"));
            QCOMPARE(s.messages.size(), 1);
            QCOMPARE(s.messages.at(0).buttons, allowed ? Ui::Buttons::YesNo : Ui::Buttons::Ok);
            QCOMPARE(s.messages.at(0).text.endsWith(QStringLiteral("要从备份文件恢复数据吗？")), allowed);
            App().DbLastOutcome = DbOutcome::Ok;
            QTest::qWait(20);
            QVERIFY(s.openDialogs.isEmpty());
        }

        Ui::Script s;
        if (allowed) {
            s.openFile(backup_);
            s.answer(Ui::Answer::Yes);
            s.answer(Ui::Answer::Ok);
        } else {
            s.answer(Ui::Answer::Ok);
        }
        QAction *entry = w.findChild<QAction *>(QStringLiteral("Menu_Restore"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("恢复数据…"));
        entry->trigger();
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        if (!allowed) {
            QCOMPARE(Texts(s), QStringList{QStringLiteral("对不起，您无此权限！")});
            QCOMPARE(TestDb::Rows(JournalSql).size(), 320);
            QVERIFY(Shown(Edit(w, "Txt")));
            return;
        }
        QCOMPARE(Texts(s).last(), QStringLiteral("恢复完成！"));
        QCOMPARE(Journal(RowsOf(current)).size(), 300);
        // Back on the ledger-management screen: the operator of the old file
        // is not in the restored one.
        QVERIFY(Button(w, "CmdRestore")->isVisible());
        QVERIFY(!Shown(Edit(w, "Txt")));
    }

private:
    static QStringList Kept()
    {
        return QDir(BackupFolder(App())).entryList({QStringLiteral("before-restore-*.sqlite")}, QDir::Files);
    }
    static QList<QStringList> RowsOf(const QString &file)
    {
        QList<QStringList> out;
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("restore-read"));
            db.setDatabaseName(file);
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(JournalSql);
                while (q.next()) {
                    QStringList r;
                    for (int i = 0; i < 7; ++i)
                        r << q.value(i).toString();
                    out << r;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("restore-read"));
        return out;
    }

    QString folder_;
    QString backup_;
    int run_ = 0;
};

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"
