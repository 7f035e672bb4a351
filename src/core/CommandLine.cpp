/*
 * Turns the program's arguments into a CommandLine value that says what to do, without printing or
 * exiting itself. ParseCommandLine first sets aside the toolkit's options, which IsToolkitOption
 * finds in two fixed name sets, and gives the rest to a QCommandLineParser. The checks then run in
 * a fixed order: conflicting options and stray arguments, help, version, the --config file, and
 * last the connection check and the ledger moves. The first problem found ends the parsing with
 * Refuse and exit code 2.
 */
#include "core/CommandLine.h"

#include <QCommandLineParser>
#include <QSet>

#include "core/DeploymentFile.h"

namespace {
// The toolkit's own options: those that take a value and those that do not.
const QSet<QString> &ValuedToolkitOptions()
{
    // Names stand without dashes, as IsToolkitOption strips them before the lookup. An entry here
    // also makes the argument after it vanish from the program's own parsing, so an option without
    // a value must not be listed.
    static const QSet<QString> names{QStringLiteral("platform"),
                                     QStringLiteral("platformpluginpath"),
                                     QStringLiteral("platformtheme"),
                                     QStringLiteral("plugin"),
                                     QStringLiteral("qwindowgeometry"),
                                     QStringLiteral("geometry"),
                                     QStringLiteral("qwindowtitle"),
                                     QStringLiteral("title"),
                                     QStringLiteral("qwindowicon"),
                                     QStringLiteral("icon"),
                                     QStringLiteral("session"),
                                     QStringLiteral("style"),
                                     QStringLiteral("stylesheet"),
                                     QStringLiteral("display"),
                                     QStringLiteral("name"),
                                     QStringLiteral("visual"),
                                     QStringLiteral("im"),
                                     QStringLiteral("qmljsdebugger"),
                                     QStringLiteral("dialogs"),
                                     QStringLiteral("fontengine")};
    return names;
}
const QSet<QString> &FlagToolkitOptions()
{
    // These are matched only without "=": "-reverse=1" is left to the program's parser, which
    // refuses it as unknown.
    static const QSet<QString> names{QStringLiteral("reverse"),     QStringLiteral("widgetcount"),
                                     QStringLiteral("testability"), QStringLiteral("sync"),
                                     QStringLiteral("nograb"),      QStringLiteral("dograb")};
    return names;
}
}  // namespace

QString CommandLineVersion()
{
    return QStringLiteral("晴簿云记账软件 FR2.0\n");
}

QString CommandLineUsage()
{
    // Written by hand, since the parser's options carry no descriptions: an option added in
    // ParseCommandLine has to be added here as well.
    return QStringLiteral(
        "用法：qingbu [选项]\n"
        "晴簿云记账软件 FR2.0：共享账本的桌面记账程序。\n"
        "\n"
        "选项：\n"
        "  -h, --help           显示本帮助后退出。\n"
        "  -v, --version        显示版本后退出。\n"
        "  --config <文件>      只读取这个部署配置文件，不再按通常的顺序查找；\n"
        "                       QINGBU_* 环境变量仍然优先于文件中的值。\n"
        "  --check-connection   按配置连接数据库服务器一次，显示是否连通、原因、\n"
        "                       服务器版本、是否加密和往返时间后退出（不需要显示器）；\n"
        "                       连通时退出码为 0，否则为 1。\n"
        "  --export-ledger <账本号> <文件>\n"
        "                       把这个账本（账本信息、操作员、全部记录，含已删除和\n"
        "                       已更正的）写入一个新的账本文件后退出（不需要显示器）。\n"
        "  --import-ledger <文件>\n"
        "                       把账本文件导入配置的数据库（一个事务），核对记录数和\n"
        "                       各物品的数量合计后退出；账本已存在时不导入。\n"
        "                       这两项只凭数据库的连接设置和密码运行；完成时退出码为 0，\n"
        "                       被拒绝或失败时为 1。\n"
        "\n"
        "Qt 的通用选项（如 -platform、-style、-display、-reverse）照常接受。\n"
        "同一用户以同一部署配置再次启动时，不会打开第二个程序，而是显示已在运行的窗口。\n");
}

bool IsToolkitOption(const QString &arg, bool *takesValue)
{
    if (takesValue)
        *takesValue = false;
    // A lone "-" or "--" has no name to look up. Both stay with the program's parser, for which
    // "--" ends the options.
    if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-") || arg == QLatin1String("--"))
        return false;
    // For "--platform=offscreen" the two dashes go, "=" is found at index 8 and the name is cut to
    // "platform". The value is then inline, so the next argument is not consumed.
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(QLatin1Char('='));
    const bool inlineValue = eq >= 0;
    if (inlineValue)
        name.truncate(eq);
    if (ValuedToolkitOptions().contains(name)) {
        if (takesValue)
            *takesValue = !inlineValue;
        return true;
    }
    return !inlineValue && FlagToolkitOptions().contains(name);
}

CommandLine ParseCommandLine(const QStringList &args)
{
    CommandLine out;
    // The toolkit's options are the application object's to read.
    QStringList own;
    // Index 0 is the program's name and is kept whatever it looks like.
    for (qsizetype i = 0; i < args.size(); ++i) {
        bool takesValue = false;
        if (i > 0 && IsToolkitOption(args.at(i), &takesValue)) {
            // Skips the option's value too: of "-style fusion --help" only "--help" is kept. When
            // the option stands last, i passes the end and the loop simply stops.
            if (takesValue)
                ++i;
            continue;
        }
        own << args.at(i);
    }
    // The parser takes the first entry for the program's name, so an empty list is given one.
    if (own.isEmpty())
        own << QStringLiteral("qingbu");

    QCommandLineParser parser;
    // "-config file" as the toolkit spells its own; no bundled short options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    // The third argument, the value's name, is what makes an option take a value; help, version
    // and check have none and are plain switches.
    const QCommandLineOption config(QStringLiteral("config"), QString(), QStringLiteral("file"));
    const QCommandLineOption check(QStringLiteral("check-connection"));
    parser.addOption(help);
    parser.addOption(check);
    parser.addOption(version);
    parser.addOption(config);
    const QCommandLineOption exportLedger(QStringLiteral("export-ledger"), QString(), QStringLiteral("id"));
    const QCommandLineOption importLedger(QStringLiteral("import-ledger"), QString(), QStringLiteral("file"));
    parser.addOption(exportLedger);
    parser.addOption(importLedger);
    // Fills the shared result and returns a copy, so that a check can end with "return
    // refuse(...)". Fields set earlier, such as ledgerFile, keep their values, so action has to be
    // looked at first.
    const auto refuse = [&out](const QString &why) {
        out.action = CommandLine::Action::Refuse;
        out.exitCode = 2;
        out.text = why + QLatin1Char('\n') + CommandLineUsage();
        return out;
    };
    if (!parser.parse(own)) {
        // The parser's own words are English; the option it names is what counts.
        const QStringList unknown = parser.unknownOptionNames();
        // Parsing also fails with no unknown name, for example when --config stands last without
        // its value; then the parser's own text is shown.
        if (!unknown.isEmpty()) {
            const QString &name = unknown.first();
            return refuse(QStringLiteral("未知的选项：") +
                          (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        }
        return refuse(QStringLiteral("选项有误：") + parser.errorText());
    }
    QStringList positional = parser.positionalArguments();
    const bool moving = parser.isSet(exportLedger) || parser.isSet(importLedger);
    if (parser.isSet(exportLedger) && parser.isSet(importLedger))
        return refuse(QStringLiteral("--export-ledger 与 --import-ledger 不能同时使用。"));
    if (moving && parser.isSet(check))
        return refuse(QStringLiteral("--check-connection 不能与账本的导出或导入同时使用。"));
    // The file of --export-ledger is the one argument that follows its id.
    if (parser.isSet(exportLedger)) {
        // In "--export-ledger 7 out" the parser takes 7 as the option's value and leaves "out" as
        // positional. Taking it off the list here lets the next check treat whatever remains as
        // surplus.
        if (positional.isEmpty())
            return refuse(QStringLiteral("--export-ledger 缺少输出文件名。"));
        out.ledgerFile = positional.takeFirst();
    }
    if (!positional.isEmpty())
        return refuse(QStringLiteral("多余的参数：") + positional.first());
    // Answered before the --config file is read, so help and version work even when that file is
    // broken. With both given, help wins.
    if (parser.isSet(help)) {
        out.action = CommandLine::Action::Print;
        out.text = CommandLineUsage();
        return out;
    }
    if (parser.isSet(version)) {
        out.action = CommandLine::Action::Print;
        out.text = CommandLineVersion();
        return out;
    }
    if (parser.isSet(config)) {
        const QString file = parser.value(config);
        QString problem;
        if (file.isEmpty()) {
            problem = QStringLiteral("--config 的文件名为空。");
        } else {
            QByteArray data;
            QString error;
            // The content is read only to learn whether it can be; data is then dropped and just
            // the file's name is passed on in configFile.
            if (!ReadRegularFile(file, MaxDeploymentFileBytes, data, &error))
                problem = QStringLiteral("配置文件 %1 未读取：%2。").arg(file, error);
            else if (data.size() > MaxDeploymentFileBytes)
                problem = QStringLiteral("配置文件 %1 超过 %2 KB，未读取。")
                              .arg(file)
                              .arg(MaxDeploymentFileBytes / 1024);
        }
        // Does not go through refuse(), which would append the whole usage: a bad file is not a
        // mistake in the options.
        if (!problem.isEmpty()) {
            out.action = CommandLine::Action::Refuse;
            out.exitCode = 2;
            out.text = problem + QLatin1Char('\n');
            return out;
        }
        out.configFile = file;
    }
    // configFile stays set beside this action and the two below, so --config can be combined with
    // each of them.
    if (parser.isSet(check))
        out.action = CommandLine::Action::Check;
    if (parser.isSet(exportLedger)) {
        out.ledgerId = parser.value(exportLedger);
        // An empty argument ("" in a shell) satisfies the parser as a value or a positional, so
        // emptiness has to be tested here.
        if (out.ledgerId.isEmpty() || out.ledgerFile.isEmpty())
            return refuse(QStringLiteral("--export-ledger 的账本号或文件名为空。"));
        out.action = CommandLine::Action::ExportLedger;
    }
    // The conflicts refused above ensure that this overwrites neither Check nor the file name of
    // an export.
    if (parser.isSet(importLedger)) {
        out.ledgerFile = parser.value(importLedger);
        if (out.ledgerFile.isEmpty())
            return refuse(QStringLiteral("--import-ledger 的文件名为空。"));
        out.action = CommandLine::Action::ImportLedger;
    }
    return out;
}
