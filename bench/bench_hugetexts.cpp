// Opening a ledger whose name is 1 MB and 10 MB long (a name of 50 MB makes
// the settings file larger than the 16 MB the program reads: the list is
// then empty), and starting with 10 MB vendor texts, on the embedded SQLite
// database. Prints the median times and their ratio to a floor measured in
// the same run: one pass over the text (its UTF-8 encoding).

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <cstdio>

#include "core/AppState.h"
#include "core/Startup.h"
#include "mainwin/Kuang.h"
#include "mainwin/ScreenTexts.h"
#include "mainwin/UserSettings.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/Bench.h"
#include "support/TestEnv.h"

namespace {

double FloorMs(const QString &text)
{
    QList<double> ms;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray b = text.toUtf8();
        ms << t.nsecsElapsed() / 1e6 + (b.isEmpty() ? 1 : 0);
    }
    return Bench::Median(ms);
}

double OpenMs(const QString &name, int &mode)
{
    QList<double> ms;
    for (int i = 0; i < 3; ++i) {
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
        TestDb::Exec(
            QStringLiteral(
                "INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Msg) VALUES ('L1', ?, '物品', '存量', '')"),
            {name});
        UserSettings::SetListEntry(0, QStringLiteral("L1#") + name);
        UserSettings::SetListEntry(1, QString());
        Ui::Script s;
        Kuang &w = form<Kuang>();
        w.showModeless();
        QElapsedTimer t;
        t.start();
        w.findChild<QPushButton *>(QStringLiteral("Cmd"))->click();
        ms << t.nsecsElapsed() / 1e6;
        mode = w.screenMode();
    }
    return Bench::Median(ms);
}

double VendorMs(const DeploymentEnv &env)
{
    QList<double> ms;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        LoadDeploymentConfig(App(), TestEnv::TempFolder() + QStringLiteral("/program"), env);
        Kuang &w = form<Kuang>();
        w.showModeless();
        QCoreApplication::processEvents();
        ms << t.nsecsElapsed() / 1e6;
        TestEnv::ResetState();
    }
    return Bench::Median(ms);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestEnv::Init();
    for (const int mb : {1, 10}) {
        const QString name(mb << 19, QChar(0x8D26));
        const double floor = FloorMs(name);
        int mode = -1;
        const double open = OpenMs(name, mode);
        std::printf(
            "open a ledger named %d MB (UTF-16): %.1f ms, %.1f x one pass over the name (%.2f ms), "
            "screen %d\n",
            mb, open, open / floor, floor, mode);
    }
    DeploymentEnv env;
    env.insert(QStringLiteral("QINGBU_CONFIG"), TestEnv::TempFolder() + QStringLiteral("/none.ini"));
    const QString ten(10 << 20, QLatin1Char('v'));
    env.insert(QStringLiteral("QINGBU_PRODUCTS"), ten);
    env.insert(QStringLiteral("QINGBU_HOTLINE"), ten);
    env.insert(QStringLiteral("QINGBU_ABOUT"), ten);
    const double floor = FloorMs(ten);
    const double start = VendorMs(env);
    std::printf("start with 3 x 10 MB vendor texts: %.1f ms, %.1f x one pass over one text (%.2f ms)\n",
                start, start / floor, floor);
    return 0;
}
