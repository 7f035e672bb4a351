#include "platform/WaitWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <utility>

#include "core/AppState.h"
#include "platform/Form.h"
#include "platform/Ui.h"

WaitWindow::WaitWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmWait"));
    setWindowTitle(QStringLiteral("晴簿云记账软件"));
    // A title and the close box (which ends the wait too); nothing to
    // minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Above every window, a modal one included: the others are blocked.
    setWindowModality(Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 14);
    layout->setSpacing(14);
    auto *text = new QLabel(QStringLiteral("正在等待服务器应答…"), this);
    text->setObjectName(QStringLiteral("LabWait"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setObjectName(QStringLiteral("CmdCancel"));
    // Enter does not end the wait: the quick entry saves with Enter, and a
    // press meant for it must not land here. Space on the button and Esc do.
    cancel_->setAutoDefault(false);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Wide enough for the title bar to show the program's name.
    text->setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) * 2);
    connect(cancel_, &QPushButton::clicked, this, &WaitWindow::cancel);
}

void WaitWindow::appear()
{
    if (isVisible())
        return;
    cancelled_ = false;
    cancel_->setEnabled(true);
    // An open pop-up list would take the clicks meant for the button.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    before_ = QApplication::activeWindow();
    // The busy pointer would say the button cannot be pressed; the program
    // stays busy (a second start's request still waits for the call).
    if (Ui::IsBusy())
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
    adjustSize();
    if (before_)
        move(before_->frameGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    cancel_->setFocus();
}

void WaitWindow::disappear()
{
    cancelled_ = false;
    if (!isVisible())
        return;
    hide();
    if (Ui::IsBusy())
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    if (before_)
        before_->activateWindow();
    before_.clear();
}

bool WaitWindow::takeCancel()
{
    return std::exchange(cancelled_, false);
}

bool WaitWindow::owns(QObject *receiver) const
{
    if (!isVisible())
        return false;
    if (auto *w = qobject_cast<QWidget *>(receiver))
        return w->window() == this;
    if (auto *win = qobject_cast<QWindow *>(receiver))
        return win == windowHandle();
    return false;
}

void WaitWindow::reject()
{
    cancel();
}

void WaitWindow::closeEvent(QCloseEvent *e)
{
    // The window goes when the wait is over, not before.
    e->ignore();
    cancel();
}

void WaitWindow::cancel()
{
    cancelled_ = true;
    cancel_->setEnabled(false);
}

namespace {
bool Desktop()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

void InstallWaitHooks()
{
    PlatformHooks &h = App().Hooks;
    h.waiting = [](qint64 waitedMs) {
        if (!Desktop())
            return false;
        if (waitedMs >= WaitWindow::ShowAfterMs)
            form<WaitWindow>().appear();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        WaitWindow *w = existingForm<WaitWindow>();
        return w && w->takeCancel();
    };
    h.waitOver = [] {
        if (WaitWindow *w = existingForm<WaitWindow>())
            w->disappear();
    };
    h.takesInput = [](QObject *receiver) {
        const WaitWindow *w = existingForm<WaitWindow>();
        if (w && w->owns(receiver))
            return true;
        // A control that a long write reads between its statements (a
        // progress bar's cancel) marks itself with takesInputInCall.
        for (QObject *o = receiver; o; o = o->parent())
            if (o->property("takesInputInCall").toBool())
                return true;
        return false;
    };
}
