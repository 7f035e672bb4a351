/*
 * Checks how a password becomes stored text and how typed text is compared with it. Stored text
 * may be empty, an Argon2id hash or a legacy plain password, and VerifyPassword has to tell these
 * apart from the text alone. The rows of verify_data feed verify one at a time; the empty forms
 * have their own test.
 */
#include <QTest>

#include "core/Password.h"

class TstPassword : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hashIsSaltedArgon2id()
    {
        const QString a = HashPassword(QStringLiteral("secret"));
        // A fresh salt makes two hashes of one password differ, so stored hashes can't be compared
        // for equality.
        const QString b = HashPassword(QStringLiteral("secret"));
        QVERIFY2(a.startsWith(QLatin1String("$argon2id$")), qPrintable(a));
        QVERIFY(a != b);
        QVERIFY(!a.contains(QLatin1String("secret")));
        // Fits the PWD column.
        QVERIFY(a.size() <= 128);
    }

    void emptyMeansNoPassword()
    {
        QCOMPARE(HashPassword(QString()), QString());
        QCOMPARE(HashPassword(QStringLiteral("")), QString());
        QVERIFY(VerifyPassword(QString(), QString()));
        QVERIFY(VerifyPassword(QStringLiteral(""), QStringLiteral("")));
        QVERIFY(!VerifyPassword(QStringLiteral(""), QStringLiteral("x")));
    }

    void verify_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        const QString hashed = HashPassword(QStringLiteral("口令 O'k;}"));
        QTest::newRow("hash, right") << hashed << QStringLiteral("口令 O'k;}") << true;
        // Only the final brace is missing, so a password cut short must fail.
        QTest::newRow("hash, wrong") << hashed << QStringLiteral("口令 O'k;") << false;
        QTest::newRow("hash, empty typed") << hashed << QString() << false;
        // Text recognised as a hash must not fall back to the plain comparison, or the stored
        // value itself would log in.
        QTest::newRow("hash typed as itself") << hashed << hashed << false;
        QTest::newRow("hash padded by a fixed-width column")
            << hashed + QStringLiteral("   ") << QStringLiteral("口令 O'k;}") << true;
        QTest::newRow("legacy plain, right") << QStringLiteral("1234") << QStringLiteral("1234") << true;
        QTest::newRow("legacy plain, case differs")
            << QStringLiteral("abc") << QStringLiteral("ABC") << false;
        QTest::newRow("legacy plain, blank differs")
            << QStringLiteral("abc") << QStringLiteral("abc ") << false;
        QTest::newRow("legacy plain, empty typed") << QStringLiteral("abc") << QString() << false;
        QTest::newRow("legacy Chinese") << QStringLiteral("密码") << QStringLiteral("密码") << true;
        // The prefix settles the kind: although both texts are equal, a malformed hash isn't
        // treated as a legacy password.
        QTest::newRow("broken hash matches nothing")
            << QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$broken")
            << QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$broken") << false;
    }
    void verify()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        QCOMPARE(VerifyPassword(stored, typed), matches);
    }
};

QTEST_GUILESS_MAIN(TstPassword)
#include "tst_password.moc"
