/*
 * Checks ReadTypedRows, which fills one typed column per selected field, against RunQuery, which
 * returns the same rows as text. The tests share one query, its list of column kinds and a small
 * seeded ledger, so both readers can be compared cell by cell. The first two tests run once per
 * backend and cover values and refused or failing statements; the last needs PostgreSQL and breaks
 * the network between client and server. Data must be seeded after the backend is chosen, since
 * the choice decides where the rows go.
 */
#include <QElapsedTimer>
#include <QTest>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/TextUtil.h"
#include "core/TypedRows.h"
#include "support/ServerAway.h"
#include "support/TestEnv.h"

namespace {

// ORDER BY ID fixes the row order, so row index 3 is A04 in both readers.
const QString kRows =
    QStringLiteral("SELECT ID, USR, TM, ITEM, SL, BZ FROM Zhang WHERE ZBID = ? ORDER BY ID");
// One kind per selected field, in the order of the SELECT list; a list of another length makes the
// read fail.
const QList<ColumnKind> kKinds = {ColumnKind::Text,       ColumnKind::SharedText, ColumnKind::Text,
                                  ColumnKind::SharedText, ColumnKind::Number,     ColumnKind::Text};

// Expects no L1 rows in the table beforehand: the tests count exactly six after it.
void Seed()
{
    const QString longRemark = QString(1000, QChar(0x5907));  // 1000 × 备
    struct E {
        QString usr, id, item;
        QVariant sl, bz;
    };
    // Values chosen for their edges: a null and an empty remark, a null amount, negative, tiny and
    // large fractions, characters outside the 16-bit range, and quotes and placeholder signs
    // inside a text.
    const QList<E> entries = {
        {QStringLiteral("管理员"), QStringLiteral("A01"), QStringLiteral("物品甲"), 10, QVariant()},
        {QStringLiteral("张三"), QStringLiteral("A02"), QStringLiteral("物品甲"), -2.25,
         QStringLiteral("计划外")},
        {QStringLiteral("管理员"), QStringLiteral("A03"), QStringLiteral("Box"), 0.1, QStringLiteral("")},
        {QStringLiteral("张三"), QStringLiteral("A04"), QStringLiteral("物品甲"), 1e-5, longRemark},
        {QStringLiteral("管理员"), QStringLiteral("A05"), QStringLiteral("𠀀字"), 123456789.125,
         QStringLiteral("four-byte 𠀀 and ' \" ? $1 %")},
        {QStringLiteral("管理员"), QStringLiteral("A06"), QStringLiteral("Box"), QVariant(),
         QStringLiteral("x")},
    };
    for (const E &e : entries)
        QVERIFY(TestDb::AddEntry(QStringLiteral("L1"), e.usr, QStringLiteral("2024-01-05 09:30"), e.id,
                                 e.item, e.sl, e.bz));
    // A row of another ledger, which the ZBID filter must leave out of the six.
    QVERIFY(TestDb::AddEntry(QStringLiteral("L2"), QStringLiteral("x"), QStringLiteral("2024-01-05 09:30"),
                             QStringLiteral("B01"), QStringLiteral("y"), 1, QString()));
}

}  // namespace

class TstTypedRows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void cleanupTestCase() { ResetConnection(); }

    // Every value reads as RunQuery reads it: texts alike, numbers as the
    // numeric value of RunQuery's text, null as "" (and 0).
    void rowsAsRunQueryReadsThem_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void rowsAsRunQueryReadsThem()
    {
        QFETCH(QString, backend);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Seed();
        const DbResult read = RunQuery(kRows, {QStringLiteral("L1")});
        QCOMPARE(read.count(), 6);

        TypedRows rows;
        int chunks = 0, done = 0;
        // The counter is read just before the call, so the difference below covers this read
        // alone.
        const qint64 sent = App().DbStatementsSent;
        const DbResult n =
            ReadTypedRows(kRows, {QStringLiteral("L1")}, kKinds, rows, [&](const TypedRows &r, bool last) {
                // The callback is handed the caller's own object, not a copy.
                QCOMPARE(&r, &rows);
                ++chunks;
                done += last ? 1 : 0;
            });
        QCOMPARE(n.outcome, DbOutcome::Ok);
        QCOMPARE(App().DbStatementsSent - sent, 1);
        QCOMPARE(done, 1);
        // Six rows fit in a single chunk, so the one call is also the one with last set.
        QCOMPARE(chunks, 1);
        QCOMPARE(rows.count(), 6);
        QCOMPARE(rows.names.join(QLatin1Char('|')).toUpper(), read.fields.join(QLatin1Char('|')).toUpper());
        for (int r = 0; r < 6; ++r) {
            for (int f = 0; f < 6; ++f) {
                const TypedColumn &c = rows.columns[size_t(f)];
                // Numbers are compared by value because the column holds no text: the null amount
                // of A06 reads as "" in RunQuery and as 0 here.
                if (c.kind() == ColumnKind::Number)
                    QCOMPARE(c.number(r), NumericValue(read.rows.at(r).at(f)));
                else
                    QCOMPARE(c.text(r), read.rows.at(r).at(f));
            }
        }
        // Repeated texts are kept once.
        QCOMPARE(rows.columns[1].distinct().size(), 2);
        // Six rows hold three different items: 物品甲 three times, Box twice and 𠀀字 once.
        QCOMPARE(rows.columns[3].distinct().size(), 3);
        QCOMPARE(rows.columns[5].view(3).size(), 1000);

        // The object still holds six rows here, so a count of 0 shows that a read replaces old
        // rows; the field names come even without rows.
        QCOMPARE(ReadTypedRows(kRows, {QStringLiteral("none")}, kKinds, rows).outcome, DbOutcome::Ok);
        QCOMPARE(rows.count(), 0);
        QCOMPARE(rows.names.size(), 6);
    }

    // The same failure rules as RunQuery: a statement of no kind is not
    // sent; a failed statement and a field count that differs from the kinds
    // fail; the connection is given up and the next call works.
    void failures_data() { QTest::addColumn<QString>("backend"), TestDb::AddBackendRows(); }
    void failures()
    {
        QFETCH(QString, backend);
        if (!TestDb::UseBackend(backend))
            QSKIP("backend not available");
        Seed();
        TypedRows rows;
        const qint64 sent = App().DbStatementsSent;
        // A tab instead of a space after SELECT is enough for the statement to be refused.
        QCOMPARE(ReadTypedRows(QStringLiteral("SELECT\tID FROM Zhang"), {}, {ColumnKind::Text}, rows).outcome,
                 DbOutcome::NotSent);
        QCOMPARE(
            ReadTypedRows(QStringLiteral("UPDATE Zhang SET SL = 1"), {}, {ColumnKind::Text}, rows).outcome,
            DbOutcome::NotSent);
        QCOMPARE(App().DbStatementsSent, sent);
        const DbResult badColumn =
            ReadTypedRows(QStringLiteral("SELECT NoSuchColumn FROM Zhang"), {}, {ColumnKind::Text}, rows);
        QVERIFY(!badColumn.ok());
        QVERIFY(badColumn.outcome != DbOutcome::NotSent);
        // Six fields against two kinds.
        QVERIFY(
            !ReadTypedRows(kRows, {QStringLiteral("L1")}, {ColumnKind::Text, ColumnKind::Number}, rows).ok());
        QCOMPARE(ReadTypedRows(kRows, {QStringLiteral("L1")}, kKinds, rows).outcome, DbOutcome::Ok);
        QCOMPARE(rows.count(), 6);
        QCOMPARE(
            RunQuery(QStringLiteral("SELECT ID FROM Zhang WHERE ZBID = ?"), {QStringLiteral("L2")}).count(),
            1);
    }

    // PostgreSQL through a relay: a network that holds every packet ends the
    // read at the statement deadline, a cut fails the read; either is
    // Lost, the connection is replaced and the read is never run a second
    // time (rows already handed on would repeat).
    void networkFaults()
    {
        if (!TestDb::UseFreshPostgres())
            QSKIP("no PostgreSQL configured");
        Seed();
        RoutedProxy relay;
        const ShortDeadline deadline(1500);
        TypedRows rows;
        // Opens the connection through the relay first, so that the stall hits a statement and not
        // the opening.
        QCOMPARE(ReadTypedRows(kRows, {QStringLiteral("L1")}, kKinds, rows).outcome, DbOutcome::Ok);
        QCOMPARE(rows.count(), 6);

        relay.proxy.stall();
        QElapsedTimer t;
        t.start();
        const DbResult held = ReadTypedRows(kRows, {QStringLiteral("L1")}, kKinds, rows);
        const qint64 took = t.elapsed();
        // The lower bound leaves 100 ms of slack under the 1500 ms deadline.
        QVERIFY2(took >= 1400 && took < 5000, qPrintable(QString::number(took)));
        QCOMPARE(held.outcome, DbOutcome::Lost);
        QVERIFY(!held.error.isEmpty());
        relay.proxy.heal();
        QCOMPARE(ReadTypedRows(kRows, {QStringLiteral("L1")}, kKinds, rows).outcome, DbOutcome::Ok);
        QCOMPARE(rows.count(), 6);

        // Cut while the rows stream in.
        const int seen = relay.proxy.connectionsSeen();
        // Enough rows that the cut comes while later ones are still on their way.
        const QString many = QStringLiteral("SELECT g FROM generate_series(1, ?) g");
        bool cut = false;
        const DbResult cutRead =
            ReadTypedRows(many, {200000}, {ColumnKind::Number}, rows, [&](const TypedRows &, bool) {
                // Cuts at the first chunk only; later calls, if rows already received still
                // arrive, leave the relay alone.
                if (!cut)
                    relay.proxy.cutNow();
                cut = true;
            });
        QVERIFY(cut);
        QVERIFY(rows.count() < 200000);
        QCOMPARE(cutRead.outcome, DbOutcome::Lost);
        QCOMPARE(App().DbLastOutcome, DbOutcome::Lost);
        // No new connection after the loss shows the read was not repeated; the next read below
        // opens exactly one.
        QCOMPARE(relay.proxy.connectionsSeen(), seen);
        QCOMPARE(ReadTypedRows(many, {200000}, {ColumnKind::Number}, rows).outcome, DbOutcome::Ok);
        QCOMPARE(rows.count(), 200000);
        // The series starts at 1, so index 199999 holds 200000.
        QCOMPARE(rows.columns[0].number(199999), 200000.0);
        QCOMPARE(relay.proxy.connectionsSeen(), seen + 1);
    }
};

QTEST_GUILESS_MAIN(TstTypedRows)
#include "tst_typedrows.moc"
