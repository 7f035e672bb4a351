/*
 * Checks connection values, merges them into the text of the deployment file, and puts them into
 * the program's state for good or for the life of a scope. WriteServerSettings decides which keys
 * to set or remove, and UpdatedDeploymentText edits only those lines. Backend, tls and authority
 * path are normalised alike when compared with the file and when put into the state, so that
 * spelling alone does not count as a difference. ServerValuesProblem has to come first, because
 * ScopedServerValues clears the refusal flag without checking again.
 */
#include "mainwin/ServerSettingsLogic.h"

#include <QDir>
#include <QFileInfo>

#include "core/AppState.h"
#include "core/ConnectString.h"
#include "core/DeploymentFile.h"
#include "core/PrivateFiles.h"
#include "core/TlsSettings.h"

// WriteServerSettings walks this list. A key added here also needs a branch in Field; without one
// ServerValue returns "" for old and new alike, and a change goes unnoticed.
QStringList ServerKeys()
{
    return {QStringLiteral("backend"), QStringLiteral("server"), QStringLiteral("database"),
            QStringLiteral("uid"),     QStringLiteral("pwd"),    QStringLiteral("tls"),
            QStringLiteral("tls_ca")};
}

namespace {
// Points into v, so the result is good only as long as v is; null for an unknown key.
QString *Field(ServerValues &v, const QString &key)
{
    if (key == QLatin1String("backend"))
        return &v.backend;
    if (key == QLatin1String("server"))
        return &v.server;
    if (key == QLatin1String("database"))
        return &v.database;
    if (key == QLatin1String("uid"))
        return &v.uid;
    if (key == QLatin1String("pwd"))
        return &v.password;
    if (key == QLatin1String("tls"))
        return &v.tls;
    if (key == QLatin1String("tls_ca"))
        return &v.tlsCa;
    return nullptr;
}
}  // namespace

QString ServerValue(const ServerValues &v, const QString &key)
{
    // Field needs a value it may change, hence the copy; the text is returned by value and
    // outlives it.
    ServerValues copy = v;
    const QString *f = Field(copy, key);
    return f ? *f : QString();
}

void SetServerValue(ServerValues &v, const QString &key, const QString &value)
{
    if (QString *f = Field(v, key))
        *f = value;
}

ServerValues CurrentServerValues(const AppState &app)
{
    // The order must follow the declaration of ServerValues. All its members are strings, so two
    // swapped entries would still compile.
    return {app.Db.backend, app.ServerAddress, app.DatabaseName, app.DbUserId,
            app.DbPassword, app.Db.tls,        app.Db.tlsCa};
}

QString AbsoluteTlsCa(const QString &tlsCa, const QString &configFile)
{
    const QString ca = tlsCa.trimmed();
    // Empty means no authority file and must stay empty; resolving it would give the folder
    // itself.
    if (ca.isEmpty())
        return {};
    // With the file in /home/u/conf, "../ca.pem" becomes /home/u/ca.pem. An absolute path is only
    // cleaned.
    return QDir::cleanPath(QDir(QFileInfo(configFile).absolutePath()).absoluteFilePath(ca));
}

namespace {
// Whether every port the address names is a number: "host:port" and
// "[v6]:port" for PostgreSQL (several separated by ","), "host,port" for SQL
// Server.
bool PortsAreNumbers(const QString &backend, const QString &address)
{
    const auto isPort = [](const QString &p) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        // toInt clears ok for empty, non-numeric or overflowing text, so "db1:" is refused. 1 and
        // 65535 pass, 0 and 65536 do not.
        return ok && n > 0 && n < 65536;
    };
    if (backend == QLatin1String("odbc")) {
        // All that follows the first comma must be the port: "db1,1433" tests "1433", and an
        // address without a comma passes.
        const qsizetype comma = address.indexOf(QLatin1Char(','));
        return comma < 0 || isPort(address.mid(comma + 1));
    }
    // In "db1:5432,db2:5433" each host is tested by itself; empty parts, as in "db1,,db2", are
    // skipped.
    for (const QString &raw : address.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString part = raw.trimmed();
        if (part.startsWith(QLatin1Char('['))) {
            const qsizetype close = part.indexOf(QLatin1Char(']'));
            if (close < 0)
                return false;
            // For "[::1]:5432" the rest is ":5432", and for "[::1]" it is empty, which means no
            // port. "[::1]5432" is refused for want of the colon.
            const QString rest = part.mid(close + 1);
            if (!rest.isEmpty() && (!rest.startsWith(QLatin1Char(':')) || !isPort(rest.mid(1))))
                return false;
            continue;
        }
        // A bare IPv6 address has several colons and no port.
        if (part.count(QLatin1Char(':')) == 1 && !isPort(part.section(QLatin1Char(':'), 1)))
            return false;
    }
    return true;
}
}  // namespace

QString ServerValuesProblem(const ServerValues &v, const QString &configFile)
{
    // Normalised as ApplyServerValues does it, so "PostgreSQL " passes here and is stored as
    // "postgresql".
    const QString backend = v.backend.trimmed().toLower();
    if (backend != QLatin1String("sqlite") && backend != QLatin1String("postgresql") &&
        backend != QLatin1String("odbc"))
        return QStringLiteral("数据库类型只能是 sqlite、postgresql 或 odbc。");
    // The remaining checks concern servers only; whatever is left in those fields does not stop a
    // change to sqlite.
    if (backend == QLatin1String("sqlite"))
        return {};
    if (v.server.trimmed().isEmpty())
        return QStringLiteral("请填写服务器的地址。");
    if (!PortsAreNumbers(backend, v.server.trimmed()))
        return QStringLiteral("服务器地址中的端口不是 1 到 65535 之间的数字。");
    if (!IsTlsChoice(v.tls))
        return QStringLiteral("加密方式只能是 require、verify-full、prefer 或 off。");
    // Checked whichever tls value is chosen, and as the resolved path, which the message then
    // shows.
    const QString ca = AbsoluteTlsCa(v.tlsCa, configFile);
    if (const QString why = TlsCaUnreadable(ca); !why.isEmpty())
        return QStringLiteral("证书颁发机构文件 %1 无法读取（%2）。").arg(ca, why);
    return {};
}

namespace {
bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The value as a line of the file carries it: quoted when the rule would
// read it otherwise (blanks at its ends, a quote first, ";" at its start or
// after a blank, which reads as an old comment).
QString FileValue(const QString &value)
{
    // An empty value is written bare, and the test also keeps front() and back() from being called
    // on an empty string.
    bool quote = value.isEmpty() ? false : (IsBlank(value.front()) || IsBlank(value.back()));
    quote = quote || value.startsWith(QLatin1Char('"'));
    // "a;b" stays plain, while ";b" and "a ;b" are quoted. The loop stops at the first hit.
    for (qsizetype i = 0; i < value.size() && !quote; ++i)
        quote = value.at(i) == QLatin1Char(';') && (i == 0 || IsBlank(value.at(i - 1)));
    if (!quote)
        return value;
    QString q = value;
    // Quotes inside a quoted value are doubled: "ab with a leading quote is written as """ab".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The section a "[name]" line opens ("" for none), and the key of a
// "key=value" line ("" for none), lower case.
QString SectionOf(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    // "[ Database ]" gives "database". A header without "]" gives "", so the keys below it belong
    // to no known section.
    return close < 0 ? QString() : t.mid(1, close - 1).trimmed().toLower();
}

QString KeyOf(const QString &line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) ||
        t.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // "Server = db1" gives "server". A line with no "=" or with nothing before it has no key and
    // is later copied as it stands.
    return eq <= 0 ? QString() : t.left(eq).trimmed().toLower();
}
}  // namespace

QString UpdatedDeploymentText(const QString &text, const QMap<QString, QString> &set,
                              const QStringList &remove)
{
    // A single CRLF anywhere makes the whole result CRLF, since the lines are joined with one
    // ending.
    const QString eol = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives "a", "b" and an empty piece after the last newline. That piece, or
    // the only one of an empty text, is no line and is dropped.
    const bool endedWithEol = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    if (endedWithEol)
        lines.removeLast();
    // Without this a CRLF text would get a second carriage return on joining.
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);

    QStringList out;
    // Holds the keys not yet written, while set stays whole, so that a repeated key can be told
    // from one that was never asked for.
    QMap<QString, QString> pending = set;
    QString section;
    qsizetype lastKeyInDatabase = -1;  // index in out
    qsizetype databaseHeader = -1;
    for (const QString &line : lines) {
        const QString opened = SectionOf(line);
        // Tests the bracket and not the name found, so that a malformed header also ends the
        // section before it.
        if (line.trimmed().startsWith(QLatin1Char('['))) {
            section = opened;
            out << line;
            if (section == QLatin1String("database")) {
                databaseHeader = out.size() - 1;
                // The header stands in for the last key, so that new keys go right below it when
                // the section has none. Of several [database] sections the last one receives them.
                lastKeyInDatabase = databaseHeader;
            }
            continue;
        }
        const QString key = KeyOf(line);
        if (section == QLatin1String("database") && !key.isEmpty()) {
            if (remove.contains(key))
                continue;
            if (set.contains(key)) {
                if (!pending.contains(key))
                    continue;  // written where it stood first
                // take() removes the key from pending, which makes later lines with the same key
                // drop out above. The line is rebuilt, so "Server=x" becomes "server = y".
                out << key + QStringLiteral(" = ") + FileValue(pending.take(key));
                lastKeyInDatabase = out.size() - 1;
                continue;
            }
            // The index this line gets when it is appended below.
            lastKeyInDatabase = out.size();
        }
        out << line;
    }
    if (!pending.isEmpty()) {
        QStringList added;
        for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
            added << it.key() + QStringLiteral(" = ") + FileValue(it.value());
        if (databaseHeader < 0) {
            // Sets the new section off with a blank line, unless the text is empty or already ends
            // in one.
            if (!out.isEmpty() && !out.last().trimmed().isEmpty())
                out << QString();
            out << QStringLiteral("[database]") << added;
        } else {
            // Each insertion moves the next place down by one: with the last key at 4, two new
            // keys land at 5 and 6, in the map's key order.
            for (qsizetype i = 0; i < added.size(); ++i)
                out.insert(lastKeyInDatabase + 1 + i, added.at(i));
        }
    }
    // join puts no ending after the last line, so one is added, even if the text had none before.
    // An empty result stays empty.
    return out.join(eol) + (out.isEmpty() ? QString() : eol);
}

bool WriteServerSettings(const QString &path, const ServerValues &before, const ServerValues &after,
                         const QMap<QString, QString> &locked, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QByteArray data;
    QString readError;
    bool missing = false;
    // A missing file is no failure; the text is then empty and the section is built from nothing.
    if (!ReadRegularFile(path, MaxDeploymentFileBytes, data, &readError, &missing) && !missing)
        return fail(QStringLiteral("配置文件 %1 未读取：%2。").arg(path, readError));
    if (data.size() > MaxDeploymentFileBytes)
        return fail(
            QStringLiteral("配置文件 %1 超过 %2 KB，未读取。").arg(path).arg(MaxDeploymentFileBytes / 1024));
    const QString text = QString::fromUtf8(data);
    const DeploymentFile parsed = ParseDeploymentText(text, path);
    // The value as the start-up takes it, to tell a line that says what is
    // in force from one that was refused or is overridden.
    const auto taken = [&path](const QString &key, const QString &value) {
        if (key == QLatin1String("tls"))
            return TlsChoice(value);
        // A relative path in the file equals its absolute form here, so that such a line stays as
        // written while the value is unchanged.
        if (key == QLatin1String("tls_ca"))
            return AbsoluteTlsCa(value, path);
        if (key == QLatin1String("backend"))
            return value.trimmed().toLower();
        return value.trimmed();
    };
    QMap<QString, QString> set;
    QStringList remove;
    for (const QString &key : ServerKeys()) {
        const QString name = QStringLiteral("database/") + key;
        // The form shows the variable's value for such a key; writing it would replace the user's
        // own line with it.
        if (locked.contains(name))
            continue;
        const QString value = ServerValue(after, key);
        const bool changed = value != ServerValue(before, key);
        if (key == QLatin1String("pwd")) {
            // The password goes into the protected store; a pwd in the file
            // would win over it.
            if (changed)
                remove << key;
            continue;
        }
        // A value left as it was stays where it came from (the computer's
        // file, say), and a line of the user's own file as it was written;
        // a line that says otherwise (a value the start-up refused) is put
        // right.
        const bool fileDiffers =
            parsed.values.contains(name) && taken(key, parsed.values.value(name)) != taken(key, value);
        if (changed || fileDiffers)
            set.insert(key, value);
    }
    // Nothing to change counts as success, and neither the file nor its folder is created.
    if (set.isEmpty() && remove.isEmpty())
        return true;
    const QFileInfo fi(path);
    if (!fi.absoluteDir().exists() && !MakePrivateFolder(fi.absolutePath()))
        return fail(QStringLiteral("无法建立文件夹 %1。").arg(fi.absolutePath()));
    if (!WritePrivateFile(path, UpdatedDeploymentText(text, set, remove).toUtf8()))
        return fail(QStringLiteral("无法写入配置文件 %1。").arg(path));
    return true;
}

void ApplyServerValues(AppState &app, const ServerValues &v)
{
    const auto take = [&app](const char *key, QString &field, const QString &value) {
        // A variable outranks the window, so its value stays in the state whatever v holds.
        if (!app.ConfigVariables.contains(QStringLiteral("database/") + QLatin1String(key)))
            field = value;
    };
    take("backend", app.Db.backend, v.backend.trimmed().toLower());
    take("server", app.ServerAddress, v.server.trimmed());
    take("database", app.DatabaseName, v.database);
    take("uid", app.DbUserId, v.uid);
    take("pwd", app.DbPassword, v.password);
    take("tls", app.Db.tls, TlsChoice(v.tls));
    take("tls_ca", app.Db.tlsCa, AbsoluteTlsCa(v.tlsCa, app.UserConfigFile));
    // Judged by the state and not by v, because a tls or authority path set by a variable was kept
    // above and may itself be the one to refuse.
    const bool server = app.Db.backend != QLatin1String("sqlite");
    app.DbConfigRefused = server && (!IsTlsChoice(app.Db.tls) || !TlsCaUnreadable(app.Db.tlsCa).isEmpty());
}

QString ServerPasswordKey(const ServerValues &v)
{
    // For example "postgresql|app@db1:5432|ledger". Saving and recalling both build the name here,
    // so a changed format would leave stored passwords unfound. User and database go in exactly as
    // given, so case and blanks count.
    return v.backend.trimmed().toLower() + QLatin1Char('|') + v.uid + QLatin1Char('@') + v.server.trimmed() +
           QLatin1Char('|') + v.database;
}

// The initialisers save the old values and the flag before the body overwrites them. Unlike
// ApplyServerValues this ignores the variables and sets every value.
ScopedServerValues::ScopedServerValues(AppState &app, const ServerValues &v)
    : app_(app), before_(CurrentServerValues(app)), refusedBefore_(app.DbConfigRefused)
{
    app_.Db.backend = v.backend.trimmed().toLower();
    app_.ServerAddress = v.server.trimmed();
    app_.DatabaseName = v.database;
    app_.DbUserId = v.uid;
    app_.DbPassword = v.password;
    app_.Db.tls = TlsChoice(v.tls);
    app_.Db.tlsCa = AbsoluteTlsCa(v.tlsCa, app.UserConfigFile);
    // The values were checked before they were put in.
    app_.DbConfigRefused = false;
}

// Runs however the scope is left, and puts the saved values back unnormalised, exactly as they
// were. A connection opened meanwhile is not touched; resetting it is up to the caller.
ScopedServerValues::~ScopedServerValues()
{
    app_.Db.backend = before_.backend;
    app_.ServerAddress = before_.server;
    app_.DatabaseName = before_.database;
    app_.DbUserId = before_.uid;
    app_.DbPassword = before_.password;
    app_.Db.tls = before_.tls;
    app_.Db.tlsCa = before_.tlsCa;
    app_.DbConfigRefused = refusedBefore_;
}
