#include "core/TlsSettings.h"

#include <QStringList>

#include "core/DeploymentFile.h"

QString TlsChoice(const QString &value)
{
    return value.trimmed().toLower();
}

bool IsTlsChoice(const QString &value)
{
    static const QStringList choices{QString(), QStringLiteral("require"), QStringLiteral("verify-full"),
                                     QStringLiteral("prefer"), QStringLiteral("off")};
    return choices.contains(TlsChoice(value));
}

QString TlsCaUnreadable(const QString &path)
{
    if (path.trimmed().isEmpty())
        return {};
    // One byte tells: a FIFO or a folder in its place is refused without
    // blocking, and the file is read in full by the driver later.
    QByteArray head;
    QString error;
    if (!ReadRegularFile(path, 0, head, &error))
        return error;
    return {};
}
