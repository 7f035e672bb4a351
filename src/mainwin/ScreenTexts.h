#pragma once

#include <QColor>
#include <QString>

class QPalette;

// Texts of the main window's screens and the announcement value.
namespace ScreenTexts {

// The colour of the hints (and the mark of "no announcement").
QColor HintColor();

QString Caption();
QString Welcome();
// Mode 0: the vendor's web site, hotline and other products.
QString VendorHint();
// Mode 1.
QString LoginHint();
// Mode 2 without an announcement.
QString EntryHint(const QString &itemWord, const QString &qtyWord);

// An announcement: "colour│text" or plain text.
struct Announcement {
    bool hasColour = false;
    qint64 colour = 0;  // as stored: 0x00BBGGRR, or a system-colour code
    QString text;
};
Announcement ParseAnnouncement(const QString &value);
// A stored colour on this desktop: blue, green, red bytes with red lowest; the
// system colours of button text (18) and window text (8) from the palette.
QColor ColourOfCode(qint64 code, const QPalette &palette);

}  // namespace ScreenTexts
