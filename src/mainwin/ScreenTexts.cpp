#include "mainwin/ScreenTexts.h"

#include <QPalette>

#include "core/AppState.h"

namespace ScreenTexts {

namespace {
const QChar CR(13);
}

QColor HintColor()
{
    return QColor(0x80, 0x80, 0xFF);
}

QString Caption()
{
    return App().ProductTitle + QLatin1Char('(') + App().VersionText + QLatin1Char(')');
}

QString Welcome()
{
    return QStringLiteral("    您好！欢迎使用《") + App().ProductTitle + QStringLiteral("》！");
}

QString VendorHint()
{
    const AppState &a = App();
    QStringList parts;
    if (!a.VendorWebPage.isEmpty())
        parts << QStringLiteral("    官方网站：") + a.VendorWebPage;
    if (!a.VendorHotline.isEmpty())
        parts << QStringLiteral("    服务热线：") + a.VendorHotline;
    if (!a.ProductLines.isEmpty()) {
        QStringList lines;
        for (const QString &l : a.ProductLines)
            lines << QStringLiteral("    ") + l;
        parts << lines.join(CR);
    }
    return parts.join(QString(CR) + CR);
}

QString LoginHint()
{
    return QStringLiteral("    请选择操作员，输入密码，然后【登入】远程账本。") + CR + CR +
           QStringLiteral("     如果您没有设置过密码，则密码为空（即不需要输入密码）。");
}

QString EntryHint(const QString &i, const QString &q)
{
    return QStringLiteral("    请输入或选择") + i + QStringLiteral("，然后输入") + q +
           QStringLiteral("变动情况。") + CR + CR + QStringLiteral("     如：") + q +
           QStringLiteral("增加10，输入“+10”，") + q + QStringLiteral("减少5，输入“-5”。") + CR + CR +
           QStringLiteral("     数字后面加空格再加文字，如“-5 计划外”，即表示备注说明。");
}

Announcement ParseAnnouncement(const QString &value)
{
    Announcement a;
    const qsizetype bar = value.indexOf(QChar(0x2502));
    if (bar <= 0) {
        a.text = value;
        return a;
    }
    a.hasColour = true;
    // The colour is read like a number at the start of the text; anything
    // unreadable gives 0 (black).
    const QString head = value.left(bar).trimmed();
    qsizetype n = 0;
    if (n < head.size() && (head.at(n) == QLatin1Char('-') || head.at(n) == QLatin1Char('+')))
        ++n;
    while (n < head.size() && head.at(n).isDigit() && head.at(n).unicode() < 128)
        ++n;
    a.colour = head.left(n).toLongLong();
    a.text = value.mid(bar + 1);
    return a;
}

QColor ColourOfCode(qint64 code, const QPalette &palette)
{
    const quint32 v = quint32(code);
    if (v & 0x80000000u) {
        // System colours: 18 button text, 8 window text; others as window text.
        if ((v & 0xFF) == 18)
            return palette.color(QPalette::ButtonText);
        return palette.color(QPalette::WindowText);
    }
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

}  // namespace ScreenTexts
