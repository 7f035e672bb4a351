/*
 * Gives SchemaStatements whole scripts and compares the returned list exactly: separators and
 * comments between statements are gone, and neither stray blanks nor empty entries remain.
 */
#include <QTest>

#include "core/Schema.h"

// The schema scripts split into the statements a driver sends one by one.
class TestSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statements_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        // The comment holds a semicolon, so a plain split at ";" would yield " b" as a statement.
        // The newline after the last semicolon adds none.
        QTest::newRow("semicolons and comments")
            << "CREATE TABLE a (x INT); -- a; b\nCREATE INDEX i ON a (x);\n"
            << QStringList{QStringLiteral("CREATE TABLE a (x INT)"),
                           QStringLiteral("CREATE INDEX i ON a (x)")};
        // GO separates statements without any semicolon, in upper or lower case.
        QTest::newRow("GO lines") << "CREATE TABLE a (x INT)\nGO\nCREATE TABLE b (y INT)\ngo\n"
                                  << QStringList{QStringLiteral("CREATE TABLE a (x INT)"),
                                                 QStringLiteral("CREATE TABLE b (y INT)")};
        // A block's own semicolons and comments stay inside it.
        QTest::newRow("dollar-quoted body")
            << "DO $$\nBEGIN\n    EXECUTE 'x'; -- kept\nEND\n$$;\nSELECT 1;"
            << QStringList{QStringLiteral("DO $$\nBEGIN\n    EXECUTE 'x'; -- kept\nEND\n$$"),
                           QStringLiteral("SELECT 1")};
        // The semicolon after PERFORM 1 must not split. The last statement counts although no
        // separator follows it.
        QTest::newRow("body on one line")
            << "DO $$ BEGIN PERFORM 1; END $$; SELECT 2"
            << QStringList{QStringLiteral("DO $$ BEGIN PERFORM 1; END $$"), QStringLiteral("SELECT 2")};
    }
    void statements()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(SchemaStatements(script), statements);
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
