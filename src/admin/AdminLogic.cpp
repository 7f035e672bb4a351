/*
 * Holds the rules behind the administration dialogs as functions that work on their arguments
 * alone, without windows or database. They cover contact checking, ledger lookup and naming, the
 * permission boxes and their 16-character string, and the announcement's stored form and row
 * count. Permission boxes are numbered from 1, and position 15 has no box of its own, which the
 * functions building the string and mapping positions both respect.
 */
#include "admin/AdminLogic.h"

#include <cmath>

#include "core/TextUtil.h"

QStringList ContactKindNames()
{
    return {QStringLiteral("手机"), QStringLiteral("QQ号"), QStringLiteral("邮箱")};
}

static QString ContactTooShort(int kind)
{
    const QStringList kinds = ContactKindNames();
    const QString name = kind >= 0 && kind < kinds.size() ? kinds.at(kind) : QString();
    return QStringLiteral("请完整输入您的") + name + QStringLiteral("（或其他联系方式）！");
}

// An empty message means the contact passed; otherwise text still holds the cleaned input. The
// length is tested for every kind first, and again for a mobile number because dropping non-digits
// and zeros can shorten it.
ContactResult NormaliseContact(const QString &typed, int kind)
{
    ContactResult r;
    // "#" separates id and name in the local ledger list.
    r.text = CleanTxt(typed).remove(QLatin1Char('#'));
    if (r.text.size() < 5) {
        r.message = ContactTooShort(kind);
        return r;
    }
    if (kind == ContactMobile) {
        QString digits;
        for (const QChar c : std::as_const(r.text)) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits += c;
        }
        // A trunk prefix 0 is not part of the number.
        qsizetype lead = 0;
        // Drops every leading zero, not just one: 0086 before an 11-digit number leaves 13 digits,
        // which the length test below refuses.
        while (lead < digits.size() && digits.at(lead) == QLatin1Char('0'))
            ++lead;
        r.text = digits.mid(lead);
        if (r.text.size() < 5)
            r.message = ContactTooShort(kind);
        else if (r.text.size() != 11)
            r.message = QStringLiteral("手机号码应该为11位数字！");
    } else if (kind == ContactEmail) {
        if (!r.text.contains(QLatin1Char('.')) || !r.text.contains(QLatin1Char('@')))
            r.message = QStringLiteral("您输入的  “") + r.text + QStringLiteral("”不是正确的电子邮箱格式 ！");
    }
    return r;
}

// Ignores case and returns the first match, or -1. The last element is not compared, so a list of
// one id gives -1.
int FindLedgerIndex(const QStringList &ids, const QString &contact)
{
    for (qsizetype i = 0; i + 1 < ids.size(); ++i) {
        if (ids.at(i).compare(contact, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QString ProposedLedgerName(const QString &currentName)
{
    if (currentName.isEmpty())
        return QStringLiteral("我的云账本");
    return QStringLiteral("新建") + currentName;
}

const QVector<LedgerType> &LedgerTypeTable()
{
    static const QVector<LedgerType> table = {
        {QStringLiteral("现金银行收支账(关键词：“账户”、“余额”)"), QStringLiteral("账户"),
         QStringLiteral("余额")},
        {QStringLiteral("仓库物品进出账(关键词：“物品”、“存量”)"), QStringLiteral("物品"),
         QStringLiteral("存量")},
        {QStringLiteral("客户欠款应收账(关键词：“客户”、“应收款”)"), QStringLiteral("客户"),
         QStringLiteral("应收款")},
        {QStringLiteral("数额增减流水账(关键词：“项目”、“数额”)"), QStringLiteral("项目"),
         QStringLiteral("数额")},
        {QStringLiteral("自定义账本类型(关键词：         、        )"), QString(), QString()},
    };
    return table;
}

// Boxes are only ever cleared, so the loop must end. No rule tests a box that another rule clears,
// so the second pass finds nothing to do; a rule that did depend on another would still settle.
// Example: with 5, 6 and 7 off, boxes 8 to 13 all go off.
void ApplyPermissionRules(PermissionBoxes &b)
{
    bool changed = true;
    auto clear = [&](int k) {
        if (b[k]) {
            b[k] = false;
            changed = true;
        }
    };
    while (changed) {
        changed = false;
        // Without the journal there is nothing to audit, backfill, correct or delete.
        if (!b[6]) {
            for (int k = 9; k <= 13; ++k)
                clear(k);
        }
        // Nothing to export without any report.
        if (!b[5] && !b[6] && !b[7])
            clear(8);
        // Backfills and corrections record changes, which needs one direction.
        if (!b[2] && !b[3]) {
            clear(10);
            clear(11);
        }
    }
}

// Position k lands at string index k - 1. Position 15 comes from keep15, whatever boxes[15] holds,
// so the caller must pass its present value to preserve it.
QString BuildPermissionString(const PermissionBoxes &boxes, bool keep15)
{
    QString s;
    for (int k = 1; k <= 16; ++k) {
        const bool on = k == 15 ? keep15 : boxes[k];
        s += on ? QLatin1Char('1') : QLatin1Char('0');
    }
    return s;
}

// Position 14 gives 13 and 16 gives 15; index 14 is never returned.
int PermissionBoxIndex(int position)
{
    if (position < 1 || position > 16 || position == 15)
        return -1;
    return position - 1;
}

QString AnnouncementEditorText(const QString &text)
{
    QString s = text;
    // Pairs go first; replacing lone CRs earlier would turn each CRLF into two line breaks.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString BuildAnnouncementValue(qint32 code, const QString &text)
{
    // Normalised before expanding, so a CRLF already in the text does not become CR CR LF. Code
    // 255 with two lines a and b gives "255│a", CRLF, "b".
    QString body = AnnouncementEditorText(text);
    body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QString::number(code) + QChar(0x2502) + body;
}

double AnnouncementInnerWidthPx(double dpi)
{
    // At 96 dpi this is about 376.7 px.
    return 5650.0 / 1440.0 * dpi;
}

int CountAnnouncementLines(const QString &text, const std::function<double(const QString &)> &advance,
                           double innerWidthPx)
{
    const QStringList lines = AnnouncementEditorText(text).split(QLatin1Char('\n'));
    // One row to start with and one more per line break.
    int rows = int(lines.size());
    for (const QString &line : lines) {
        if (line.isEmpty() || innerWidthPx <= 0)
            continue;
        // Only whole widths count, and the first is already covered by the line's own row: at 100
        // px, an advance of 150 adds nothing and 250 adds one row. Empty text still counts as one
        // row.
        const int q = int(std::floor(advance(line) / innerWidthPx));
        if (q > 0)
            rows += q - 1;
    }
    return rows;
}
