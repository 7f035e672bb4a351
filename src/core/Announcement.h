#pragma once

#include <QString>

// The stored announcement: "" or a colour code, "│", the text (CR LF line
// ends). Colour codes are 0x00BBGGRR, or a system colour (high bit set, its
// index in the low byte) as other clients store them.
inline constexpr qint32 kColorButtonText = -2147483630;  // system colour 18
inline constexpr qint32 kColorWindowText = -2147483640;  // system colour 8
inline constexpr qint32 kColorDefaultHint = 16744576;    // #8080FF

struct AnnouncementParts {
    bool hasColor = false;  // false: the whole value is text, the colour stays
    qint32 code = 0;
    QString text;  // as stored (CR LF line ends)
};
// The first "│" splits colour and text; missing or first, the whole value is
// text. The colour is read as a leading whole number ("12ab" is 12, letters 0),
// wrapped into 32 bits as it is stored.
AnnouncementParts ParseAnnouncement(const QString &value);
