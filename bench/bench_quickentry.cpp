// One quick entry save from the bookkeeping screen against PostgreSQL on
// loopback: the median time of a save and the statements it sends, with the
// automatic balance display on and off. Needs QINGBU_TEST_PG.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "core/AppState.h"
#include "core/TextUtil.h"
#include "mainwin/Kuang.h"
#include "mainwin/QuickEntry.h"
#include "mainwin/StatementCounter.h"
#include "mainwin/UserSettings.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/Bench.h"
#include "support/TestEnv.h"

namespace {

// Each insert runs only if the ones before it succeeded; the two list settings are written either
// way. Entry g goes to item g % items, so with 1000 items and 100 entries per item 物品7 gets g = 7,
// 1007, up to 99007, which is 100 entries. The ids pad g to seven digits, and lpad cuts longer
// numbers, so they stay distinct only below 10,000,000 entries.
bool Fixture(int items, int entriesPerItem)
{
    const QString L = QStringLiteral("13800000000");
    bool ok = TestDb::Exec(
        QStringLiteral(
            "INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Msg) VALUES (?, '仓库', '物品', '存量', '您好！')"),
        {L});
    ok =
        ok && TestDb::Exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD) VALUES (?, '张三', '')"), {L});
    ok = ok && TestDb::Exec(
                   QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                                  "SELECT ?, '张三', '2013-01-10 10:00', 'A0110' || lpad(g::text, 7, '0'), "
                                  "'物品' || (g % ?), 1, '' FROM generate_series(1, ?) g"),
                   {L, items, items * entriesPerItem});
    UserSettings::SetListEntry(0, L + QStringLiteral("#仓库"));
    UserSettings::SetListEntry(1, QString());
    return ok;
}

// Times are kept per save because main prints quantiles beside the median; the two counts are
// averages over further saves that are not timed.
struct Result {
    QList<double> saveMs;   // the whole save, from the click to the confirmation
    QList<double> storeMs;  // its probe and insert alone
    double statements = 0;  // by the server's count
    double sent = 0;        // by the gateway's count
};

// Saves first through the window's own controls, then by calling QuickEntry::Store directly, so
// the gap between saveMs and storeMs is what the window adds around the probe and insert.
Result Measure(bool autoShow, int saves)
{
    TestEnv::ResetState();
    const QString L = QStringLiteral("13800000000");
    // Set before the window is created, for the same ledger and operator the fixture inserted.
    UserSettings::SetAutoShowBalance(L, QStringLiteral("张三"), autoShow);
    Ui::Script script;
    Kuang &w = form<Kuang>();
    w.showModeless();
    auto *cmd = w.findChild<QPushButton *>(QStringLiteral("Cmd"));
    // One button opens the ledger, logs in and later saves, so both clicks have to come before the
    // timed loop.
    cmd->click();  // open
    cmd->click();  // log in
    auto *cmb = w.findChild<QComboBox *>(QStringLiteral("Cmb"));
    auto *txt = w.findChild<QLineEdit *>(QStringLiteral("Txt"));
    const int item = cmb->findText(QStringLiteral("物品7"));
    cmb->setCurrentIndex(item);
    // QComboBox emits activated only when a user chooses; setCurrentIndex alone would not reach
    // slots connected to that signal.
    Q_EMIT cmb->activated(item);
    (void)ServerNow();

    Result r;
    for (int i = 0; i < saves; ++i) {
        // Filled in again for each save, before the timer starts, so that typing is not part of
        // the measured time.
        txt->setText(QStringLiteral("+1 备注"));
        QElapsedTimer t;
        t.start();
        cmd->click();
        r.saveMs << t.nsecsElapsed() / 1e6;
    }
    // Worked out once, outside the timing. Each row is also built before its timer starts, while
    // the hundredths of the day are computed inside the timed call.
    const QString prefix = QuickEntry::IdPrefix(ServerNow());
    for (int i = 0; i < saves; ++i) {
        QuickEntry::Row row{L,         QStringLiteral("张三"),  ServerNow() + QStringLiteral(" 08:00"),
                            QString(), QStringLiteral("物品7"), 1.0,
                            QString()};
        QElapsedTimer t;
        t.start();
        (void)QuickEntry::Store(row, prefix, QuickEntry::HundredthsOfDay(LocalNow().time()));
        r.storeMs << t.nsecsElapsed() / 1e6;
    }
    const int counted = 20;
    // Each counter gets its own 20 saves, apart from the timed ones, so counting cannot distort
    // the times. The conversion to double comes before the division: 50 statements over 20 saves
    // give 2.50, not 2.
    r.sent = double(StatementCounter::Sent([&] {
                 for (int i = 0; i < counted; ++i) {
                     txt->setText(QStringLiteral("+1"));
                     cmd->click();
                 }
             })) /
             counted;
    r.statements = StatementCounter::ServerCount([&] {
                       for (int i = 0; i < counted; ++i) {
                           txt->setText(QStringLiteral("+1"));
                           cmd->click();
                       }
                   }) /
                   counted;
    // A message does not discard the figures: the first one goes to stderr and the result is still
    // returned.
    if (!script.messages.isEmpty())
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(script.messages.first().text));
    return r;
}

}  // namespace

int main(int argc, char *argv[])
{
    // Has to happen before QApplication is constructed, since that is when Qt picks its platform
    // plugin. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestEnv::Init();
    if (!TestDb::UseFreshPostgres()) {
        std::fprintf(stderr, "bench_quickentry: set QINGBU_TEST_PG (scripts/pg-test-server start)\n");
        return 2;
    }
    const int items = 1000;
    const int perItem = 100;
    if (!Fixture(items, perItem)) {
        std::fprintf(stderr, "bench_quickentry: fixture failed\n");
        return 1;
    }
    const int saves = 300;
    const Result off = Measure(false, saves);
    const Result on = Measure(true, saves);
    std::printf("quick entry save, PostgreSQL on loopback, %d entries of %d items, %d saves each:\n",
                items * perItem, items, saves);
    for (const auto &[name, r] :
         {std::pair{"balance on request     ", off}, std::pair{"balance shown each time", on}})
        std::printf(
            "  %s: save median %.2f ms (p10 %.2f, p90 %.2f); probe and insert median %.2f ms; "
            "%.2f statements per save (server's count), %.2f (gateway's count)\n",
            name, Bench::Median(r.saveMs), Bench::Quantile(r.saveMs, 0.1), Bench::Quantile(r.saveMs, 0.9),
            Bench::Median(r.storeMs), r.statements, r.sent);
    TestEnv::ResetState();
    return 0;
}
