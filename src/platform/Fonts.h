#pragma once

#include <QFont>
#include <QStringList>

// How well a face suits the text grid, whose columns assume every printable
// ASCII character half as wide as every other character.
enum class GridFit {
    None,  // missing, or ASCII, Chinese or │ ─ ┼ ┴ break the 1:2 widths
    Grid,  // the grid's own characters line up, Chinese quotation marks are narrow
    Full,  // every wide character is exactly twice an ASCII character
};
GridFit CheckGridFont(const QString &family, int pixelSize);
// The first face of the list that fits fully, else the first that fits the
// grid, else "".
QString ChooseGridFamily(const QStringList &families, int pixelSize);
// Monospaced CJK faces tried for the grid, best first.
QStringList GridFontCandidates();
// The grid's pixel size: even, so that half of a wide character is whole.
constexpr int kGridPixelSize = 14;

// The fixed font of the text grids, chosen once from GridFontCandidates().
QFont GridFont();
// A large Kai font for title labels.
QFont KaiFont(int pixelSize);
// The regular font of the windows.
QFont WindowFont();
