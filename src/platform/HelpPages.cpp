/*
 * Serves help pages by bare name, such as "index", out of the compiled-in resources. Body reads
 * the file for Exists, Links and Html, so an empty page file counts as missing in all three.
 * Address and PageOf translate between a name and its URL. Html puts the page into its frame with
 * sentences built from the AppState passed in; no page text is kept between calls.
 */
#include "platform/HelpPages.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "core/AppState.h"

// The pages live in a static library's resources: register them before first
// use (outside any namespace, as the resource's own function is).
static void InitHelpResource()
{
    // The initialiser of a local static runs once, so each reader may call this without
    // registering the resource again.
    static const bool done = [] {
        Q_INIT_RESOURCE(help);
        return true;
    }();
    (void)done;
}

namespace HelpPages {

namespace {

const QString kFolder = QStringLiteral(":/help/");
const QString kSuffix = QStringLiteral(".html");

QString Escaped(const QString &configured)
{
    return configured.trimmed().toHtmlEscaped();
}

QString Body(const QString &page)
{
    InitHelpResource();
    // A slash would lead into another folder of the resources, so such a name is treated like a
    // page that cannot be opened.
    if (page.isEmpty() || page.contains(QLatin1Char('/')))
        return {};
    QFile f(kFolder + page + kSuffix);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// A server or database the configuration leaves empty.
QString OrUnset(const QString &value)
{
    return value.trimmed().isEmpty() ? QStringLiteral("（未设置）")
                                     : QStringLiteral("<b>") + Escaped(value) + QStringLiteral("</b>");
}

}  // namespace

QString Contents()
{
    return QStringLiteral("index");
}

QStringList All()
{
    InitHelpResource();
    QStringList pages;
    // The other functions take names without the suffix: "index.html" loses its last five
    // characters and becomes "index".
    for (const QString &file : QDir(kFolder).entryList({QStringLiteral("*") + kSuffix}, QDir::Files))
        pages << file.chopped(kSuffix.size());
    pages.sort();
    return pages;
}

bool Exists(const QString &page)
{
    return !Body(page).isEmpty();
}

QUrl Address(const QString &page)
{
    return QUrl(QStringLiteral("qrc:/help/") + page + kSuffix);
}

QString PageOf(const QUrl &address)
{
    // path() leaves out any fragment, so "index.html#top" still names "index".
    QString path = address.path();
    if (address.scheme() == QLatin1String("qrc")) {
        if (!path.startsWith(QStringLiteral("/help/")))
            return {};
        // Drops the six characters of "/help/". A relative link has no scheme and arrives without
        // them, so both forms reach the check below as "index.html".
        path = path.mid(6);
    } else if (!address.scheme().isEmpty()) {
        return {};
    }
    if (!path.endsWith(kSuffix) || path.contains(QLatin1Char('/')))
        return {};
    return path.chopped(kSuffix.size());
}

QStringList Links(const QString &page)
{
    // The name ends before a quote or "#": "a.html#b" gives "a", while a link within the page,
    // "#b", does not match.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)\\.html(#[^\"]*)?\""));
    QStringList out;
    for (const QRegularExpressionMatch &m : href.globalMatch(Body(page))) {
        const QString target = m.captured(1);
        if (!out.contains(target))
            out << target;
    }
    return out;
}

QString DataLocation(const AppState &a)
{
    // Compared exactly as configured, without trimming or folding case; an empty or unlisted value
    // reaches the last sentence, which quotes it.
    const QString backend = a.Db.backend;
    if (backend == QLatin1String("postgresql"))
        return QStringLiteral("账本数据保存在 PostgreSQL 数据库服务器 ") + OrUnset(a.ServerAddress) +
               QStringLiteral(" 上的数据库 ") + OrUnset(a.DatabaseName) +
               QStringLiteral(" 中，连接同一数据库的各台电脑共用这些账本。");
    if (backend == QLatin1String("odbc"))
        return QStringLiteral("账本数据保存在 SQL Server 数据库服务器 ") + OrUnset(a.ServerAddress) +
               QStringLiteral(" 上的数据库 ") + OrUnset(a.DatabaseName) +
               QStringLiteral(" 中，连接同一数据库的各台电脑共用这些账本。");
    if (backend == QLatin1String("sqlite")) {
        if (a.Db.sqliteFile.trimmed().isEmpty())
            return QStringLiteral("配置文件没有给出可用的数据库文件，账本数据无处保存，请与系统管理员联系。");
        return QStringLiteral("账本数据保存在本机的数据库文件 <b>") + Escaped(a.Db.sqliteFile) +
               QStringLiteral("</b> 中。请定期把这个文件复制到别处备份（复制前先退出本软件）。");
    }
    return QStringLiteral("配置文件中的数据库类型“") + Escaped(backend) +
           QStringLiteral("”无法识别，请与系统管理员联系。");
}

QString HotlineSentence(const AppState &a)
{
    if (a.VendorHotline.trimmed().isEmpty())
        return {};
    return QStringLiteral("使用中遇到问题，请拨打服务热线 <b>") + Escaped(a.VendorHotline) +
           QStringLiteral("</b>。");
}

QString Html(const QString &page, const AppState &a)
{
    const QString body = Body(page);
    // Must come before the frame is added: callers recognise a missing page by the empty result.
    if (body.isEmpty())
        return {};
    QString out = QStringLiteral(
                      "<html><head><style>"
                      "h3 { margin-top: 14px; }"
                      "td { padding: 2px 8px 2px 0; vertical-align: top; } .key { white-space: pre; }"
                      "</style></head><body>") +
                  body;
    out += QStringLiteral("<h3>数据保存在哪里</h3><p>") + DataLocation(a) + QStringLiteral("</p>");
    const QString hotline = HotlineSentence(a);
    if (!hotline.isEmpty())
        out += QStringLiteral("<h3>联系我们</h3><p>") + hotline + QStringLiteral("</p>");
    // The address is relative, so from qrc:/help/x.html it resolves to qrc:/help/index.html.
    if (page != Contents())
        out += QStringLiteral("<p><a href=\"index.html\">返回目录</a></p>");
    out += QStringLiteral("</body></html>");
    return out;
}

}  // namespace HelpPages
