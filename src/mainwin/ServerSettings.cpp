/*
 * Fills a form with the database connection values, tests them on request and saves them. onLoad
 * copies the values in force into the controls and keeps them in loaded_, which Save compares with
 * what typed() reads back. Both TestConnection and Save pass ServerValuesProblem before they touch
 * anything. A test puts the typed values into the program's state for one check only, while a save
 * writes the file, then the password store, then the state. Both end by resetting the connection,
 * so that the next one is made with the values then in force.
 */
#include "mainwin/ServerSettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/AppState.h"
#include "core/ConnectionCheck.h"
#include "core/ConnectionReport.h"
#include "core/Gateway.h"
#include "mainwin/UserSettings.h"
#include "platform/Controls.h"
#include "platform/Settings.h"
#include "platform/Ui.h"

namespace {
// The protected store's section for server passwords.
QString PasswordSection()
{
    return QStringLiteral("DbServer");
}

// Pairs of stored value and shown caption. The default, with the empty value, has to stay first:
// onLoad falls back to index 0 when the loaded value is not in the list.
const QList<QPair<QString, QString>> &TlsChoices()
{
    static const QList<QPair<QString, QString>> choices{
        {QString(), QStringLiteral("默认（本机为 prefer，其他为 require）")},
        {QStringLiteral("require"), QStringLiteral("require：加密，并要求通道绑定")},
        {QStringLiteral("verify-full"), QStringLiteral("verify-full：加密并核对服务器证书")},
        {QStringLiteral("prefer"), QStringLiteral("prefer：服务器支持时加密")},
        {QStringLiteral("off"), QStringLiteral("off：不加密")}};
    return choices;
}
}  // namespace

ServerSettings::ServerSettings()
    : backend_(MakeCombo(this, QStringLiteral("CmbBackend"))),
      tls_(MakeCombo(this, QStringLiteral("CmbTls"))),
      result_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("ServerSettings"));
    setWindowTitle(QStringLiteral("服务器设置"));
    // Each name is added as text and as item data, because onLoad finds the entry with findData
    // and typed() reads currentData.
    for (const char *b : {"sqlite", "postgresql", "odbc"})
        backend_->addItem(QLatin1String(b), QLatin1String(b));
    for (const auto &[value, caption] : TlsChoices())
        tls_->addItem(caption, value);
    auto *form = new QFormLayout;
    form->addRow(MakeLabel(this, QStringLiteral("LabBackend"), QStringLiteral("数据库类型")), backend_);
    // The map key is the [database] key, so that lockVariables and showBackend can build the name
    // "database/backend" from it and look it up among the variables.
    fields_.insert(QStringLiteral("backend"), backend_);
    const struct {
        const char *key;
        const char *name;
        const char *caption;
    } edits[] = {{"server", "TxtServer", "服务器地址"},
                 {"database", "TxtDatabase", "数据库名称"},
                 {"uid", "TxtUid", "用户名"},
                 {"pwd", "TxtPwd", "密码"},
                 {"tls_ca", "TxtTlsCa", "证书颁发机构文件"}};
    for (const auto &e : edits) {
        // The encryption box has no entry in the table; its row is slipped in just before tls_ca,
        // so that the choice stands above the file it may need.
        if (QLatin1String(e.key) == QLatin1String("tls_ca")) {
            form->addRow(MakeLabel(this, QStringLiteral("LabTls"), QStringLiteral("加密方式")), tls_);
            fields_.insert(QStringLiteral("tls"), tls_);
        }
        auto *line = new QLineEdit(this);
        line->setObjectName(QLatin1String(e.name));
        line->setMinimumWidth(300);
        // mid(3) drops the "Txt" prefix, so "TxtServer" gives its label the name "LabServer".
        form->addRow(MakeLabel(this, QStringLiteral("Lab") + QLatin1String(e.name).mid(3),
                               QString::fromUtf8(e.caption)),
                     line);
        fields_.insert(QLatin1String(e.key), line);
    }
    edit("TxtPwd")->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*", shown in place of each typed character.
    edit("TxtPwd")->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edit("TxtServer")->setPlaceholderText(QStringLiteral("主机名或地址，可带端口（db1:5432）"));
    edit("TxtTlsCa")->setPlaceholderText(QStringLiteral("verify-full 时使用；空为系统的证书"));

    result_->setObjectName(QStringLiteral("TxtResult"));
    result_->setAccessibleName(QStringLiteral("测试连接的结果"));
    result_->setReadOnly(true);
    result_->setFixedHeight(110);
    result_->setPlaceholderText(QStringLiteral("点击“测试连接”，用上面填写的设置连接一次服务器。"));

    QPushButton *test = MakeButton(this, QStringLiteral("CmdTest"), QStringLiteral("测试连接"));
    test->setToolTip(QStringLiteral("用所填的设置试连一次，不保存"));
    QPushButton *ok = MakeButton(this, QStringLiteral("CmdOk"), QStringLiteral("确 定"));
    QPushButton *cancel = MakeButton(this, QStringLiteral("CmdCancel"), QStringLiteral("取 消"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(test);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    // The window keeps to the size its contents ask for and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(form);
    layout->addWidget(result_);
    layout->addLayout(buttons);

    connect(test, &QPushButton::clicked, this, [this] { TestConnection(); });
    connect(ok, &QPushButton::clicked, this, [this] { Save(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(backend_, &QComboBox::currentIndexChanged, this, [this] { showBackend(); });
    addKeyCommands(ok, cancel);
}

QString ServerSettings::helpPage() const
{
    return QStringLiteral("ServerSettings");
}

// Finds a line by the object name the constructor gave it. An unknown name yields null, and the
// callers here use the result unchecked, so names must match the table there.
QLineEdit *ServerSettings::edit(const char *name)
{
    return findChild<QLineEdit *>(QLatin1String(name));
}

void ServerSettings::onLoad()
{
    loaded_ = CurrentServerValues(App());
    // findData gives -1 for a backend not in the list; max turns that into 0, the sqlite entry.
    backend_->setCurrentIndex(std::max(0, backend_->findData(loaded_.backend)));
    const int tls = tls_->findData(loaded_.tls);
    tls_->setCurrentIndex(tls < 0 ? 0 : tls);
    edit("TxtServer")->setText(loaded_.server);
    edit("TxtDatabase")->setText(loaded_.database);
    edit("TxtUid")->setText(loaded_.uid);
    edit("TxtPwd")->setText(loaded_.password);
    edit("TxtTlsCa")->setText(loaded_.tlsCa);
    lockVariables();
    // Called directly because setCurrentIndex emits no signal when the index stays the same, as
    // with sqlite at index 0.
    showBackend();
}

void ServerSettings::lockVariables()
{
    for (auto it = fields_.constBegin(); it != fields_.constEnd(); ++it) {
        const QString var = App().ConfigVariables.value(QStringLiteral("database/") + it.key());
        // An empty entry means that no variable sets this key, so its control stays as it is.
        if (var.isEmpty())
            continue;
        // For the backend box this is what keeps it greyed, since showBackend skips it; the other
        // controls are set again there, by the same variables.
        it.value()->setEnabled(false);
        it.value()->setToolTip(
            QStringLiteral("由环境变量 %1 设定，它优先于配置文件，在这里不能修改。").arg(var));
    }
}

void ServerSettings::showBackend()
{
    // The embedded file needs none of the server's settings.
    const bool server = backend_->currentData().toString() != QLatin1String("sqlite");
    for (auto it = fields_.constBegin(); it != fields_.constEnd(); ++it) {
        // The backend box must stay usable under sqlite, or the user could not switch back to a
        // server.
        if (it.key() == QLatin1String("backend"))
            continue;
        const bool locked = App().ConfigVariables.contains(QStringLiteral("database/") + it.key());
        // Going from sqlite to postgresql enables the server's fields again, except those a
        // variable sets.
        it.value()->setEnabled(server && !locked);
    }
}

ServerValues ServerSettings::typed() const
{
    ServerValues v;
    v.backend = backend_->currentData().toString();
    v.tls = tls_->currentData().toString();
    const auto text = [this](const char *name) {
        return findChild<QLineEdit *>(QLatin1String(name))->text();
    };
    v.server = text("TxtServer").trimmed();
    v.database = text("TxtDatabase").trimmed();
    v.uid = text("TxtUid").trimmed();
    // The password is taken untrimmed, since blanks at its ends may belong to it.
    v.password = text("TxtPwd");
    v.tlsCa = text("TxtTlsCa").trimmed();
    return v;
}

void ServerSettings::TestConnection()
{
    const ServerValues v = typed();
    if (const QString problem = ServerValuesProblem(v, App().UserConfigFile); !problem.isEmpty()) {
        Ui::MsgBox(problem, Ui::Buttons::Ok, Ui::Icon::Exclamation, QStringLiteral("服务器设置"));
        return;
    }
    result_->setPlainText(QStringLiteral("正在连接……"));
    // Gives the waiting text a chance to appear before the check, which returns only when its
    // report is ready.
    Ui::DoEvents(1);
    ConnectionReport report;
    {
        // The inner block ends the scope before the connection is reset, so the former values are
        // back in the state by then. The report is declared outside to outlive it.
        const ScopedServerValues scope(App(), v);
        report = CheckConnection();
    }
    // The check may have left a connection with the typed values behind.
    ResetConnection();
    result_->setPlainText(DescribeConnection(report));
}

void ServerSettings::Save()
{
    const ServerValues v = typed();
    const QString file = App().UserConfigFile;
    if (const QString problem = ServerValuesProblem(v, file); !problem.isEmpty()) {
        Ui::MsgBox(problem, Ui::Buttons::Ok, Ui::Icon::Exclamation, QStringLiteral("服务器设置"));
        return;
    }
    ServerValues written = v;
    // The file gets the full path; v keeps the typed one, which ApplyServerValues resolves against
    // the same folder.
    written.tlsCa = AbsoluteTlsCa(v.tlsCa, file);
    QString error;
    // A failed write leaves the window open with the password store and the state untouched.
    if (!WriteServerSettings(file, loaded_, written, App().ConfigVariables, &error)) {
        Ui::MsgBox(error, Ui::Buttons::Ok, Ui::Icon::Exclamation, QStringLiteral("服务器设置"));
        return;
    }
    if (!App().ConfigVariables.contains(QStringLiteral("database/pwd")) && v.password != loaded_.password)
        WriteProtectedSetting(UserSettings::AppName(), PasswordSection(), ServerPasswordKey(v), v.password);
    // The state changes before the reset, so that no new connection is made from the old values in
    // between.
    ApplyServerValues(App(), v);
    ResetConnection();
    accept();
}

void ShowServerSettings()
{
    form<ServerSettings>().showModal();
}

void RecallServerPassword()
{
    AppState &a = App();
    // A password already in the state wins, and sqlite needs none.
    if (a.Db.backend == QLatin1String("sqlite") || !a.DbPassword.isEmpty())
        return;
    // The key is built from the state, so backend, server, database and user must have been loaded
    // before this runs, and must equal those the password was saved with.
    a.DbPassword = ReadProtectedSetting(UserSettings::AppName(), PasswordSection(),
                                        ServerPasswordKey(CurrentServerValues(a)));
}
