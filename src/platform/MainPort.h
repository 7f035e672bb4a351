#pragma once

#include <QString>

// What the secondary windows need of the main window, without linking to it.
// The main window (the window registered as Kuang) implements it; current()
// is null before the main window exists.
class MainPort {
public:
    virtual ~MainPort() = default;
    // A ledger registered or attached: add it to the ledger list and select it.
    virtual void ledgerAdded(const QString &ledgerId, const QString &ledgerName) = 0;
    // The current ledger's name or keywords changed.
    virtual void ledgerChanged() = 0;
    // The operators of the current ledger changed: reload the operator list.
    virtual void operatorsChanged() = 0;
    // Back to the login screen (after a password change).
    virtual void showLoginScreen() = 0;
    // The announcement changed: show the new value.
    virtual void announcementChanged(const QString &value) = 0;
    // A new item appeared (saved from the editor): add it to the item list.
    virtual void itemAdded(const QString &item) = 0;
    // Enable or disable the main window's buttons while another window needs it.
    virtual void setCommandsEnabled(bool on) = 0;

    static MainPort *current();
};
