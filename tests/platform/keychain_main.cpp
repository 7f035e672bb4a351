// The desktop keychain path of remembered passwords, against a real secret
// service (run inside its own D-Bus session with an unlocked keyring).
#include <QDir>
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
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "keychain_main.moc"
