// Texts of megabytes from the settings, the server and the deployment: the
// windows show at most a thousand characters of each, and the title's face is
// found with a logarithmic number of measurements.

#include <QFontMetrics>
#include <QTest>

#include "MainFixture.h"
#include "core/Startup.h"
#include "core/TextUtil.h"
#include "mainwin/ScreenTexts.h"
#include "platform/Fonts.h"

using namespace MainFixture;

namespace {
const QString kLedger = QStringLiteral("L1");
}

class TestHugeTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
    }
    void cleanup() { TestEnv::ResetState(); }

    // The face of the title: the same size a step-by-step search finds, with
    // at most ceil(log2(13)) + 1 measurements for the 13 sizes.
    void titleFit_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<int>("width");
        QTest::newRow("short name") << 4 << 408;
        QTest::newRow("just too long for 40") << 11 << 408;
        QTest::newRow("middle size") << 16 << 408;
        QTest::newRow("a thousand") << 1000 << 408;
        QTest::newRow("a megabyte") << (1 << 20) << 408;
        QTest::newRow("no room") << 2 << 0;
    }
    void titleFit()
    {
        QFETCH(int, characters);
        QFETCH(int, width);
        const QString shown = ShownLimit(QString(characters, QChar(0x8D26)));
        QVERIFY(shown.size() <= MaxShownChars);
        int measured = 0;
        const auto fits = [&](int px) {
            ++measured;
            return QFontMetrics(KaiFont(px)).horizontalAdvance(shown) <= width;
        };
        const int px = ScreenTexts::FitPixelSize(40, 16, fits);
        QVERIFY2(measured <= 5, qPrintable(QString::number(measured)));
        int linear = 40;
        while (linear > 16 && QFontMetrics(KaiFont(linear)).horizontalAdvance(shown) > width)
            linear -= 2;
        QCOMPARE(px, linear);
    }

    // A megabyte ledger name from the list and from the server's row.
    void hugeLedgerName()
    {
        Ui::Script s;
        const QString name = QString(1 << 20, QChar(0x8D26));
        AddLedgerRow(kLedger, name);
        AddOperator(kLedger, QStringLiteral("张三"), QString());
        SetList({kLedger + QLatin1Char('#') + name, QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), 1);
        QCOMPARE(App().LedgerName, name);
        QCOMPARE(Label(w, "LabTop")->text(), name.left(MaxShownChars));
        QCOMPARE(Label(w, "LabTop")->font().pixelSize(), 16);
        QVERIFY(s.messages.isEmpty());
    }

    // Server texts of megabytes: the notice, the stop message, the greeting
    // and the announcement show their first thousand characters.
    void hugeServerTexts_data()
    {
        QTest::addColumn<QString>("cmd");
        QTest::newRow("notice") << QStringLiteral("NOTICE");
        QTest::newRow("stop") << QStringLiteral("STOP");
        QTest::newRow("greeting and announcement") << QString();
    }
    void hugeServerTexts()
    {
        QFETCH(QString, cmd);
        Ui::Script s;
        const QString msg = QString(1 << 20, QLatin1Char('m'));
        const QString board = QStringLiteral("255│") + QString(1 << 20, QLatin1Char('g'));
        AddLedgerRow(kLedger, QStringLiteral("仓库"), QStringLiteral("物品"), QStringLiteral("存量"), msg,
                     cmd, board);
        AddOperator(kLedger, QStringLiteral("张三"), QString());
        SetList({kLedger + QStringLiteral("#仓库"), QString()});
        Kuang &w = ShowMain();
        Button(w, "Cmd")->click();
        if (cmd == QLatin1String("NOTICE")) {
            QCOMPARE(Texts(s), QStringList{msg.left(MaxShownChars)});
        } else if (cmd == QLatin1String("STOP")) {
            QCOMPARE(Texts(s),
                     QStringList{msg.left(MaxShownChars) + CR + CR + QStringLiteral("打开账本操作失败！")});
            QCOMPARE(w.screenMode(), 0);
            return;
        }
        QCOMPARE(App().LedgerMsg, msg);
        LoginTo(w);
        QCOMPARE(w.screenMode(), 2);
        QVERIFY(Label(w, "labHello")->text().size() <= MaxShownChars + 40);
        QVERIFY(Label(w, "labHello")->text().contains(msg.left(MaxShownChars)));
        QCOMPARE(Label(w, "Lab3")->text(), QString(MaxShownChars, QLatin1Char('g')));
    }

    // Vendor texts of megabytes from the environment: at most 49 lines, each
    // of at most a thousand characters, reach the screen.
    void hugeVendorTexts()
    {
        DeploymentEnv env = TestEnv::NoDeploymentFiles();
        const QString line = QString(1 << 20, QLatin1Char('p'));
        env.insert(QStringLiteral("QINGBU_PRODUCTS"), QStringList(10, line).join(QLatin1Char('|')));
        env.insert(QStringLiteral("QINGBU_ABOUT"), QString(100000, QLatin1Char('|')));
        env.insert(QStringLiteral("QINGBU_HOTLINE"), QString(10 << 20, QLatin1Char('4')));
        env.insert(QStringLiteral("QINGBU_WEB"), QStringLiteral("https://example.com/") + line);
        AppState &a = App();
        LoadDeploymentConfig(a, TestEnv::TempFolder() + QStringLiteral("/program"), env);
        QCOMPARE(a.ProductLines.size(), 10);
        for (const QString &l : a.ProductLines)
            QCOMPARE(l.size(), MaxShownChars);
        QCOMPARE(a.AboutLines.size(), 49);
        QCOMPARE(a.VendorHotline.size(), MaxShownChars);
        QVERIFY(ScreenTexts::VendorHint().size() < 13 * (MaxShownChars + 20));
        TestEnv::Init();
    }
};

QTEST_MAIN(TestHugeTexts)
#include "tst_hugetexts.moc"
