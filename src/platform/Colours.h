#pragma once

#include <QColor>
#include <QPalette>

// Stored colour codes on this desktop: blue, green and red bytes with red
// lowest; the system colours of button text (18) and window text (8, and any
// other index) come from the palette, both ways.
QColor ColorFromCode(qint32 code, const QPalette &palette);
qint32 CodeFromColor(const QColor &color, const QPalette &palette);
inline const QColor kDefaultHintColor{0x80, 0x80, 0xFF};
