/*
 * Converts stored colour codes to QColor and back; a negative code selects a palette role through
 * its low byte, any other code carries the colour bytes itself.
 */
#include "platform/Colours.h"

#include "core/Announcement.h"

namespace {
// Windows system colour indices that other clients store.
QPalette::ColorRole SystemColorRole(int index)
{
    switch (index) {
        case 18:
            return QPalette::ButtonText;
        case 8:
        default:
            return QPalette::WindowText;
    }
}
}  // namespace

QColor ColorFromCode(qint32 code, const QPalette &palette)
{
    if (code < 0)
        return palette.color(QPalette::Active, SystemColorRole(code & 0xFF));
    return QColor(code & 0xFF, (code >> 8) & 0xFF, (code >> 16) & 0xFF);
}

qint32 CodeFromColor(const QColor &color, const QPalette &palette)
{
    const QRgb rgb = color.rgb();
    // Window text is tested first, so it wins when both roles share a colour; alpha is ignored.
    if (rgb == palette.color(QPalette::Active, QPalette::WindowText).rgb())
        return kColorWindowText;
    if (rgb == palette.color(QPalette::Active, QPalette::ButtonText).rgb())
        return kColorButtonText;
    return qint32(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}
