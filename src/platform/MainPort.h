#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// What the secondary windows need of the main window, without linking to it.
// The main window (the window registered as Kuang) implements it; current()
// is null before the main window exists.
class MainPort {
public:
    virtual ~MainPort() = default;
    // A ledger registered or attached: add it to the ledger list and select it.
    virtual void ledgerAdded(const QString &ledgerId, const QString &ledgerName) = 0;
    // The current ledger's name changed (rename): heading, selected entry of
    // the ledger list, saved list.
    virtual void ledgerChanged() = 0;
    // Back to the login screen (after a password change).
    virtual void showLoginScreen() = 0;
    // The announcement changed: show the new value (colour, "│", text) in the
    // hint label and keep it as the announcement field; "" brings back the
    // default hint in #8080FF.
    virtual void announcementChanged(const QString &value) = 0;
    // A new item appeared (saved from the editor): add it to the item list.
    virtual void itemAdded(const QString &item) = 0;
    // Enable or disable the main window's buttons while another window needs it.
    virtual void setCommandsEnabled(bool on) = 0;

    // Used by the administration windows. The defaults do nothing, so that a
    // main window without them still builds.
    // The ledger ids of the ledger list, in list order, the add entry's ""
    // last.
    virtual QStringList ledgerIds() const { return {}; }
    // Selects entry `index` of the ledger list (ids and names alike).
    virtual void selectLedger(int index) { (void)index; }
    // The item and quantity keywords changed: rebuild the bookkeeping screen.
    virtual void keywordsChanged() {}
    // The names of the login screen's operator list, in list order.
    virtual QStringList operatorNames() const { return {}; }
    // The entries of the bookkeeping screen's item list Cmb, in list order.
    virtual QStringList itemNames() const { return {}; }
    // An operator was added / deleted: the operator list gains / loses the
    // name (no reload from the server).
    virtual void operatorAdded(const QString &name) { (void)name; }
    virtual void operatorRemoved(const QString &name) { (void)name; }
    // The announcement field (the stored value, "" for none) and what the hint
    // label shows now: its text and its colour.
    virtual QString announcement() const { return {}; }
    virtual QString hintText() const { return {}; }
    virtual QColor hintColor() const { return {}; }

    static MainPort *current();
};
