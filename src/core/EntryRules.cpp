/*
 * Checks what a user types for a journal entry and splits it into item, amount and remark.
 * CheckLine takes one quantity text that begins with the number and may go on into a remark, tests
 * the rights, and returns a Failure that MessageOf puts into words. CheckBoxes takes the remark
 * separately, tests no rights and carries its message in the result. Both stop at the first
 * failure and share the hyphen and "全部" rules. Nothing is stored here.
 */
#include "core/EntryRules.h"

#include "core/AppState.h"
#include "core/TextUtil.h"

namespace EntryRules {

namespace {

// ASCII digits only; QChar::isDigit would also accept the digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

// The value of the number text: its sign, digits and the first point with
// the digits after it; a second point ends it.
double valueOf(const QString &numberText, bool *representable = nullptr)
{
    // "+1.2.3" gives 1.2 and "12." gives 12. Empty text or a lone sign is 0 and still
    // representable; a run of digits too long for a double is not.
    QString v;
    bool point = false;
    for (const QChar c : numberText) {
        if (isSign(c) && v.isEmpty()) {
            v += c;
        } else if (isDigit(c)) {
            v += c;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            v += c;
        } else {
            break;
        }
    }
    if (v.endsWith(QLatin1Char('.')))
        v.chop(1);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (representable)
        *representable = ok || v.isEmpty() || v == QLatin1String("+") || v == QLatin1String("-");
    return ok ? d : 0.0;
}

bool flagIs(const QString &permissions, int k, QChar value)
{
    // k counts from 1, and a position past the end of the string matches no value.
    return permissions.size() >= k && permissions.at(k - 1) == value;
}

}  // namespace

QString AutoSign(const QString &text)
{
    if (text.trimmed().isEmpty())
        return text;
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i >= text.size())
        return text;
    const QChar c = text.at(i);
    if (c.unicode() >= '0' && c.unicode() <= '9')
        return QLatin1Char('+') + text.mid(i);
    // The 0 is needed because CheckLine wants a digit right after the sign: ".5" becomes "+0.5".
    // Leading spaces go only when a sign is added; other text comes back unchanged.
    if (c == QLatin1Char('.'))
        return QStringLiteral("+0") + text.mid(i);
    return text;
}

QString CollapseHyphens(QString s)
{
    // One pass is not enough for a run of blanks: with two before the hyphen, the first pass
    // leaves one. Each pass shortens the text, so the loop ends.
    while (s.contains(QStringLiteral(" -")))
        s.replace(QStringLiteral(" -"), QStringLiteral("-"));
    while (s.contains(QStringLiteral("- ")))
        s.replace(QStringLiteral("- "), QStringLiteral("-"));
    return s;
}

QString SignedNumStr(double v)
{
    return v < 0 ? NumStr(v) : QLatin1Char('+') + NumStr(v);
}

bool MayRecord(const QString &permissions)
{
    // Refuses only when both flags are "0"; with one of them left, CheckLine decides by the sign
    // of the amount.
    return !(flagIs(permissions, 2, QLatin1Char('0')) && flagIs(permissions, 3, QLatin1Char('0')));
}

Scan ScanQuantity(const QString &text)
{
    Scan s;
    qsizetype p = 0;
    for (; p < text.size(); ++p) {
        const QChar c = text.at(p);
        // A sign counts only as the first character, so in "+5-3" the number is "+5" and "-3"
        // begins the remark.
        if (isDigit(c) || c == QLatin1Char('.') || (p == 0 && isSign(c)))
            s.numberText += c;
        else
            break;
    }
    s.amount = valueOf(s.numberText, &s.representable);
    if (p < text.size()) {
        QString remark = CleanTxt(text.mid(p));
        remark.remove(QLatin1Char('|'));
        // Comes after the bars are removed, because taking one out can bring a blank next to a
        // hyphen: "a |-b" becomes "a -b", then "a-b".
        s.remark = CollapseHyphens(remark);
    }
    return s;
}

Checked CheckLine(const QString &item, const QString &qty, const QString &permissions,
                  const QString &itemWord)
{
    Checked c;
    if (!MayRecord(permissions)) {
        c.failure = Failure::NoRight;
        return c;
    }
    c.item = item;
    if (item.isEmpty()) {
        c.failure = Failure::NoItem;
        return c;
    }
    c.item = CollapseHyphens(item);
    // Tested on the collapsed text, the form that is handed back in c.item.
    if (c.item.contains(QStringLiteral("全部") + itemWord)) {
        c.failure = Failure::AllItems;
        return c;
    }
    if (qty.size() < 2) {
        c.failure = Failure::TooShort;
        return c;
    }
    // The sign is required: "+5" passes, "55" is refused as not a number. AutoSign adds it to text
    // that starts with a digit.
    if (!isSign(qty.at(0)) || !isDigit(qty.at(1))) {
        c.failure = Failure::NotNumber;
        return c;
    }
    c.scan = ScanQuantity(qty);
    if (!c.scan.representable) {
        c.failure = Failure::NotNumber;
        return c;
    }
    // Zero counts as an increase.
    if (c.scan.amount >= 0) {
        // A missing right sets the failure, but item and scan stay filled in.
        if (!HasRight(permissions, 2))
            c.failure = Failure::OnlyDecreases;
    } else if (!HasRight(permissions, 3)) {
        c.failure = Failure::OnlyIncreases;
    }
    return c;
}

Message MessageOf(Failure f, const QString &i, const QString &qtyCaption, const QString &q)
{
    const QString tip = QStringLiteral("提示");
    switch (f) {
        case Failure::None:
            break;
        case Failure::NoRight:
            return {QStringLiteral("对不起，您没有【记账】的权限！"), QString()};
        case Failure::NoItem:
            return {QStringLiteral("请输入或选择") + i + QStringLiteral("！"), tip};
        case Failure::AllItems:
            return {i + QStringLiteral("中不能包含“全部") + i + QStringLiteral("”这样的词！"), tip};
        case Failure::TooShort:
            return {QStringLiteral("请输入") + qtyCaption + QStringLiteral("数字！"), tip};
        case Failure::NotNumber:
            return {QStringLiteral("请在") + qtyCaption +
                        QStringLiteral("栏输入数字，备注信息请放在数字之后，并用空格隔开！"),
                    QString()};
        case Failure::OnlyDecreases:
            return {QStringLiteral("对不起，您只能记录") + q + QStringLiteral("减少的账目！"), QString()};
        case Failure::OnlyIncreases:
            return {QStringLiteral("对不起，您只能记录") + q + QStringLiteral("增加的账目！"), QString()};
    }
    // Failure::None ends here with an empty message.
    return {};
}

EntryCheck CheckBoxes(const QString &itemText, const QString &qtyText, const QString &remarkText,
                      const QString &itemWord, const QString &qtyCaption)
{
    EntryCheck r;
    // itemBox and qtyBox hold what the boxes should show afterwards, also on failure. Without an
    // item the quantity stays as typed; later exits carry the signed number.
    r.qtyBox = qtyText;
    r.itemBox = CleanTxt(itemText);
    if (r.itemBox.isEmpty()) {
        r.message = QStringLiteral("请输入或选择") + itemWord + QStringLiteral("！");
        r.title = QStringLiteral("提示");
        return r;
    }
    r.value = NumericValue(qtyText);
    r.qtyBox = SignedNumStr(r.value);
    // Zero is refused here, whereas CheckLine takes it as an increase.
    if (r.value == 0) {
        r.message = QStringLiteral("请输入") + qtyCaption + QStringLiteral("的数值！");
        return r;
    }
    r.itemBox = CollapseHyphens(r.itemBox);
    if (r.itemBox.contains(QStringLiteral("全部") + itemWord)) {
        r.message = itemWord + QStringLiteral("中不能包含“") + QStringLiteral("全部") + itemWord +
                    QStringLiteral("”这样的词！");
        r.title = QStringLiteral("提示");
        return r;
    }
    r.item = r.itemBox;
    r.remark = CollapseHyphens(CleanTxt(remarkText));
    // Set only after every check, so the early returns rely on ok being false by default.
    r.ok = true;
    return r;
}

// Day indexes count from 0, so 30 is the 31st. For February 2023, index 30 drops to 28 and then to
// 27, the 28th; in 2024 it stays at 28, the 29th. Months with 31 days pass unchanged.
int ClampedDayIndex(int year, int month, int dayIndex)
{
    if (month == 4 || month == 6 || month == 9 || month == 11) {
        if (dayIndex == 30)
            dayIndex = 29;
    } else if (month == 2) {
        if (dayIndex > 28)
            dayIndex = 28;
        if (dayIndex > 27 && year % 4 != 0)
            dayIndex = 27;
    }
    return dayIndex;
}

}  // namespace EntryRules
