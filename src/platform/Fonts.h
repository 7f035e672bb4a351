#pragma once

#include <QFont>

// The fixed font of the text grids: every printable ASCII character exactly
// half as wide as a Chinese character and as │ ─ ┼ ┴.
QFont GridFont();
// A large Kai font for title labels.
QFont KaiFont(int pixelSize);
// The regular font of the windows.
QFont WindowFont();
