#pragma once

#include <QColor>
#include <QPalette>

// Stored colour codes on this desktop: blue, green and red bytes with red
// lowest; the system colours of button text (18) and window text (8, and any
// other index) come from the palette, both ways.
QColor ColorFromCode(qint32 code, const QPalette &palette);
qint32 CodeFromColor(const QColor &color, const QPalette &palette);
inline const QColor kDefaultHintColor{0x80, 0x80, 0xFF};

class QPushButton;
class QWidget;

// Contrast as WCAG 2.1 measures it: relative luminance of a colour, and the
// ratio of two (1 to 21; 4.5 is enough for text).
double RelativeLuminance(const QColor &color);
double ContrastRatio(const QColor &a, const QColor &b);
inline constexpr double kTextContrast = 4.5;
// color made lighter or darker, hue kept, until it has ratio against
// background; color itself when it already has.
QColor Readable(const QColor &color, const QColor &background, double ratio = kTextContrast);

// w draws its text in the colour wanted(palette) gives, made readable on the
// window colour of its palette, again whenever the palette changes (a
// desktop switched to a dark style).
void KeepReadableText(QWidget *w, QColor (*wanted)(const QPalette &));
// The palette with every text role readable on its ground (text on base,
// window text on window, button text on button, tooltips, links on base and
// window) and the selection's ground dark or light enough for its text.
QPalette ReadablePalette(const QPalette &palette);
// Keeps the application's palette readable so, also after the desktop
// changes its style.
void KeepPaletteReadable();
// A button of a colour of its own: its background, with black text (grey
// when disabled), whatever the palette's text colour.
void SetButtonColour(QPushButton *b, const QColor &background);
