// Right 9 (帐目审核) after an upgrade from a version that kept position 9
// unused: the stored string as an earlier operator window left it, the login
// as the user makes it, and the report menu's entry for the audit window.

#include <QAction>
#include <QDir>

#include "MainFixture.h"
#include "platform/Settings.h"
#include "support/Controls.h"

using namespace MainFixture;

// Each data row runs through the real window, from login to menu entry, so the stored string is
// judged by what the operator can open.
class TestRights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestEnv::ResetState();
        // Settings on disk would otherwise carry over from one data row to the next.
        QDir(SettingsFolder()).removeRecursively();
        TestDb::UseFreshSqlite();
    }
    void cleanup() { TestEnv::ResetState(); }

    void auditWindowAfterAnUpgrade_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("stored");  // UsrLst.QX as stored
        QTest::addColumn<bool>("opens");
        // A null of string type, which is not the same as an empty string.
        const QVariant null(QMetaType(QMetaType::QString));
        // Position 9 alone is set, so no other right can account for the window opening.
        QTest::newRow("\"1\" at position 9")
            << QStringLiteral("张三") << QVariant(QStringLiteral("0000000010000000")) << true;
        // Eight characters, so there is no ninth to read; the missing position is expected to
        // count as granted.
        QTest::newRow("shorter than 9")
            << QStringLiteral("张三") << QVariant(QStringLiteral("01100111")) << true;
        QTest::newRow("管理员 as created") << QStringLiteral("管理员") << null << true;
        // The reverse of the first row: only the ninth character is 0, so a refusal can come from
        // nothing else.
        QTest::newRow("\"0\" at position 9")
            << QStringLiteral("张三") << QVariant(QStringLiteral("1111111101111111")) << false;
    }
    void auditWindowAfterAnUpgrade()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, stored);
        QFETCH(bool, opens);
        AddLedgerRow(QStringLiteral("L1"), QStringLiteral("仓库"));
        AddOperator(QStringLiteral("L1"), name, QString(), stored);
        SetList({QStringLiteral("L1#仓库"), QString()});
        Ui::Script s;
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        LoginTo(w, name);
        // Checked before the menu is used, so that a failed login is not taken for a refused
        // right.
        QCOMPARE(w.screenMode(), 2);
        QCOMPARE(App().OperatorName, name);

        QString title;
        // Registered before the trigger; the handler notes the title and closes the dialog. When
        // the right is refused it stays unused.
        s.modal(QStringLiteral("ZmSh"), [&title](QDialog &d) {
            title = d.windowTitle();
            d.close();
        });
        Button(w, "CmdRpt")->click();
        TestControls::MenuEntry(w, QStringLiteral("Menu_ZmSh"))->trigger();
        if (opens) {
            QCOMPARE(s.modals, QStringList{QStringLiteral("ZmSh")});
            QCOMPARE(title, QStringLiteral("帐目审核"));
            QVERIFY(Texts(s).isEmpty());
        } else {
            QVERIFY(s.modals.isEmpty());
            QCOMPARE(Texts(s), QStringList{QStringLiteral("对不起，您无此权限！")});
        }
    }
};

QTEST_MAIN(TestRights)
#include "tst_rights.moc"
