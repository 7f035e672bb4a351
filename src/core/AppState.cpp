/*
 * Creates the process-wide state on the first call of App() and interprets the permission flags
 * kept in it. A position the flags do not reach counts as granted, both in HasRight, which tests
 * the length, and in PadPermissions, which writes the missing "1"s out.
 */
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
    // With "110", right 3 is refused and right 4, past the end, is granted.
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

QString RightCaption(int k)
{
    static const char *const captions[16] = {
        "账本最高管理权限", "账户余额增加", "账户余额减少",        "记账窗口显示余额", "查看查看库存报表",
        "查看明细报表",     "查看汇总表",   "报表导出为Excel文件", "帐目审核",         "漏账补录",
        "修改账目",         "逐条删除账目", "批量删除账目",        "修改自已的密码",   "",
        "发布公告",
    };
    return k >= 1 && k <= 16 ? QString::fromUtf8(captions[k - 1]) : QString();
}
