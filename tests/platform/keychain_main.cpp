// The desktop keychain path of remembered passwords, against a real secret
// service (run inside its own D-Bus session with an unlocked keyring).
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include "platform/Settings.h"
#include "support/TestEnv.h"

class TestKeychain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }

    void rememberedPasswordLivesInTheKeychain()
    {
        SetKeychainEnabled(true);
        const QString app = QStringLiteral("晴簿云记账");
        const QString secret = QStringLiteral("钥匙 pa's;}");
        WriteProtectedSetting(app, QStringLiteral("FR"), QStringLiteral("13800000000#管理员"), secret);
        QCOMPARE(ReadProtectedSetting(app, QStringLiteral("FR"), QStringLiteral("13800000000#管理员")),
                 secret);
        // The settings hold only a reference, and no sealing key was needed.
        const QString stored = ReadSetting(app, QStringLiteral("FR"), QStringLiteral("13800000000#管理员"));
        QVERIFY2(stored.startsWith(QStringLiteral("qbkc1:")), qPrintable(stored));
        QVERIFY(!stored.contains(secret));
        for (const QFileInfo &fi : QDir(SettingsFolder()).entryInfoList(QDir::Files)) {
            QFile f(fi.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(!f.readAll().contains(secret.toUtf8()));
        }
        QVERIFY(!QFile::exists(TestEnv::TempFolder() + QStringLiteral("/secret/secret.key")));
        // A new value replaces the old one in the keychain.
        WriteProtectedSetting(app, QStringLiteral("FR"), QStringLiteral("13800000000#管理员"),
                              QStringLiteral("新"));
        QCOMPARE(ReadProtectedSetting(app, QStringLiteral("FR"), QStringLiteral("13800000000#管理员")),
                 QStringLiteral("新"));
    }

    // The secret service stops answering (a keyring waiting for the user to
    // type a new keyring's password looks the same to the program): the write
    // gives up in time and seals the password instead, the read of a keychain
    // entry gives up with nothing, and the answers that arrive once the service
    // goes on reach live jobs and change nothing.
    void slowKeychainFallsBackToTheSealedStore()
    {
        SetKeychainEnabled(true);
        SetKeychainTimeout(600);
        const QString app = QStringLiteral("晴簿云记账");
        const QString inKeychain = QStringLiteral("13900000000#老王");
        const QString sealedKey = QStringLiteral("13900000000#小李");
        WriteProtectedSetting(app, QStringLiteral("FR"), inKeychain, QStringLiteral("旧"));
        QVERIFY(ReadSetting(app, QStringLiteral("FR"), inKeychain).startsWith(QStringLiteral("qbkc1:")));

        const uint pid =
            QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
        QVERIFY2(pid > 1, "no secret service on the session bus");
        QVERIFY(::kill(static_cast<pid_t>(pid), SIGSTOP) == 0);
        QElapsedTimer t;
        t.start();
        WriteProtectedSetting(app, QStringLiteral("FR"), sealedKey, QStringLiteral("密码1"));
        const QString readWhileStopped = ReadProtectedSetting(app, QStringLiteral("FR"), inKeychain);
        const qint64 waited = t.elapsed();
        const int pending = KeychainJobsPending();
        QVERIFY(::kill(static_cast<pid_t>(pid), SIGCONT) == 0);

        QVERIFY2(waited < 3000, qPrintable(QString::number(waited)));
        QCOMPARE(pending, 1);  // the read was not even tried behind the pending write
        QCOMPARE(readWhileStopped, QString());
        QVERIFY(ReadSetting(app, QStringLiteral("FR"), sealedKey).startsWith(QStringLiteral("qbsb1:")));
        // The late answer arrives and finishes the job.
        QTRY_COMPARE_WITH_TIMEOUT(KeychainJobsPending(), 0, 20000);
        QTest::qWait(200);
        QCOMPARE(ReadProtectedSetting(app, QStringLiteral("FR"), sealedKey), QStringLiteral("密码1"));
        // The keychain answers again and is used again.
        QCOMPARE(ReadProtectedSetting(app, QStringLiteral("FR"), inKeychain), QStringLiteral("旧"));
        WriteProtectedSetting(app, QStringLiteral("FR"), sealedKey, QStringLiteral("密码2"));
        QVERIFY(ReadSetting(app, QStringLiteral("FR"), sealedKey).startsWith(QStringLiteral("qbkc1:")));
        QCOMPARE(ReadProtectedSetting(app, QStringLiteral("FR"), sealedKey), QStringLiteral("密码2"));
        SetKeychainTimeout(3000);
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "keychain_main.moc"
