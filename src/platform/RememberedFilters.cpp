/*
 * Keeps a window's filter texts in one settings section per window and ledger. read fills what
 * found, text and index consult, while set only queues entries for write, so a value just set is
 * not visible through text.
 */
#include "platform/RememberedFilters.h"

#include "platform/Settings.h"

namespace {
const QString kApp = QStringLiteral("晴簿云记账");
}

RememberedFilters::RememberedFilters(const QString &window, const QString &ledgerId)
    : window_(window), ledgerId_(ledgerId)
{
}

QString RememberedFilters::section() const
{
    return window_ + QLatin1Char('#') + ledgerId_;
}

void RememberedFilters::read(const QStringList &keys)
{
    keys_ = keys;
    values_ = ledgerId_.isEmpty() ? QStringList(keys.size(), QString()) : ReadSettings(kApp, section(), keys);
}

bool RememberedFilters::found() const
{
    for (const QString &v : values_)
        if (!v.isEmpty())
            return true;
    return false;
}

QString RememberedFilters::text(const QString &key) const
{
    // An unknown key has position -1, for which value() returns an empty string.
    return values_.value(keys_.indexOf(key));
}

int RememberedFilters::index(const QString &key, int count, int fallback) const
{
    bool ok = false;
    const int i = text(key).toInt(&ok);
    // With count 3, "2" gives 2, while "3", "-1" and "abc" give the fallback.
    return ok && i >= 0 && i < count ? i : fallback;
}

void RememberedFilters::set(const QString &key, const QString &value)
{
    pending_.append({key, value});
}

void RememberedFilters::set(const QString &key, int index)
{
    set(key, QString::number(index));
}

void RememberedFilters::write() const
{
    if (!ledgerId_.isEmpty() && !pending_.isEmpty())
        WriteSettings(kApp, section(), pending_);
}
