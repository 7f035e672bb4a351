#include <QRegularExpression>
#include <QStringList>
#include <initializer_list>

#include "core/ConnectionCheck.h"

// The drivers' words are read as they come: libpq's (English, or from its
// zh_CN catalogue when the locale asks for it), the server's FATAL lines,
// the C library's socket errors, OpenSSL's, FreeTDS's and Microsoft's ODBC
// driver's. The first rule that matches decides, the more particular first:
// a refused certificate also says "could not connect", a missing database
// also names its server.

namespace {

bool HasAny(const QString &text, std::initializer_list<const char16_t *> parts)
{
    for (const char16_t *p : parts)
        if (text.contains(QStringView(p), Qt::CaseInsensitive))
            return true;
    return false;
}

bool MatchesAny(const QString &text, std::initializer_list<const char16_t *> patterns)
{
    for (const char16_t *p : patterns) {
        const QRegularExpression re(QString::fromUtf16(p), QRegularExpression::CaseInsensitiveOption);
        if (re.match(text).hasMatch())
            return true;
    }
    return false;
}

DbReason ReasonOfText(const QString &t)
{
    // OpenSSL under libpq ("SSL error: certificate verify failed") and under
    // Microsoft's driver ("SSL Provider: [...certificate verify failed:self-signed
    // certificate]"); Schannel's wording on Windows.
    if (HasAny(t, {u"certificate verify failed", u"issued by an authority that is not trusted",
                   u"self-signed certificate", u"self signed certificate",
                   u"unable to get local issuer certificate"}))
        return DbReason::Untrusted;
    if (MatchesAny(t, {u"server certificate for \".*\" .*does not match host name",
                       u"\".*\"的服务器证书与主机名不匹配"}) ||
        HasAny(t, {u"target principal name is incorrect", u"Certificate hostname does not match",
                   u"could not get server's host name from server certificate"}))
        return DbReason::HostMismatch;
    // libpq with "require"; a channel binding that needs TLS where there is
    // none; SQL Server without a certificate.
    if (HasAny(t, {u"server does not support SSL, but SSL was required",
                   u"服务器不支持 SSL, 但是要求使用 SSL", u"channel binding required, but SSL not in use",
                   u"需要通道绑定，但未使用SSL", u"does not support encryption", u"Encryption required but"}))
        return DbReason::NoTls;
    // Under channel_binding=require: SCRAM without its PLUS variant (PgBouncer),
    // MD5 or a clear-text password asked for, or no password asked at all.
    if (HasAny(t, {u"server did not offer an authentication method that supports channel binding",
                   u"channel binding required but not supported by server's authentication request",
                   u"channel binding required, but server authenticated client without channel binding"}))
        return DbReason::NoChannelBinding;
    if (MatchesAny(t, {u"password authentication failed for user", u"用户 \".*\" Password 认证失败",
                       u"role \".*\" does not exist", u"角色 \".*\" 不存在", u"Login failed for user"}) ||
        HasAny(t, {u"no password supplied"}))
        return DbReason::WrongPassword;
    if (MatchesAny(t, {u"database \".*\" does not exist", u"数据库 \".*\" 不存在"}) ||
        HasAny(t, {u"Cannot open database"}))
        return DbReason::NoDatabase;
    // connect_timeout, the gateway's own deadline, ODBC's HYT00 texts.
    if (HasAny(t,
               {u"timeout expired", u"超时满", u"no answer from the server in time", u"Connection timed out",
                u"连接超时", u"connection timed out", u"canceling statement due to statement timeout"}))
        return DbReason::Timeout;
    if (HasAny(t,
               {u"Connection refused", u"拒绝连接", u"No route to host", u"没有到主机的路由",
                u"Network is unreachable", u"网络不可达", u"could not translate host name", u"无法解释主机名",
                u"could not connect", u"Adaptive Server is unavailable or does not exist",
                u"Server is not found or not accessible", u"Unable to connect to data source"}))
        return DbReason::Unreachable;
    return DbReason::Other;
}

}  // namespace

DbReason ReasonOf(DbOutcome outcome, const QString &driverText)
{
    switch (outcome) {
        case DbOutcome::Ok:
            return DbReason::None;
        case DbOutcome::Corrupt:
            // The damaged file has a message of its own.
            return DbReason::Other;
        default:
            break;
    }
    const DbReason byText = ReasonOfText(driverText);
    // An answer that never came, without words for why, ran out of time.
    if (byText == DbReason::Other && outcome == DbOutcome::Lost && driverText.trimmed().isEmpty())
        return DbReason::Timeout;
    return byText;
}

QString ReasonText(DbReason reason)
{
    switch (reason) {
        case DbReason::None:
            return {};
        case DbReason::Untrusted:
            return QStringLiteral("服务器的证书不受信任");
        case DbReason::HostMismatch:
            return QStringLiteral("服务器证书上的主机名与所连接的服务器不符");
        case DbReason::NoTls:
            return QStringLiteral("服务器不提供加密连接");
        case DbReason::NoChannelBinding:
            return QStringLiteral("服务器不支持通道绑定（请改用 tls = verify-full）");
        case DbReason::WrongPassword:
            return QStringLiteral("用户名或密码错误");
        case DbReason::Unreachable:
            return QStringLiteral("无法连接到服务器");
        case DbReason::Timeout:
            return QStringLiteral("服务器在限定时间内没有应答");
        case DbReason::NoDatabase:
            return QStringLiteral("数据库不存在");
        case DbReason::Other:
            break;
    }
    return QStringLiteral("连接或语句失败（详见驱动程序的说明）");
}
