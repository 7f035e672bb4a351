#include "journal/MxEd.h"

namespace Journal {
void ShowEditor(int mode, const QString &title)
{
    (void)mode;
    (void)title;
}
}  // namespace Journal
