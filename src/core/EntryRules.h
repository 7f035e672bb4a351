#pragma once

#include <QString>

// The checks of an entry's item, quantity, remark and time that the quick
// entry and the entry editor share, and the forms they bring their texts to.
// Nothing here touches a widget or the server.
namespace EntryRules {

// The quantity box's automatic sign: a text starting with a digit gets "+", one
// starting with "." gets "+0"; leading blanks go in both cases. Other texts
// come back unchanged.
QString AutoSign(const QString &text);

// " -" and "- " collapse to "-" until none is left (item names and remarks).
QString CollapseHyphens(QString s);

// "+" + NumStr(v) for a value that is not negative, NumStr(v) otherwise.
QString SignedNumStr(double v);

// Whether the flags allow recording anything: increases (flag 2) or decreases (flag 3).
bool MayRecord(const QString &permissions);

// ---- the quick entry: one line holds the quantity and the remark ----

// What the quantity text holds: the number as typed (sign, digits and every
// point up to the first other character), its value and the remark.
struct Scan {
    QString numberText;
    double amount = 0;
    QString remark;
    // False when the digits stand for a number no double holds (hundreds of
    // digits): such a text is no quantity.
    bool representable = true;
};
Scan ScanQuantity(const QString &text);

enum class Failure { None, NoRight, NoItem, AllItems, TooShort, NotNumber, OnlyDecreases, OnlyIncreases };

struct Checked {
    Failure failure = Failure::None;
    QString item;  // cleaned, hyphens collapsed (once the item was looked at)
    Scan scan;
};
// Every check of a quick entry in its order. `item` and `qty` are already cleaned.
Checked CheckLine(const QString &item, const QString &qty, const QString &permissions,
                  const QString &itemWord);

struct Message {
    QString text;
    QString title;
};
// The message of a failed check; `qtyCaption` is the caption of the quantity
// box (the quantity word followed by "增减").
Message MessageOf(Failure f, const QString &itemWord, const QString &qtyCaption, const QString &qtyWord);

// ---- the entry editor: item, quantity and remark in boxes of their own ----

// The checks in the order the boxes are looked at. The box texts are those
// the boxes show when the checks stop.
struct EntryCheck {
    bool ok = false;
    QString message;  // shown when !ok
    QString title;
    QString itemBox;
    QString qtyBox;
    QString item;    // cleaned item, valid when ok
    QString remark;  // cleaned remark, valid when ok
    double value = 0;
};
EntryCheck CheckBoxes(const QString &itemText, const QString &qtyText, const QString &remarkText,
                      const QString &itemWord, const QString &qtyCaption);

// ---- time ----

// Day index (0 = "01") after a month or year change: April, June, September
// and November end on the 30th, February on the 29th in years divisible by 4
// and on the 28th otherwise.
int ClampedDayIndex(int year, int month, int dayIndex);

}  // namespace EntryRules
