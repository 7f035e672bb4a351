/*
 * Composes the login texts and decides whether balances show by themselves after a login.
 */
#include "mainwin/Login.h"

#include "core/AppState.h"

namespace Login {

QString CheckingNotice(const QString &operatorName)
{
    return operatorName + QStringLiteral("，您好！ 正在核实身份……");
}

QString Greeting(const QString &operatorName, const QString &ledgerMessage)
{
    return operatorName + QStringLiteral("，") +
           (ledgerMessage.isEmpty() ? QStringLiteral("您好！") : ledgerMessage);
}

bool AutoShowBalance(const QString &permissions, const QString &storedSetting)
{
    // Only the exact text "False" switches the display off; an empty setting leaves it on for
    // holders of right 4.
    return HasRight(permissions, 4) && storedSetting != QLatin1String("False");
}

}  // namespace Login
