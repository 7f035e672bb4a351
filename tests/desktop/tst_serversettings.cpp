// The server settings window on a real display: opened by a click on the
// ledger-management screen, typed into, tested and saved, the password going
// into the desktop keychain.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "Desktop.h"
#include "core/AppState.h"
#include "mainwin/Kuang.h"
#include "mainwin/ServerSettings.h"
#include "mainwin/UserSettings.h"
#include "platform/Form.h"
#include "platform/Settings.h"
#include "support/TestEnv.h"

namespace {

QPoint Centre(const QWidget &w)
{
    return w.mapToGlobal(w.rect().center());
}

// Clicks into a line and types ASCII text where the focus then is.
void TypeInto(QWidget *d, const char *name, const QString &text)
{
    auto *e = d->findChild<QLineEdit *>(QLatin1String(name));
    QVERIFY(e);
    QVERIFY(DesktopTest::ClickAt(Centre(*e)));
    // The click reaches the line through the X server, so focus arrives some time later. Without
    // this wait the keys could land in whatever widget held the focus before.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(e));
    // The line may already hold a value; selecting it makes the typed text replace it rather than
    // add to it.
    e->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), text);
}

}  // namespace

class TestServerSettingsDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        QApplication::setQuitOnLastWindowClosed(false);
        // The keychain the desktop session runs.
        SetKeychainEnabled(true);
    }
    // A save made with a server switches the shared App() state to PostgreSQL, so the backend is
    // set back to sqlite after each test.
    void cleanup()
    {
        TestEnv::ResetState();
        App().Db.backend = QStringLiteral("sqlite");
    }

    // Runs in one of two ways. With a PostgreSQL server configured, the address and login are
    // typed, and the saved file, the keychain and the recalled password are checked. Without one,
    // the same window is driven with sqlite, and the test ends once the window has closed.
    void typedTestedAndSaved()
    {
        TestDb::UseFreshSqlite();
        QString host;
        int port = 0;
        const bool pg = TestDb::PgServer(host, port);
        const QString file = TestEnv::TempFolder() + QStringLiteral("/desktop-user.ini");
        // A file left by an earlier run would let the checks at the end pass on old content.
        QFile::remove(file);
        App().UserConfigFile = file;
        Kuang &w = form<Kuang>();
        // The empty ledger list offers the registration when it gets the focus.
        w.registrationOpener = [] {};
        w.showModeless();
        QVERIFY(DesktopTest::Active(w));
        auto *button = w.findChild<QPushButton *>(QStringLiteral("CmdSrvSet"));
        QVERIFY(button && button->isVisible());
        DesktopTest::ScreenShot(QStringLiteral("server-settings-button"));

        QString tested;
        bool done = false;
        // Set up before the click that opens the window, because the steps must run while it is
        // modal. A failed check returns from the lambda early, so `done` stays false and the wait
        // after the click fails too.
        DesktopTest::WhenModal(QStringLiteral("ServerSettings"), [&](QWidget *d) {
            auto *backend = d->findChild<QComboBox *>(QStringLiteral("CmbBackend"));
            backend->setCurrentIndex(
                backend->findData(pg ? QStringLiteral("postgresql") : QStringLiteral("sqlite")));
            if (pg) {
                // The address is one host:port text: host "db" with port 5432 is typed as
                // "db:5432", and App().ServerAddress must later equal it.
                TypeInto(d, "TxtServer", host + QLatin1Char(':') + QString::number(port));
                TypeInto(d, "TxtDatabase", QStringLiteral("qingbu_test"));
                TypeInto(d, "TxtUid", QStringLiteral("qingbu"));
                TypeInto(d, "TxtPwd", QStringLiteral("qingbu"));
            }
            DesktopTest::ScreenShot(QStringLiteral("server-settings-typed"));
            QVERIFY(DesktopTest::ClickAt(Centre(*d->findChild<QPushButton *>(QStringLiteral("CmdTest")))));
            auto *result = d->findChild<QPlainTextEdit *>(QStringLiteral("TxtResult"));
            QTRY_VERIFY(result->toPlainText().startsWith(QStringLiteral("连接：")) &&
                        result->toPlainText().contains(QStringLiteral("往返时间")));
            // Kept outside the window, because the verdict is checked only after it has closed.
            // The wait above accepts a result without asking whether the connection succeeded.
            tested = result->toPlainText();
            DesktopTest::ScreenShot(QStringLiteral("server-settings-tested"));
            QVERIFY(DesktopTest::ClickAt(Centre(*d->findChild<QPushButton *>(QStringLiteral("CmdOk")))));
            done = true;
        });
        QVERIFY(DesktopTest::ClickAt(Centre(*button)));
        // The long limit covers the typing, the connection test and the screenshots, all of which
        // come before `done` is set.
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY2(tested.startsWith(QStringLiteral("连接：成功")), qPrintable(tested));
        w.hide();
        if (!pg)
            return;
        QCOMPARE(App().ServerAddress, host + QLatin1Char(':') + QString::number(port));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("backend = postgresql"));
        // The user's configuration file must name the backend but carry no password entry.
        QVERIFY(!text.contains("pwd"));
        // The settings hold only the keychain's reference to the password.
        QFile settings(QDir(SettingsFolder()).filePath(UserSettings::AppName() + QStringLiteral(".ini")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray stored = settings.readAll();
        QVERIFY2(stored.contains("qbkc1:"), stored.constData());
        // Emptying the copy in memory first means the comparison can succeed only if
        // RecallServerPassword() brings the password back.
        App().DbPassword.clear();
        RecallServerPassword();
        QCOMPARE(App().DbPassword, QStringLiteral("qingbu"));
    }
};

QTEST_MAIN(TestServerSettingsDesktop)
#include "tst_serversettings.moc"
