#include "core/AppState.h"

#include <QCoreApplication>
#include <QObject>

#include "core/PgConnect.h"
#include "core/Pinyin.h"

AppState &App()
{
    static AppState state;
    return state;
}

QString PadPermissions(const QString &flags)
{
    QString p = flags;
    while (p.size() < 16)
        p += QLatin1Char('1');
    return p;
}

bool HasRight(const QString &permissions, int k)
{
    if (k < 1)
        return false;
    if (k > permissions.size())
        return true;
    return permissions.at(k - 1) == QLatin1Char('1');
}

AppState::~AppState()
{
    // Windows left over at process exit outlive the application object; they
    // must not be destroyed without it.
    if (!QCoreApplication::instance())
        for (auto &w : Windows)
            (void)w.second.release();
}
