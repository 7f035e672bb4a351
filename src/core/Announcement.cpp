/*
 * Splits a stored announcement at its first bar into a colour number and the text after it.
 */
#include "core/Announcement.h"

namespace {
qint32 LeadingNumber(const QString &s)
{
    const QString t = s.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('-') || t.at(i) == QLatin1Char('+'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    // Unsigned, so that a long number wraps instead of overflowing: "2147483666" comes out as
    // -2147483630, the value of kColorButtonText.
    quint32 v = 0;
    for (; i < t.size() && t.at(i) >= QLatin1Char('0') && t.at(i) <= QLatin1Char('9'); ++i)
        v = v * 10u + quint32(t.at(i).unicode() - '0');
    return qint32(negative ? 0u - v : v);
}
}  // namespace

AnnouncementParts ParseAnnouncement(const QString &value)
{
    AnnouncementParts p;
    const qsizetype bar = value.indexOf(QChar(0x2502));
    if (bar <= 0) {
        p.text = value;
        return p;
    }
    p.hasColor = true;
    p.code = LeadingNumber(value.left(bar));
    p.text = value.mid(bar + 1);
    return p;
}
