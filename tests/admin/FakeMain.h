#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "platform/Colours.h"
#include "platform/MainPort.h"
#include "platform/Ui.h"

// While alive, the SQLite "server" cannot be reached: every statement fails.
class ServerDown {
public:
    ServerDown() : saved_(App().Db.sqliteFile)
    {
        App().Db.sqliteFile = QStringLiteral("/dev/null/ledger.sqlite");
        ResetConnection();
    }
    ~ServerDown()
    {
        App().Db.sqliteFile = saved_;
        ResetConnection();
    }
    ServerDown(const ServerDown &) = delete;
    ServerDown &operator=(const ServerDown &) = delete;

private:
    QString saved_;
};

// Queues a driver for the modal window `name`. A window the driver leaves
// open is closed afterwards, so that a fault shows up as a failed check
// instead of a test that never ends.
inline void Drive(Ui::Script &script, const QString &name, std::function<void(QDialog &)> driver)
{
    script.modal(name, [driver](QDialog &d) {
        QPointer<QDialog> guard(&d);
        driver(d);
        if (guard && guard->isVisible()) {
            qWarning("window %s left open", qPrintable(guard->objectName()));
            guard->reject();
        }
    });
}

// Stands in for the main window: keeps the lists the administration windows
// read and records every call they make.
class FakeMain : public QWidget, public MainPort {
public:
    QStringList ids{QString()};
    QStringList names{QStringLiteral("   点击这里增加账本")};
    int selected = -1;
    QStringList operators;
    QString announcementValue;
    QString hint;
    QColor hintColour = kDefaultHintColor;
    QStringList calls;

    // Registers a fresh fake as the main window and returns it.
    static FakeMain &install()
    {
        auto fake = std::make_unique<FakeMain>();
        FakeMain &ref = *fake;
        App().Windows[QStringLiteral("Kuang")] = std::move(fake);
        return ref;
    }
    void addLedger(const QString &id, const QString &name)
    {
        ids.insert(ids.size() - 1, id);
        names.insert(names.size() - 1, name);
    }

    void ledgerAdded(const QString &ledgerId, const QString &ledgerName) override
    {
        addLedger(ledgerId, ledgerName);
        selected = int(ids.size()) - 2;
        calls << QStringLiteral("ledgerAdded(%1,%2)").arg(ledgerId, ledgerName);
    }
    void ledgerChanged() override { calls << QStringLiteral("ledgerChanged(%1)").arg(App().LedgerName); }
    void showLoginScreen() override { calls << QStringLiteral("showLoginScreen"); }
    void announcementChanged(const QString &value) override
    {
        announcementValue = value;
        calls << QStringLiteral("announcementChanged(%1)").arg(value);
    }
    void itemAdded(const QString &item) override { calls << QStringLiteral("itemAdded(%1)").arg(item); }
    void setCommandsEnabled(bool on) override
    {
        calls << QStringLiteral("setCommandsEnabled(%1)").arg(on ? 1 : 0);
    }
    QStringList ledgerIds() const override { return ids; }
    void selectLedger(int index) override
    {
        selected = index;
        calls << QStringLiteral("selectLedger(%1)").arg(index);
    }
    void keywordsChanged() override
    {
        calls << QStringLiteral("keywordsChanged(%1,%2)").arg(App().ItemWord, App().QtyWord);
    }
    QStringList operatorNames() const override { return operators; }
    void operatorAdded(const QString &name) override
    {
        operators << name;
        calls << QStringLiteral("operatorAdded(%1)").arg(name);
    }
    void operatorRemoved(const QString &name) override
    {
        operators.removeAll(name);
        calls << QStringLiteral("operatorRemoved(%1)").arg(name);
    }
    QString announcement() const override { return announcementValue; }
    QString hintText() const override { return hint; }
    QColor hintColor() const override { return hintColour; }
};
