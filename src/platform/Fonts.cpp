#include "platform/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

QFont GridFont()
{
    // At even pixel sizes every ASCII character of this face is exactly half
    // as wide as a Chinese character and as the box-drawing characters.
    QFont f(QStringLiteral("Noto Sans Mono CJK SC"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(14);
    f.setKerning(false);
    return f;
}

QFont KaiFont(int pixelSize)
{
    QFont f;
    f.setFamilies(QStringList() << QStringLiteral("AR PL UKai CN") << QStringLiteral("AR PL UKai TW")
                                << QStringLiteral("KaiTi") << QStringLiteral("楷体")
                                << QStringLiteral("Noto Serif CJK SC"));
    f.setPixelSize(pixelSize);
    return f;
}

QFont WindowFont()
{
    QFont f;
    f.setFamilies(QStringList() << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Microsoft YaHei")
                                << QStringLiteral("SimSun"));
    f.setPixelSize(13);
    return f;
}
