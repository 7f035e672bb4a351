#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/AppState.h"

// Base of every window. The load step runs once before the window is first
// shown; closing discards the window (the next use creates it again from its
// design state); activation runs each time the window becomes active, also
// when a modal window in front of it closes.
class QAbstractButton;
class QKeyEvent;

class Form : public QDialog {
    Q_OBJECT
public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    // Runs the load step (once) and shows the window modally; returns after it
    // closed.
    int showModal();
    // Runs the load step (once) and shows the window without blocking.
    void showModeless();
    bool isLoaded() const { return loaded_; }
    void ensureLoaded();

    // The help page F1 opens in this window (see HelpPages): its objectName
    // unless the window names another.
    virtual QString helpPage() const { return objectName(); }

protected:
    virtual void onLoad() {}
    virtual void onActivate() {}
    // Return false to keep the window open.
    virtual bool onQueryClose() { return true; }
    virtual void onUnload() {}

    // Enter, where the control holding the focus has no rule of its own, runs
    // `enter` (a focused button runs itself); Esc runs `escape`. A window of
    // several steps names one pair per step: the pair whose buttons are shown
    // counts. Either may be null.
    void addKeyCommands(QAbstractButton *enter, QAbstractButton *escape);
    // F5 clicks `query` (while it is shown and enabled), whatever control
    // holds the focus: the window's query runs again. `forget`, when given,
    // runs first: it drops what the window read once and its query reuses.
    void addRefreshKey(QAbstractButton *query, std::function<void()> forget = {});

    bool event(QEvent *e) override;
    void done(int r) override;

private:
    bool handleKey(QKeyEvent *k);
    struct KeyCommands {
        QPointer<QAbstractButton> enter;
        QPointer<QAbstractButton> escape;
    };
    QList<KeyCommands> keyCommands_;
    QPointer<QAbstractButton> refresh_;
    std::function<void()> forget_;
    bool loaded_ = false;
    bool unloading_ = false;
};

// The single instance of window T, created on first use.
template <class T>
T &form()
{
    const QString key = QString::fromLatin1(T::staticMetaObject.className());
    auto &slot = App().Windows[key];
    if (!slot) {
        slot = std::make_unique<T>();
    }
    return static_cast<T &>(*slot);
}
// Whether window T currently exists.
template <class T>
T *existingForm()
{
    auto it = App().Windows.find(QString::fromLatin1(T::staticMetaObject.className()));
    return it == App().Windows.end() ? nullptr : static_cast<T *>(it->second.get());
}
// Forgets window `w` (deleted later); the next form<T>() makes a new one.
void DiscardForm(QObject *w);
// Deletes every window (end of program, test clean-up).
void DiscardAllForms();

// A control array member: objectName "Name(i)".
QString ControlName(const QString &name, int index);
