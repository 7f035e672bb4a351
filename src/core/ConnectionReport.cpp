/*
 * Turns a finished connection check into lines of text. A failed check stops after the reason and
 * the driver's words, since version, encryption and round trip mean something only once connected.
 */
#include "core/ConnectionReport.h"

#include <QStringList>

QString DescribeConnection(const ConnectionReport &report)
{
    QStringList lines;
    if (!report.connected) {
        lines << QStringLiteral("连接：失败");
        const QString reason = ReasonText(report.reason);
        // ReasonText gives an empty string for DbReason::None, and then the line is left out.
        if (!reason.isEmpty())
            lines << QStringLiteral("原因：") + reason;
        if (!report.driverText.trimmed().isEmpty())
            lines << QStringLiteral("驱动程序的说明：") + report.driverText.trimmed();
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    lines << QStringLiteral("连接：成功");
    lines << QStringLiteral("服务器版本：") +
                 (report.serverVersion.isEmpty() ? QStringLiteral("未知") : report.serverVersion);
    if (report.encrypted) {
        // Protocol and cipher may each be missing: both give "是（TLSv1.3，cipher）", one stands
        // without the comma, none leaves a bare "是".
        QStringList how;
        if (!report.tlsProtocol.isEmpty())
            how << report.tlsProtocol;
        if (!report.tlsCipher.isEmpty())
            how << report.tlsCipher;
        lines << QStringLiteral("加密：是") +
                     (how.isEmpty() ? QString()
                                    : QStringLiteral("（%1）").arg(how.join(QStringLiteral("，"))));
    } else {
        lines << QStringLiteral("加密：否");
    }
    lines << QStringLiteral("往返时间：%1 毫秒").arg(report.roundTripMs, 0, 'f', 1);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
