#include "mainwin/Start.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/AppState.h"
#include "core/Startup.h"
#include "mainwin/Kuang.h"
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
    Lab->setText(QStringLiteral("正在启动……"));
    QFont f = Lab->font();
    f.setPixelSize(18);
    Lab->setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->addWidget(Lab);
    setFixedSize(460, 120);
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

void RunStartup(const QString &programFolder, const DeploymentEnv &env)
{
    InitAppState(App(), programFolder, env);
    Ui::InstallCoreHooks();
    Desktop::UseProgramIcon();
    Start &splash = form<Start>();
    splash.showModeless();
    Ui::DoEvents(4);
    form<Kuang>().showModeless();
    Ui::DoEvents(1);
    splash.close();
    // What the deployment files held that could not be taken, once the
    // window is up.
    if (!App().ConfigProblems.isEmpty())
        Ui::MsgBox(App().ConfigProblems.join(QChar(13)), Ui::Buttons::Ok, Ui::Icon::Exclamation,
                   QStringLiteral("配置文件"));
}
