// The quick entry's automatic sign, hyphen collapse, quantity scan and checks
// on arbitrary text.
#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "core/TextUtil.h"
#include "mainwin/QuickEntry.h"

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

// The value of a number text read the plain way: sign, digits and the first
// point with its digits; a second point ends it.
double PlainValue(const QString &numberText)
{
    std::string s;
    bool point = false;
    for (qsizetype i = 0; i < numberText.size(); ++i) {
        const QChar c = numberText.at(i);
        if (i == 0 && IsSign(c))
            s += char(c.unicode());
        else if (IsDigit(c))
            s += char(c.unicode());
        else if (c == QLatin1Char('.') && !point)
            point = true, s += '.';
        else
            break;
    }
    return s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr);
}

void CheckRemark(const QString &r)
{
    for (const QChar ch : r) {
        FUZZ_CHECK(ch != QLatin1Char('|') && ch != QLatin1Char('\'') && ch != QLatin1Char(','));
        FUZZ_CHECK(ch != QChar(10) && ch != QChar(13));
        FUZZ_CHECK(ch != QChar(0x2502) && ch != QChar(0x2500));
    }
    FUZZ_CHECK(!r.contains(QLatin1String(" -")) && !r.contains(QLatin1String("- ")));
}

void CheckScan(const QString &text)
{
    const QuickEntry::Scan s = QuickEntry::ScanQuantity(text);
    // The number text is the start of the typed text: an optional sign first,
    // then only digits and points.
    FUZZ_CHECK(text.startsWith(s.numberText));
    for (qsizetype i = 0; i < s.numberText.size(); ++i) {
        const QChar c = s.numberText.at(i);
        FUZZ_CHECK(IsDigit(c) || c == QLatin1Char('.') || (i == 0 && IsSign(c)));
    }
    // The remark is what follows the number, cleaned.
    if (s.numberText.size() == text.size())
        FUZZ_CHECK(s.remark.isEmpty());
    CheckRemark(s.remark);
    FUZZ_CHECK(s.remark.size() <= text.size() - s.numberText.size());

    FUZZ_CHECK(std::isfinite(s.amount));
    const double plain = PlainValue(s.numberText);
    if (std::isfinite(plain))
        FUZZ_CHECK(s.amount == plain);
    if (s.numberText.startsWith(QLatin1Char('-')))
        FUZZ_CHECK(s.amount <= 0);
    else
        FUZZ_CHECK(s.amount >= 0);

    // The number text alone scans to the same amount with no remark, and the
    // shown amount scans back to (nearly) the amount.
    const QuickEntry::Scan again = QuickEntry::ScanQuantity(s.numberText);
    FUZZ_CHECK(again.amount == s.amount && again.remark.isEmpty());
    if (std::fabs(s.amount) < 1e15) {
        const QuickEntry::Scan shown = QuickEntry::ScanQuantity(NumStr(s.amount));
        FUZZ_CHECK(shown.remark.isEmpty());
        FUZZ_CHECK(std::fabs(shown.amount - s.amount) <= 5e-9 + std::fabs(s.amount) * 1e-14);
    }
    // A remark that survives a second scan behind a number is the same remark.
    if (!s.remark.isEmpty()) {
        const QuickEntry::Scan behind = QuickEntry::ScanQuantity(QStringLiteral("+1 ") + s.remark);
        FUZZ_CHECK(behind.amount == 1);
        CheckRemark(behind.remark);
        if (!s.remark.endsWith(QLatin1Char(' ')) && !s.remark.startsWith(QLatin1Char(' ')))
            FUZZ_CHECK(behind.remark == s.remark);
    }
}

void CheckSign(const QString &text)
{
    const QString a = QuickEntry::AutoSign(text);
    FUZZ_CHECK(QuickEntry::AutoSign(a) == a);
    if (a != text) {
        // Leading blanks go, and the text starts with "+" and a digit.
        FUZZ_CHECK(a.startsWith(QLatin1Char('+')) && a.size() >= 2 && IsDigit(a.at(1)));
        FUZZ_CHECK(text.trimmed().isEmpty() == false);
    }
}

void CheckCollapse(const QString &text)
{
    const QString c = QuickEntry::CollapseHyphens(text);
    FUZZ_CHECK(!c.contains(QLatin1String(" -")) && !c.contains(QLatin1String("- ")));
    FUZZ_CHECK(QuickEntry::CollapseHyphens(c) == c);
    // Only blanks go.
    QString a = text, b = c;
    a.remove(QLatin1Char(' '));
    b.remove(QLatin1Char(' '));
    FUZZ_CHECK(a == b);
}

void CheckSave(const QString &itemTyped, const QString &qtyTyped, int flags)
{
    QString perms = QStringLiteral("1111111111111111");
    perms[1] = (flags & 1) ? QLatin1Char('1') : QLatin1Char('0');
    perms[2] = (flags & 2) ? QLatin1Char('1') : QLatin1Char('0');
    const QString item = CleanTxt(itemTyped);
    const QString qty = CleanTxt(QuickEntry::AutoSign(qtyTyped));
    const QString word = QStringLiteral("物品");
    const QuickEntry::Checked c = QuickEntry::Check(item, qty, perms, word);
    using F = QuickEntry::Failure;
    if (c.failure == F::NoRight) {
        FUZZ_CHECK((flags & 3) == 0);
        return;
    }
    FUZZ_CHECK((flags & 3) != 0);
    if (c.failure == F::NoItem) {
        FUZZ_CHECK(item.isEmpty());
        return;
    }
    FUZZ_CHECK(!item.isEmpty());
    FUZZ_CHECK(c.item == QuickEntry::CollapseHyphens(item));
    if (c.failure == F::AllItems) {
        FUZZ_CHECK(c.item.contains(QStringLiteral("全部物品")));
        return;
    }
    FUZZ_CHECK(!c.item.contains(QStringLiteral("全部物品")));
    if (c.failure == F::TooShort || c.failure == F::NotNumber) {
        // Refused for its form, or for more digits than any number holds.
        FUZZ_CHECK(qty.size() < 2 || !IsSign(qty.at(0)) || !IsDigit(qty.at(1)) ||
                   (c.failure == F::NotNumber && !QuickEntry::ScanQuantity(qty).representable));
        return;
    }
    FUZZ_CHECK(c.scan.representable);
    // What gets stored: an item and remark clean of every forbidden character,
    // an amount in the direction the operator may record.
    FUZZ_CHECK(IsSign(qty.at(0)) && IsDigit(qty.at(1)));
    CheckRemark(c.scan.remark);
    for (const QChar ch : c.item)
        FUZZ_CHECK(ch != QLatin1Char('\'') && ch != QLatin1Char(',') && ch != QChar(10) && ch != QChar(13) &&
                   ch != QChar(0x2502) && ch != QChar(0x2500));
    FUZZ_CHECK(std::isfinite(c.scan.amount));
    if (c.failure == F::None)
        FUZZ_CHECK(c.scan.amount >= 0 ? (flags & 1) : (flags & 2));
    else
        FUZZ_CHECK(c.failure == (c.scan.amount >= 0 ? F::OnlyDecreases : F::OnlyIncreases));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int mode = in.byte();
    switch (mode % 4) {
        case 0:
            CheckScan(in.text());
            break;
        case 1:
            CheckSign(in.text());
            break;
        case 2:
            CheckCollapse(in.text());
            break;
        case 3: {
            const QString item = in.part();
            CheckSave(item, in.text(), mode / 4);
            break;
        }
    }
    return 0;
}
