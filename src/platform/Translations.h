#pragma once

// Qt's own texts (the file dialog, the edit menus of text boxes, the standard
// buttons) in simplified Chinese, like the rest of the program.
void InstallQtTranslations();
