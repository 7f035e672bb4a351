#pragma once

#include <QDialog>
#include <QPointer>

class QPushButton;
class QCloseEvent;

// The small window shown once a gateway call has waited a while for the
// server ("正在等待服务器应答…", objectName FrmWait). Its one button 取消
// (CmdCancel), Esc or its close box end the wait: the statement is given up
// as at its deadline. While it shows it is the only window that takes input;
// it goes when the wait is over.
class WaitWindow : public QDialog {
    Q_OBJECT
public:
    explicit WaitWindow(QWidget *parent = nullptr);

    // A wait shorter than this shows nothing.
    static constexpr qint64 ShowAfterMs = 2000;

    // Shows the window (once) over the window active now.
    void appear();
    // Hides it and gives the activation back.
    void disappear();
    // Whether the user ended the wait since the last call.
    bool takeCancel();
    // Whether receiver is this window or one of its controls.
    bool owns(QObject *receiver) const;

protected:
    void reject() override;
    void closeEvent(QCloseEvent *e) override;

private:
    void cancel();

    QPushButton *cancel_ = nullptr;
    QPointer<QWidget> before_;
    bool cancelled_ = false;
};

// Installs the wait hooks of core (paint while waiting, the wait window, its
// input passing the hold).
void InstallWaitHooks();
