#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What a report window showed when it was last closed, per ledger: its period
// and filters, one text per control, in the user's settings (application
// "晴簿云记账", section window name + "#" + ledger id). Without a ledger id
// nothing is read or written.
class RememberedFilters {
public:
    RememberedFilters(const QString &window, const QString &ledgerId);

    // Reads the entries named, with one read of the store.
    void read(const QStringList &keys);
    // Whether anything was read: a window remembered under this ledger.
    bool found() const;
    // The text read for key, "" when none.
    QString text(const QString &key) const;
    // The list position read for key when it is a number 0 .. count-1, else
    // fallback.
    int index(const QString &key, int count, int fallback) const;

    // The entries to write, then their one write.
    void set(const QString &key, const QString &value);
    void set(const QString &key, int index);
    void write() const;

private:
    QString section() const;

    QString window_;
    QString ledgerId_;
    QStringList keys_;
    QStringList values_;
    QList<QPair<QString, QString>> pending_;
};
