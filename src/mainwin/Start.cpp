#include "mainwin/Start.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "core/AppState.h"
#include "core/CommandLine.h"
#include "core/ConnectionCheck.h"
#include "core/ConnectionReport.h"
#include "core/Gateway.h"
#include "core/LedgerMove.h"
#include "core/Sql.h"
#include "core/Startup.h"
#include "mainwin/Hooks.h"
#include "mainwin/Kuang.h"
#include "mainwin/ServerSettings.h"
#include "platform/Desktop.h"
#include "platform/HelpPages.h"
#include "platform/Ui.h"

Start::Start() : Lab(new QLabel(this))
{
    setObjectName(QStringLiteral("Start"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    Lab->setObjectName(QStringLiteral("Lab"));
    Lab->setTextFormat(Qt::PlainText);
    Lab->setAlignment(Qt::AlignCenter);
    // A neutral text that needs no application state; onLoad() replaces it with the product title
    // and version.
    Lab->setText(QStringLiteral("正在启动……"));
    QFont f = Lab->font();
    f.setPixelSize(18);
    Lab->setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->addWidget(Lab);
    // Less the margins, the label keeps 380 by 60 pixels.
    setFixedSize(460, 120);
    // The class selector keeps the border off the label inside.
    setStyleSheet(QStringLiteral("Start { border: 1px solid #808080; }"));
}

QString Start::helpPage() const
{
    return HelpPages::Contents();
}

void Start::onLoad()
{
    Lab->setText(Ui::ShownText(QStringLiteral("正在启动《") + App().ProductTitle + QLatin1Char(' ') +
                               App().VersionText + QStringLiteral("》……")));
    setCursor(Qt::WaitCursor);
}

void RunStartup(const QString &programFolder)
{
    RunStartup(programFolder, TakeDeploymentEnvironment());
}

void RunStartup(const QString &programFolder, const DeploymentEnv &env, const QString &configFile)
{
    InitAppState(App(), programFolder, env, configFile);
    RecallServerPassword();
    Ui::InstallCoreHooks();
    Desktop::UseProgramIcon();
    Start &splash = form<Start>();
    splash.showModeless();
    Ui::DoEvents(4);
    form<Kuang>().showModeless();
    Ui::DoEvents(1);
    splash.close();
    // The embedded file and its schema are made at the first start, not at
    // the first ledger: the data has its place from the start (a failure
    // shows when a ledger is opened, as before).
    if (App().Db.backend == QLatin1String("sqlite"))
        RunQuery(Sql::DatabaseOpen);
    // What the deployment files held that could not be taken, once the
    // window is up.
    if (!App().ConfigProblems.isEmpty())
        Ui::MsgBox(App().ConfigProblems.join(QChar(13)), Ui::Buttons::Ok, Ui::Icon::Exclamation,
                   QStringLiteral("配置文件"));
}

void ShowRunningProgram()
{
    Kuang *k = existingForm<Kuang>();
    if (!k || !k->isLoaded())
        return;
    // A running call keeps its window; the request waits until it ends.
    if (Ui::IsBusy()) {
        QTimer::singleShot(200, k, &ShowRunningProgram);
        return;
    }
    if (!k->isVisible() || k->isMinimized())
        RestoreFromTray(*k);
    // A modal window open in front is what the user works in.
    QWidget *target = QApplication::activeModalWidget();
    if (!target)
        target = k;
    target->show();
    target->raise();
    target->activateWindow();
    // A window manager that keeps the focus where it is gets the window
    // marked as asking for attention instead.
    QTimer::singleShot(500, target, [target] {
        if (!target->isActiveWindow())
            QApplication::alert(target);
    });
}

int RunConnectionCheck(const QString &programFolder, const DeploymentEnv &env, const QString &configFile)
{
    InitAppState(App(), programFolder, env, configFile);
    // What the files held that could not be taken comes first: it may be why
    // nothing is sent.
    for (const QString &problem : App().ConfigProblems)
        std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
    RecallServerPassword();
    const ConnectionReport report = CheckConnection();
    std::fputs(DescribeConnection(report).toUtf8().constData(), stdout);
    std::fflush(stdout);
    return report.connected ? 0 : 1;
}

int RunLedgerMove(const QString &programFolder, const DeploymentEnv &env, const CommandLine &cl)
{
    InitAppState(App(), programFolder, env, cl.configFile);
    for (const QString &problem : App().ConfigProblems)
        std::fprintf(stderr, "%s\n", problem.toUtf8().constData());
    RecallServerPassword();
    const LedgerMoveResult r = cl.action == CommandLine::Action::ExportLedger
                                   ? ExportLedger(cl.ledgerId, cl.ledgerFile)
                                   : ImportLedger(cl.ledgerFile);
    std::fprintf(r.ok ? stdout : stderr, "%s\n", r.message.toUtf8().constData());
    std::fflush(stdout);
    ResetConnection();
    return r.ok ? 0 : 1;
}
