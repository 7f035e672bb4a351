#pragma once

#include "core/Announcement.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>

// ---- ledger id (the contact a ledger is registered with) ----------------------

// Kinds of contact, in the order of the contact-kind list.
enum ContactKind { ContactMobile = 0, ContactQQ = 1, ContactEmail = 2 };
QStringList ContactKindNames();

struct ContactResult {
    QString text;     // what the contact box shows afterwards
    QString message;  // "" when the contact is accepted
};
// Cleans and checks a typed contact of the given kind.
ContactResult NormaliseContact(const QString &typed, int kind);

// Index of `contact` in the ledger-id list, comparing without regard to letter
// case; the last entry (the add entry) is never matched. -1 when absent.
int FindLedgerIndex(const QStringList &ids, const QString &contact);

// The name proposed for a new ledger.
QString ProposedLedgerName(const QString &currentName);

// ---- ledger types ---------------------------------------------------------------

struct LedgerType {
    QString caption;
    QString item;  // "" for the custom type: taken from the keyword boxes
    QString qty;
};
const QVector<LedgerType> &LedgerTypeTable();
inline constexpr int kCustomLedgerType = 4;

// ---- permission flags -----------------------------------------------------------

// Ticked state of the permission boxes by position 1..16 (index 0 unused).
using PermissionBoxes = std::array<bool, 17>;
// What clearing a box implies, applied until nothing changes.
void ApplyPermissionRules(PermissionBoxes &boxes);
// The 16 characters written for the boxes; position 15 has no box and is
// written as `keep15`.
QString BuildPermissionString(const PermissionBoxes &boxes, bool keep15);
// The check box of a position (Chk(k-1)); position 15 has none (-1).
int PermissionBoxIndex(int position);

// ---- announcement -----------------------------------------------------------------

// The stored value: colour code, "│", the text with CR LF line ends.
QString BuildAnnouncementValue(qint32 code, const QString &text);
// Text for a text box: every CR LF or lone CR becomes LF.
QString AnnouncementEditorText(const QString &text);

// Rows the text takes on the main window: each line counts one row, and one
// more for every whole inner width beyond the first it is wide. Line breaks
// may be CR LF or LF alone. `advance` is a line's width in pixels in the text
// box's font (the window side measures it).
int CountAnnouncementLines(const QString &text, const std::function<double(const QString &)> &advance,
                           double innerWidthPx);
// The text box's inner width, 5650 twips, in pixels at `dpi`.
double AnnouncementInnerWidthPx(double dpi);
