#include "core/ConnectionCheck.h"

DbReason ReasonOf(DbOutcome outcome, const QString &driverText)
{
    if (outcome == DbOutcome::Ok)
        return DbReason::None;
    if (driverText.contains(QLatin1String("timeout expired")) || (outcome == DbOutcome::Lost))
        return DbReason::Timeout;
    return DbReason::Other;
}

QString ReasonText(DbReason reason)
{
    switch (reason) {
        case DbReason::None:
            return QString();
        case DbReason::Timeout:
            return QStringLiteral("服务器在限定时间内没有应答");
        default:
            return QStringLiteral("连接失败");
    }
}
