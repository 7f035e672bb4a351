// A load client: one operator of one ledger, driving the program's own
// windows (the bookkeeping screen, the journal and the entry editor) through a
// bounded, seeded script, answering every message through a Ui::Script and
// writing one log line per operation (LoadLog.h).
//
//   load_client --client N --ops N --seed N --ledger ID --ledger-name NAME
//               --operator NAME --log FILE [--auto-balance]
// The database comes from the environment, LOAD_DB:
//   "backend=postgresql;host=...;port=...;user=...;password=...;dbname=..."
//   "backend=sqlite;file=..."
// After logging in the client prints "ready" and waits for a line on its
// standard input, so that every client starts at the same moment.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>
#include <string>

#include "LoadLog.h"
#include "core/AppState.h"
#include "grid/GridList.h"
#include "journal/MxEd.h"
#include "journal/MxLst.h"
#include "mainwin/Kuang.h"
#include "mainwin/UserSettings.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/Controls.h"
#include "support/TestEnv.h"

namespace {

using TestControls::Need;

// The client steers by these texts: it compares them with the message boxes the program shows,
// kRetry and kConfirm as whole strings. A change of wording in the program turns a repeatable
// failure into a final one.
const QString kRetry = QStringLiteral("连接服务器失败，请重试！");
const QString kReadFailed = QStringLiteral("连接服务器失败！");
const QString kNothing = QStringLiteral("没有符合条件的数据！");
const QString kConfirm = QStringLiteral("真的要删除这条记录吗？");
// Matched with startsWith, so the message may go on after this sentence.
const QString kGonePrefix = QStringLiteral("您要修改的记录已经被删除！");

// A failed statement is tried again after this pause, as a user would press
// the button again; long enough in all to outlast a server restart.
constexpr int kPauseMs = 200;
// With kPauseMs this gives 40 x 200 ms = 8 s of pauses, plus whatever time the failing statements
// take themselves.
constexpr int kAttempts = 40;

// The default client 0 is refused by ParseArgs(), so --client has to be given, while ops and seed
// may be left at their defaults.
struct Options {
    int client = 0;
    int ops = 500;
    unsigned seed = 1;
    QString ledger;
    QString ledgerName;
    QString operatorName;
    QString logPath;
    bool autoBalance = false;
};

// Splits LOAD_DB at semicolons and each part at its first "=", so a value may contain "=" but not
// ";". Parts without a key or without "=" are skipped, and a repeated key keeps its last value.
// Keys are trimmed, values are taken as they stand.
QMap<QString, QString> DbSettings()
{
    QMap<QString, QString> out;
    for (const QString &part : qEnvironmentVariable("LOAD_DB").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq > 0)
            out.insert(part.left(eq).trimmed(), part.mid(eq + 1));
    }
    return out;
}

bool Configure()
{
    const QMap<QString, QString> s = DbSettings();
    AppState &a = App();
    a.Db.backend = s.value(QStringLiteral("backend"));
    if (a.Db.backend == QLatin1String("sqlite")) {
        a.Db.sqliteFile = s.value(QStringLiteral("file"));
        return !a.Db.sqliteFile.isEmpty();
    }
    if (a.Db.backend != QLatin1String("postgresql"))
        return false;
    a.ServerAddress = s.value(QStringLiteral("host")) + QLatin1Char(':') + s.value(QStringLiteral("port"));
    a.Db.tls = s.value(QStringLiteral("tls"));
    a.Db.tlsCa = s.value(QStringLiteral("tls_ca"));
    a.DatabaseName = s.value(QStringLiteral("dbname"));
    a.DbUserId = s.value(QStringLiteral("user"));
    a.DbPassword = s.value(QStringLiteral("password"));
    return true;
}

// A connection of the client's own, for reads only: choosing another
// operator's entry and telling a vanished entry from a failed query.
class Reader {
public:
    // main() creates the QApplication before the Client that holds this reader, so the connection
    // is closed while the application object still exists.
    ~Reader() { drop(); }
    // Rows of a query, false when the server could not answer.
    bool rows(const QString &sql, const QVariantList &params, QList<QStringList> &out)
    {
        // Cleared first, so a failed call leaves an empty list and not the rows of an earlier
        // query. An empty list with a true result means that the server answered and nothing
        // matched.
        out.clear();
        if (!open())
            return false;
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.prepare(sql)) {
            // Dropping the connection after a failure makes the next call open a new one, which is
            // how the reader recovers from a server restart.
            drop();
            return false;
        }
        for (const QVariant &p : params)
            q.addBindValue(p);
        if (!q.exec()) {
            drop();
            return false;
        }
        while (q.next()) {
            QStringList r;
            for (int i = 0; i < q.record().count(); ++i)
                r << q.value(i).toString();
            out << r;
        }
        return true;
    }

private:
    bool open()
    {
        // isOpen() only tells the driver's own state and does not ask the server. A connection
        // that died meanwhile passes here and is found out when the statement in rows() fails.
        if (QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen())
            return true;
        drop();
        QMap<QString, QString> s = DbSettings();
        // Through a connection pooler the reads go straight to the server:
        // Qt's driver names its prepared statements per connection, and the
        // pooler would hand them to other clients' server connections.
        const int port = qEnvironmentVariableIntValue("LOAD_READER_PORT");
        // An unset or non-numeric LOAD_READER_PORT reads as 0 and keeps the port from LOAD_DB.
        if (port > 0)
            s.insert(QStringLiteral("port"), QString::number(port));
        QSqlDatabase db;
        if (s.value(QStringLiteral("backend")) == QLatin1String("sqlite")) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
            db.setDatabaseName(s.value(QStringLiteral("file")));
            // The busy timeout is in milliseconds: a read that meets a lock held by another client
            // waits up to 5 s before it fails.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY"));
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
            db.setHostName(s.value(QStringLiteral("host")));
            db.setPort(s.value(QStringLiteral("port")).toInt());
            db.setUserName(s.value(QStringLiteral("user")));
            db.setPassword(s.value(QStringLiteral("password")));
            db.setDatabaseName(s.value(QStringLiteral("dbname")));
            // In seconds; it bounds how long one attempt to connect can hold up the client while
            // the server is down.
            db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        }
        const bool ok = db.open();
        // Releases this handle before drop() may call removeDatabase(), because Qt warns about a
        // connection that is removed while a QSqlDatabase copy still refers to it.
        db = QSqlDatabase();
        if (!ok)
            drop();
        return ok;
    }
    void drop()
    {
        if (!QSqlDatabase::contains(name_))
            return;
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    const QString name_ = QStringLiteral("load_reads");
};

void TypeText(QWidget *w, const QString &text)
{
    // Chinese cannot go through keyClicks: one key event carries the text.
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, text, Qt::NoModifier);
}

void Pause()
{
    // The sleep blocks the GUI thread, so the windows handle nothing until the call after it.
    QThread::msleep(kPauseMs);
    Ui::DoEvents();
}

// Amount text as a user types it: "12", "12.5", "-3.75".
QString AmountText(double v)
{
    QString s = QString::number(v, 'f', 2);
    // The two fixed decimals guarantee a point, so the loop cannot eat zeros of the whole part: 10
    // goes "10.00", "10.", "10", and 12.5 goes "12.50", "12.5".
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

// What the client remembers of an entry. The remark serves as its key, since an entry is found
// again by that alone.
struct Entry {
    QString remark;
    QString item;
    double amount = 0;
};

class Client {
public:
    explicit Client(const Options &o) : o_(o), rng_(o.seed)
    {
        // Ten item names, 物品A to 物品J. Every client builds the same ten, so clients working in the
        // same ledger meet on the same items.
        for (char c = 'A'; c <= 'J'; ++c)
            items_ << QStringLiteral("物品") + QLatin1Char(c);
    }

    bool login(QString &why)
    {
        // The settings are written before the main window is fetched and shown. The ledger goes in
        // as "ID#NAME".
        UserSettings::SetListEntry(0, o_.ledger + QLatin1Char('#') + o_.ledgerName);
        UserSettings::SetListEntry(1, QString());
        UserSettings::SetAutoShowBalance(o_.ledger, o_.operatorName, o_.autoBalance);
        main_ = &form<Kuang>();
        main_->showModeless();
        // The same button serves two steps: this click opens the ledger and should lead to screen
        // mode 1, the later one logs the operator in and should lead to mode 2.
        Need<QPushButton>(*main_, QStringLiteral("Cmd"))->click();
        if (main_->screenMode() != 1) {
            why = QStringLiteral("ledger not opened: ") + script_.takeTexts().join(QLatin1Char('|'));
            return false;
        }
        auto *user = Need<QComboBox>(*main_, QStringLiteral("CmbUser"));
        user->setCurrentIndex(user->findText(o_.operatorName));
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
        // user, so the signal is sent by hand.
        Q_EMIT user->activated(user->currentIndex());
        Need<QLineEdit>(*main_, QStringLiteral("TxtPwd"))->clear();
        Need<QPushButton>(*main_, QStringLiteral("Cmd"))->click();
        // The name is compared as well as the mode: findText() gives -1 for an operator who is not
        // in the list, and the run must not go on under someone else's name.
        if (main_->screenMode() != 2 || App().OperatorName != o_.operatorName) {
            why = QStringLiteral("not logged in: ") + script_.takeTexts().join(QLatin1Char('|'));
            return false;
        }
        script_.takeTexts();
        return true;
    }

    void run(QTextStream &log)
    {
        for (int seq = 1; seq <= o_.ops; ++seq) {
            LoadLog::Op op;
            op.seq = seq;
            op.startMs = QDateTime::currentMSecsSinceEpoch();
            const qsizetype firstMessage = script_.messages.size();
            // Of 100 rolls, 0-49 are quick entries, 50-64 backfills, 65-84 corrections and 85-99
            // deletions. While the client has no entry of its own, every roll becomes a quick
            // entry.
            const int roll = pick(0, 99);
            if (roll < 50 || own_.isEmpty())
                quick(op);
            else if (roll < 65)
                backfill(op);
            else if (roll < 85)
                correct(op);
            else
                remove(op);
            // Notes the handlers added themselves, such as "DUPLICATE listed", are already in
            // op.messages and so come before the message box texts.
            for (qsizetype i = firstMessage; i < script_.messages.size(); ++i)
                op.messages << script_.messages.at(i).text;
            for (const QString &u : script_.unexpected)
                op.messages << QStringLiteral("UNEXPECTED ") + u;
            script_.unexpected.clear();
            // Cleared only between operations, because the handlers keep indexes into this list
            // while they work.
            script_.messages.clear();
            op.endMs = QDateTime::currentMSecsSinceEpoch();
            log << LoadLog::Format(op) << '\n';
            // Flushed for each operation, so the finished ones are in the file even if the client
            // is killed midway.
            log.flush();
            // Closed windows are deleted at the next turn of the event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    double amount()
    {
        // Quarter steps from -10 to 30 without zero: k = 50 gives 12.5, k = -15 gives -3.75.
        // Quarters are exact in binary and need at most two decimals, so AmountText() loses
        // nothing.
        int k = 0;
        while (k == 0)
            k = pick(-40, 120);
        return k / 4.0;
    }

    QString remark(const char *word, int seq) const
    {
        // For client 3 and sequence 7 the word 进货 gives "进货c3n0007". The number keeps its fixed
        // width up to 9999.
        return QString::fromUtf8(word) + LoadLog::Remark(o_.client, seq);
    }

    // Messages shown since `from`.
    QStringList since(qsizetype from) const
    {
        QStringList out;
        for (qsizetype i = from; i < script_.messages.size(); ++i)
            out << script_.messages.at(i).text;
        return out;
    }

    void leaveItemBox(QComboBox *c)
    {
        // sendEvent() delivers at once, so whatever the box does on losing the focus is done
        // before quick() turns to the amount field.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(c, &out);
    }

    // ---- quick entry on the bookkeeping screen ----
    void quick(LoadLog::Op &op)
    {
        op.kind = QStringLiteral("quick");
        op.item = items_.at(pick(0, int(items_.size()) - 1));
        op.amount = amount();
        op.remark = remark("进货", op.seq);
        auto *cmb = Need<QComboBox>(*main_, QStringLiteral("Cmb"));
        auto *txt = Need<QLineEdit>(*main_, QStringLiteral("Txt"));
        auto *lab5 = Need<QLabel>(*main_, QStringLiteral("Lab5"));
        cmb->setFocus();
        cmb->setEditText(op.item);
        leaveItemBox(cmb);
        txt->setFocus();
        txt->clear();
        const QString typed = AmountText(op.amount);
        QTest::keyClicks(txt, typed);
        // Amount and remark share one field with a space between them, as in "12.5 进货c3n0007".
        TypeText(txt, QLatin1Char(' ') + op.remark);
        const QString shown = (op.amount > 0 ? QStringLiteral("+") : QString()) + typed;
        // Failure is assumed and only a proven save replaces it, so every other way out of the
        // loop logs "failed".
        op.outcome = QStringLiteral("failed");
        for (op.attempts = 1; op.attempts <= kAttempts; ++op.attempts) {
            const qsizetype before = script_.messages.size();
            // The text is typed once, before the loop; a further attempt only presses Return
            // again.
            QTest::keyClick(txt, Qt::Key_Return);
            const QStringList said = since(before);
            // A save counts only when there was no message, the label shows the amount as saved
            // and the field was emptied. The label carries a plus sign for positive amounts: 12.5
            // expects "+12.5  已保存！", -3.75 expects "-3.75  已保存！".
            if (said.isEmpty() && !lab5->isHidden() && lab5->text() == shown + QStringLiteral("  已保存！") &&
                txt->text().isEmpty()) {
                op.outcome = QStringLiteral("saved");
                own_ << Entry{op.remark, op.item, op.amount};
                return;
            }
            // Only a lone "try again" message is worth another attempt; silence without the saved
            // label, or a different or additional message, ends the operation.
            if (said != QStringList{kRetry})
                break;
            Pause();
        }
        txt->clear();
    }

    // ---- the journal ----
    // Opens the journal as the menu does (a modal window with its title),
    // runs `body` in it and closes it with its own button.
    void inJournal(const std::function<void(MxLst &)> &body)
    {
        MxLst &j = form<MxLst>();
        j.ensureLoaded();
        j.setWindowTitle(App().ItemWord + QStringLiteral("流水账"));
        // Registered before showModal(), which does not return until the window is closed. The
        // body runs inside that call, so when inJournal() returns, the variables the body captured
        // by reference hold their results.
        script_.modal(QStringLiteral("MxLst"), [&](QDialog &) {
            body(j);
            j.command(2)->click();
        });
        j.showModal();
    }

    // Whether the entry with this remark is live, by a read of the client's
    // own; -1 when the server could not answer.
    int liveCount(const QString &bz)
    {
        QList<QStringList> rows;
        // The -1 keeps "no answer" apart from "not there": callers test for 0, so an unreachable
        // server never makes an entry count as gone.
        if (!reader_.rows(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = ? AND BZ = ?"),
                          {o_.ledger, bz}, rows))
            return -1;
        return rows.value(0).value(0).toInt();
    }

    // Lists the entry of the remark (remark filter) and selects its line.
    // False when it is gone or could not be listed.
    bool listAndSelect(MxLst &j, const QString &bz, LoadLog::Op &op)
    {
        Need<QLineEdit>(j, QStringLiteral("TxtBZ"))->setText(bz);
        // The journal opens with the filters it was closed with (a backfill
        // leaves its item chosen): the remark alone is to pick the entry.
        Need<QComboBox>(j, QStringLiteral("CmbItm"))->setCurrentIndex(0);
        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            const qsizetype before = script_.messages.size();
            j.command(0)->click();
            // A failed query leaves the list as it was: ask again.
            if (since(before).contains(kRetry)) {
                Pause();
                continue;
            }
            const QStringList &ids = j.list()->ids();
            QList<int> lines;
            for (int i = 0; i < ids.size(); ++i)
                if (!ids.at(i).isEmpty())
                    lines << i;
            if (lines.size() == 1) {
                j.list()->selectLine(lines.first());
                return true;
            }
            if (lines.size() > 1) {
                op.messages << QStringLiteral("DUPLICATE listed ") + bz;
                op.outcome = QStringLiteral("failed");
                return false;
            }
            // Nothing listed: gone, or the query failed.
            if (qEnvironmentVariableIsSet("LOAD_DEBUG")) {
                QList<QStringList> dbg;
                reader_.rows(QStringLiteral("SELECT ZBID, TM, ID, ITEM, SL, BZ FROM Zhang WHERE BZ = ?"),
                             {bz}, dbg);
                qWarning() << "not listed" << bz << dbg << j.list()->lines() << App().ServerDate;
                for (QComboBox *c : j.findChildren<QComboBox *>())
                    qWarning() << c->objectName() << c->currentText();
            }
            if (liveCount(bz) == 0) {
                op.outcome = QStringLiteral("gone");
                return false;
            }
            Pause();
        }
        op.outcome = QStringLiteral("failed");
        return false;
    }

    // An entry to correct or delete: mostly one of the client's own, now and
    // then another operator's.
    bool chooseTarget(Entry &target, bool &mine, int &ownIndex)
    {
        if (pick(0, 99) < 30) {
            QList<QStringList> rows;
            if (reader_.rows(QStringLiteral("SELECT BZ, ITEM, SL FROM Zhang WHERE ZBID = ? AND USR <> ?"),
                             {o_.ledger, o_.operatorName}, rows) &&
                !rows.isEmpty()) {
                // The query has no ORDER BY, so the same random index need not pick the same entry
                // in another run. If the read fails or finds no row, the choice falls back to the
                // client's own entries.
                const QStringList &r = rows.at(pick(0, int(rows.size()) - 1));
                target = Entry{r.value(0), r.value(1), r.value(2).toDouble()};
                mine = false;
                ownIndex = -1;
                return true;
            }
        }
        if (own_.isEmpty())
            return false;
        ownIndex = pick(0, int(own_.size()) - 1);
        target = own_.at(ownIndex);
        mine = true;
        return true;
    }

    void forget(const QString &bz)
    {
        // Stops at the first match because remarks are unique. A remark that is not in the list,
        // such as another operator's, changes nothing.
        for (qsizetype i = 0; i < own_.size(); ++i)
            if (own_.at(i).remark == bz) {
                own_.removeAt(i);
                return;
            }
    }

    // Clicks the editor's save button until it closes or the program says
    // something other than "try again". True when it closed after a save.
    // `giveUp`, asked after each failure, tells when trying again is useless
    // (the entry being corrected is no longer there).
    // `gone` is set when the editor closed saying its entry was removed meanwhile.
    bool saveInEditor(QDialog &d, LoadLog::Op &op, const std::function<bool()> &giveUp = {},
                      bool *gone = nullptr)
    {
        auto *save = Need<QPushButton>(d, ControlName(QStringLiteral("Cmd"), 0));
        for (op.attempts = 1; op.attempts <= kAttempts; ++op.attempts) {
            const qsizetype before = script_.messages.size();
            save->click();
            const QStringList said = since(before);
            // The editor closing is the sign that it is finished, and the messages tell how: the
            // "deleted" text sets gone and gives false, a "try again" gives false, anything else
            // counts as saved.
            if (!d.isVisible()) {
                for (const QString &m : said) {
                    if (m.startsWith(kGonePrefix)) {
                        if (gone)
                            *gone = true;
                        return false;
                    }
                }
                return !said.contains(kRetry);
            }
            if (said != QStringList{kRetry})
                break;
            if (giveUp && giveUp())
                break;
            Pause();
        }
        // Reached with the editor still open. It is left by its second button, since the modal
        // call that opened it cannot return while it stays up.
        Need<QPushButton>(d, ControlName(QStringLiteral("Cmd"), 1))->click();
        return false;
    }

    // The editor reads its entry when it becomes active, which may come after
    // the driver started; wait for the end of that (the cover goes away, or
    // the editor closes).
    static void awaitActivation(QDialog &d)
    {
        auto *cover = Need<QWidget>(d, QStringLiteral("FrmWait"));
        QElapsedTimer t;
        t.start();
        // Gives up after 10 s without reporting it. Callers check isVisible() afterwards to tell a
        // ready editor from one that closed itself.
        while (d.isVisible() && !cover->isHidden() && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // The short sleep keeps the wait from taking a whole processor core, which would
            // distort the load when many clients run on one machine.
            if (!cover->isHidden())
                QThread::msleep(1);
        }
    }

    void fillEditor(QDialog &d, const LoadLog::Op &op)
    {
        auto *item = Need<QComboBox>(d, QStringLiteral("CmbItm"));
        auto *sl = Need<QLineEdit>(d, QStringLiteral("TxtSL"));
        auto *bz = Need<QLineEdit>(d, QStringLiteral("TxtBZ"));
        item->setEditText(op.item);
        // keyClicks() inserts at the cursor, so the old amount has to go first or the new digits
        // would be mixed into it.
        sl->clear();
        QTest::keyClicks(sl, AmountText(op.amount));
        bz->clear();
        TypeText(bz, op.remark);
    }

    void backfill(LoadLog::Op &op)
    {
        op.kind = QStringLiteral("backfill");
        op.item = items_.at(pick(0, int(items_.size()) - 1));
        op.amount = amount();
        op.remark = remark("补录", op.seq);
        op.outcome = QStringLiteral("failed");
        // At 14:20 this draws 0 to 14. Hour and minute are used directly as combo box indexes,
        // which relies on both lists starting at 0.
        const int hour = pick(0, QTime::currentTime().hour());
        const int minute = pick(0, 59);
        bool saved = false;
        // The editor's handler is set up before the journal is opened, because the click that
        // brings up the editor happens inside the journal's own modal call.
        script_.modal(QStringLiteral("MxEd"), [&](QDialog &d) {
            awaitActivation(d);
            if (!d.isVisible())
                return;
            fillEditor(d, op);
            Need<QComboBox>(d, ControlName(QStringLiteral("Cmb"), 3))->setCurrentIndex(hour);
            Need<QComboBox>(d, ControlName(QStringLiteral("Cmb"), 4))->setCurrentIndex(minute);
            saved = saveInEditor(d, op);
        });
        // Emptied so that a reply left by an earlier dialog cannot pass the comparison below. A
        // backfill counts as saved only when the editor closed properly and handed back the item
        // that was entered.
        App().DialogReply.clear();
        inJournal([&](MxLst &j) { j.command(3)->click(); });
        if (saved && App().DialogReply == op.item) {
            op.outcome = QStringLiteral("saved");
            own_ << Entry{op.remark, op.item, op.amount};
        }
    }

    void correct(LoadLog::Op &op)
    {
        op.kind = QStringLiteral("correct");
        Entry target;
        bool mine = false;
        int ownIndex = -1;
        if (!chooseTarget(target, mine, ownIndex)) {
            // quick() sets the kind itself, so such an operation is logged as "quick".
            quick(op);
            return;
        }
        op.target = target.remark;
        // One correction in four draws the item anew, possibly the same one; the others keep the
        // target's item.
        op.item = pick(0, 3) == 0 ? items_.at(pick(0, int(items_.size()) - 1)) : target.item;
        op.amount = amount();
        op.remark = remark("改正", op.seq);
        op.outcome = QStringLiteral("failed");
        inJournal([&](MxLst &j) { correctIn(j, target, op); });
        // Only "gone" is handled here, since correctIn() already swaps the old entry for the new
        // one after a save. After a failure the entry stays in the list, as it may still exist.
        if (op.outcome == QLatin1String("gone") && mine)
            forget(target.remark);
    }

    void correctIn(MxLst &j, const Entry &target, LoadLog::Op &op)
    {
        // Half of the corrections also move the entry to another time today.
        const bool moveTime = pick(0, 1) == 1;
        // Drawn once before the loop, so repeated rounds ask for the same time and do not use up
        // further random numbers.
        const int hour = pick(0, QTime::currentTime().hour());
        const int minute = pick(0, 59);
        for (int round = 1; round <= kAttempts; ++round) {
            // Listed afresh in each round, because another client may have removed the entry since
            // the last one. On false, listAndSelect() has already set the outcome.
            if (!listAndSelect(j, target.remark, op))
                break;
            bool opened = false, saved = false, readRight = true, removedMeanwhile = false;
            script_.modal(QStringLiteral("MxEd"), [&](QDialog &d) {
                awaitActivation(d);
                if (!d.isVisible())
                    return;
                opened = true;
                // Checks that the editor loaded the selected entry before anything is typed.
                // Otherwise it is cancelled, so the correction cannot overwrite a different entry.
                readRight = Need<QLineEdit>(d, QStringLiteral("TxtBZ"))->text() == target.remark;
                if (!readRight) {
                    Need<QPushButton>(d, ControlName(QStringLiteral("Cmd"), 1))->click();
                    return;
                }
                fillEditor(d, op);
                if (moveTime) {
                    Need<QComboBox>(d, ControlName(QStringLiteral("Cmb"), 3))->setCurrentIndex(hour);
                    Need<QComboBox>(d, ControlName(QStringLiteral("Cmb"), 4))->setCurrentIndex(minute);
                }
                saved = saveInEditor(
                    d, op,
                    [&] {
                        // Asked after each failed save. A missing answer (-1) does not count as
                        // removal, so saving goes on through a server outage.
                        if (liveCount(target.remark) != 0)
                            return false;
                        removedMeanwhile = true;
                        return true;
                    },
                    &removedMeanwhile);
            });
            const qsizetype before = script_.messages.size();
            // The click runs the whole editor session, including the handler above; the flags are
            // final once it returns.
            j.command(4)->click();
            const QStringList said = since(before);
            if (!readRight) {
                op.messages << QStringLiteral("WRONG ENTRY read for ") + target.remark;
                break;
            }
            if (saved) {
                op.outcome = QStringLiteral("saved");
                forget(target.remark);
                own_ << Entry{op.remark, op.item, op.amount};
                break;
            }
            if (removedMeanwhile) {
                op.outcome = QStringLiteral("gone");
                break;
            }
            if (opened)
                break;  // the editor stayed failing and was cancelled
            // Here the editor never became usable. If it closed because the entry was deleted, the
            // outcome is "gone"; otherwise the next round starts again from the listing.
            if (!said.isEmpty() && said.first().startsWith(kGonePrefix)) {
                op.outcome = QStringLiteral("gone");
                break;
            }
            // The editor could not read the entry: try the whole step again.
            Pause();
        }
    }

    void remove(LoadLog::Op &op)
    {
        op.kind = QStringLiteral("delete");
        Entry target;
        bool mine = false;
        int ownIndex = -1;
        if (!chooseTarget(target, mine, ownIndex)) {
            quick(op);
            return;
        }
        op.target = target.remark;
        op.item = target.item;
        op.amount = target.amount;
        op.outcome = QStringLiteral("failed");
        inJournal([&](MxLst &j) { removeIn(j, target, op); });
        // Both "saved" and "gone" mean that the entry no longer exists, so it must not be chosen
        // again. After "failed" it may still be there and stays in the list.
        if (op.outcome != QLatin1String("failed") && mine)
            forget(target.remark);
    }

    void removeIn(MxLst &j, const Entry &target, LoadLog::Op &op)
    {
        for (op.attempts = 1; op.attempts <= kAttempts; ++op.attempts) {
            if (!listAndSelect(j, target.remark, op))
                break;
            // The answer is supplied before the click, because the confirmation box comes up and
            // is answered inside that click.
            script_.answer(Ui::Answer::Yes);
            const qsizetype before = script_.messages.size();
            j.command(5)->click();
            const QStringList said = since(before);
            // value(0) yields an empty string when no message appeared, so a missing confirmation
            // takes this branch too.
            if (said.value(0) != kConfirm) {
                op.messages << QStringLiteral("NO CONFIRMATION");
                break;
            }
            // After a "try again" the entry is listed anew. If the deletion took effect in spite
            // of the error, the next round finds nothing and logs "gone", not "saved".
            if (!said.contains(kRetry)) {
                op.outcome = QStringLiteral("saved");
                break;
            }
            Pause();
        }
    }

    Options o_;
    std::mt19937 rng_;
    Ui::Script script_;
    Kuang *main_ = nullptr;
    QStringList items_;
    // Entries this client saved and believes to be live. Other operators can change or delete them
    // at any time, so each use has to allow for a missing entry.
    QList<Entry> own_;
    Reader reader_;
};

bool ParseArgs(const QStringList &args, Options &o)
{
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // value() gives an empty string when the option is the last argument. For --client and
        // --ops that reads as 0, which the final check refuses; a seed that is not a number
        // becomes 0 and is accepted.
        const QString v = args.value(i + 1);
        if (a == QLatin1String("--auto-balance")) {
            o.autoBalance = true;
            continue;
        }
        if (a == QLatin1String("--client"))
            o.client = v.toInt();
        else if (a == QLatin1String("--ops"))
            o.ops = v.toInt();
        else if (a == QLatin1String("--seed"))
            o.seed = v.toUInt();
        else if (a == QLatin1String("--ledger"))
            o.ledger = v;
        else if (a == QLatin1String("--ledger-name"))
            o.ledgerName = v;
        else if (a == QLatin1String("--operator"))
            o.operatorName = v;
        else if (a == QLatin1String("--log"))
            o.logPath = v;
        else
            return false;
        // Skips the value just used. --auto-balance takes none and leaves the loop body before
        // this step.
        ++i;
    }
    return o.client > 0 && o.ops > 0 && !o.ledger.isEmpty() && !o.operatorName.isEmpty() &&
           !o.logPath.isEmpty();
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Options o;
    if (!ParseArgs(app.arguments(), o)) {
        std::fprintf(stderr,
                     "usage: load_client --client N --ops N --seed N --ledger ID --ledger-name NAME "
                     "--operator NAME --log FILE [--auto-balance]\n");
        return 2;
    }
    TestEnv::Init();
    if (!Configure()) {
        std::fprintf(stderr, "load_client: LOAD_DB names no database\n");
        return 2;
    }
    QFile logFile(o.logPath);
    // Opened before the login, so an unwritable path is reported before any window appears. A log
    // from an earlier run is overwritten.
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "load_client: cannot write %s\n", qPrintable(o.logPath));
        return 2;
    }
    QTextStream log(&logFile);
    log.setEncoding(QStringConverter::Utf8);

    Client client(o);
    QString why;
    if (!client.login(why)) {
        std::fprintf(stderr, "load_client %d: %s\n", o.client, why.toUtf8().constData());
        return 2;
    }
    // std::endl also flushes; through a pipe the word could otherwise stay in the buffer while
    // both sides wait for each other.
    std::cout << "ready" << std::endl;
    std::string go;
    // The content of the line does not matter, and the end of the input releases the client as
    // well.
    std::getline(std::cin, go);
    client.run(log);
    log.flush();
    logFile.close();
    // The windows are discarded while the QApplication still exists. The exit code is 0 even if
    // operations failed, as their outcomes are in the log; 2 is for errors before the run.
    DiscardAllForms();
    return 0;
}
