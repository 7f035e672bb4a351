#include "mainwin/ScreenTexts.h"

#include "core/AppState.h"
#include "core/TextUtil.h"

namespace ScreenTexts {

// The halving relies on fits being monotonic: once a size fits, every smaller one must too. For 20
// down to 10, hi starts at 5; if 16 is the largest that fits, the calls test 20, 16 and 18, and 16
// is returned.
int FitPixelSize(int largest, int smallest, const std::function<bool(int)> &fits)
{
    // Sizes largest, largest - 2, ... smallest; find the first that fits.
    int lo = 0, hi = (largest - smallest) / 2;
    if (fits(largest))
        return largest;
    // Invariant: the size at lo does not fit; the one at hi fits or is the last.
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (fits(largest - 2 * mid))
            hi = mid;
        else
            lo = mid;
    }
    // The last size is never tested, so a caller can't take the result as proof that the text
    // fits.
    return largest - 2 * hi;
}

namespace {
const QChar CR(13);
}

QString Caption()
{
    return App().ProductTitle + QLatin1Char('(') + App().VersionText + QLatin1Char(')');
}

QString Welcome()
{
    return QStringLiteral("    您好！欢迎使用《") + App().ProductTitle + QStringLiteral("》！");
}

QStringList OtherProducts()
{
    return {QStringLiteral("晴簿进销存软件"), QStringLiteral("晴簿客户管理软件")};
}

namespace {
QString WebLine()
{
    return App().VendorWebPage.trimmed().isEmpty()
               ? QString()
               : QStringLiteral("官方网站：") + ShownLimit(App().VendorWebPage);
}
QString HotlineLine()
{
    return App().VendorHotline.trimmed().isEmpty() ? QString()
                                                   : QStringLiteral("服务热线：") + App().VendorHotline;
}
// Drops blank lines but leaves the spaces of the others untouched.
QStringList NonEmpty(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (!l.trimmed().isEmpty())
            out << l;
    return out;
}
}  // namespace

QString VendorHint()
{
    QStringList products = NonEmpty(App().ProductLines);
    if (products.isEmpty()) {
        const QStringList names = OtherProducts();
        // Only the first two names are used; a third in OtherProducts() would not appear here.
        products << QStringLiteral("推荐使用：") + names.value(0) +
                        QStringLiteral("——进货、销售、库存一目了然；")
                 << QStringLiteral("　　　　　") + names.value(1) +
                        QStringLiteral("——客户往来、应收款随时掌握。");
    }
    QStringList lines;
    for (const QString &l : products)
        lines << QStringLiteral("    ") + l;
    QStringList parts;
    for (const QString &l : {WebLine(), HotlineLine()})
        if (!l.isEmpty())
            parts << QStringLiteral("    ") + l;
    parts << lines.join(CR);
    // Product lines are one block with single breaks inside, while blocks are parted by an empty
    // line.
    return parts.join(QString(CR) + CR);
}

QString AboutText()
{
    // Blank lines go before the cut to four, so they use up no place.
    QStringList contact = NonEmpty(App().AboutLines).mid(0, 4);
    if (contact.isEmpty())
        contact = NonEmpty({WebLine(), HotlineLine()});
    QString text = App().ProductTitle + QLatin1Char(' ') + App().VersionText;
    for (const QString &l : contact)
        text += QString(2, CR) + l;
    return text;
}

QString LoginHint()
{
    return QStringLiteral("    请选择操作员，输入密码，然后【登入】远程账本。") + CR + CR +
           QStringLiteral("     如果您没有设置过密码，则密码为空（即不需要输入密码）。");
}

QString EntryHint(const QString &i, const QString &q)
{
    return QStringLiteral("    请输入或选择") + i + QStringLiteral("，然后输入") + q +
           QStringLiteral("变动情况。") + CR + CR + QStringLiteral("     如：") + q +
           QStringLiteral("增加10，输入“+10”，") + q + QStringLiteral("减少5，输入“-5”。") + CR + CR +
           QStringLiteral("     数字后面加空格再加文字，如“-5 计划外”，即表示备注说明。");
}

QStringList Status::parts() const
{
    QStringList out;
    for (const QString &p : {who, ledger, where, saved})
        if (!p.isEmpty())
            out << p;
    return out;
}

Status StatusOf(int mode, const AppState &a, LinkCrypt link, const QDateTime &lastSave, const QDate &today)
{
    Status s;
    if (mode == 2)
        s.who = QStringLiteral("操作员：") + a.OperatorName;
    if (mode >= 1)
        s.ledger = QStringLiteral("账本：") + a.LedgerName;
    const QString backend = a.Db.backend;
    if (backend == QLatin1String("sqlite")) {
        s.where = QStringLiteral("数据：本机文件 ") + a.Db.sqliteFile;
    } else if (backend == QLatin1String("postgresql") || backend == QLatin1String("odbc")) {
        s.where =
            QStringLiteral("数据：服务器 ") + a.ServerAddress + QStringLiteral(" 数据库 ") + a.DatabaseName;
        switch (link) {
            case LinkCrypt::Encrypted:
                s.where += QStringLiteral("（加密连接）");
                break;
            case LinkCrypt::Plain:
                s.where += QStringLiteral("（未加密）");
                break;
            default:
                s.where += QStringLiteral("（是否加密由服务器决定）");
                break;
        }
    } else {
        s.where = QStringLiteral("数据：无法识别的数据库类型 ") + backend;
    }
    if (mode == 2) {
        if (!lastSave.isValid())
            s.saved = QStringLiteral("上次保存：本次尚未保存");
        else if (lastSave.date() == today)
            s.saved = QStringLiteral("上次保存：") + lastSave.toString(QStringLiteral("HH:mm:ss"));
        else
            s.saved = QStringLiteral("上次保存：") + lastSave.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return s;
}

}  // namespace ScreenTexts
