/*
 * Talks to the user through message boxes, prompts, file dialogs, modal windows and popup menus,
 * and keeps the wait cursor and event pumping in hand during long work. The dialog functions first
 * look for a current Script in the application state. With one, the call is recorded there and
 * answered from its queues, so a test has to queue its answers before the code under test asks;
 * without one, the Qt dialog opens. Modal windows run in both cases, but under a Script a queued
 * driver operates them. Database failures are reported through MsgBox, which can lead on to a
 * restore started from the event loop.
 */
#include "platform/Ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "core/AppState.h"
#include "core/CallGuard.h"
#include "core/ConnectionCheck.h"
#include "platform/WaitWindow.h"

namespace Ui {

namespace {
// The Script in charge, or null when dialogs go to the screen. The state holds it as a pointer of
// another type, hence the cast; Script's constructor and destructor set it.
Script *script()
{
    return static_cast<Script *>(App().Platform.script);
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
        case Icon::Question:
            return QMessageBox::Question;
        case Icon::Exclamation:
            return QMessageBox::Warning;
        case Icon::Information:
            break;
    }
    return QMessageBox::Information;
}
}  // namespace

// Turns CR and CR LF into LF and copies the rest, a single LF included. For "a", CR, CR, LF, "b"
// the first CR gives one break and the CR LF pair a second, so two breaks stand between the
// letters.
QString ShownText(const QString &text)
{
    // A lone CR is a line break of its own; CR LF stays one break.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QChar(13)) {
            out += QChar(10);
            if (i + 1 < text.size() && text.at(i + 1) == QChar(10))
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// For texts where Qt reads & as the mark of a shortcut letter: "A&B" becomes "A&&B", which is
// drawn as "A&B" again.
QString ShownCaption(const QString &text)
{
    QString out = ShownText(text);
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

// Builds the expandable part of a failure message from the last database outcome. An empty result
// makes MsgBox leave out the details section.
QString FailureDetails()
{
    const AppState &a = App();
    QStringList lines;
    const DbReason why = ReasonOf(a.DbLastOutcome, a.DbLastError);
    // "Other" points to the driver's words; without them it says nothing.
    if (why == DbReason::Other && a.DbLastError.trimmed().isEmpty())
        return {};
    const QString reason = ReasonText(why);
    if (!reason.isEmpty())
        lines << QStringLiteral("原因：") + reason;
    if (!a.DbLastError.trimmed().isEmpty())
        lines << QStringLiteral("驱动程序的说明：") + a.DbLastError.trimmed();
    return lines.join(QLatin1Char('\n'));
}

// Tells the user about a refusal itself, so a caller has nothing left to do but return on false.
bool Granted(int k)
{
    if (HasRight(k))
        return true;
    MsgBox(QStringLiteral("对不起，您无此权限！"));
    return false;
}

namespace {
// The restore closes the connection: never while a call runs (a streaming
// read lets the event loop run between its rows); it waits for the call.
void StartRestore()
{
    // Looks again every 50 ms through a fresh timer instead of looping here, so the running call
    // can go on and finish.
    if (CallRunning()) {
        QTimer::singleShot(50, qApp, [] { StartRestore(); });
        return;
    }
    if (App().Hooks.restore)
        App().Hooks.restore();
}
}  // namespace

// The caller's text and title are used for ordinary failures; a corrupt file replaces both with
// its own warning, naming the database file.
void TellDbFailure(const QString &text, const QString &title)
{
    const AppState &a = App();
    if (a.DbLastOutcome != DbOutcome::Corrupt) {
        MsgBox(text, Buttons::Ok, Icon::Information, title, false, FailureDetails());
        return;
    }
    // MsgBox passes its text through ShownText, which makes line breaks of these CRs.
    const QChar cr(13);
    QString damaged = QStringLiteral("数据库文件损坏") + cr + a.Db.sqliteFile;
    if (!a.DbLastError.isEmpty())
        damaged += cr + a.DbLastError;
    // A damaged file can stop the login itself: the way out is offered here.
    const bool offer = a.Hooks.restore && a.Hooks.restoreAllowed && a.Hooks.restoreAllowed();
    // Both hooks must be set and the permission hook must agree; otherwise the damage is reported
    // with a plain OK box.
    if (!offer) {
        MsgBox(damaged, Buttons::Ok, Icon::Exclamation, QStringLiteral("警告"));
        return;
    }
    damaged += cr + cr + QStringLiteral("要从备份文件恢复数据吗？");
    // The second button is the default here, so pressing Enter by reflex declines the restore.
    if (MsgBox(damaged, Buttons::YesNo, Icon::Exclamation, QStringLiteral("警告"), true) != Answer::Yes)
        return;
    // Not from inside the action that failed: it still has to unwind.
    QTimer::singleShot(0, qApp, [] { StartRestore(); });
}

Answer MsgBox(const QString &text, Buttons buttons, Icon icon, const QString &title, bool secondDefault,
              const QString &details)
{
    if (Script *s = script()) {
        // Recorded before any answer is taken and as the caller passed it, so a test sees the CRs
        // that the real box would show as line breaks.
        s->messages.append({text, buttons, icon, title, secondDefault, details});
        if (s->onMessage)
            s->onMessage(s->messages.last());
        if (!s->answers_.isEmpty())
            return s->answers_.takeFirst();
        // Nobody queued an answer: the first button, recorded as unexpected
        // when the box asked a question.
        if (buttons != Buttons::Ok)
            s->unexpected.append(QStringLiteral("message: ") + text);
        // Follows the default button: YesNo gives No when secondDefault is set and Yes otherwise.
        // A box with OK alone has no second button, so secondDefault changes nothing there.
        return buttons == Buttons::YesNo
                   ? (secondDefault ? Answer::No : Answer::Yes)
                   : (secondDefault && buttons == Buttons::OkCancel ? Answer::Cancel : Answer::Ok);
    }
    // The wait cursor would suggest that the box cannot be clicked; it is taken off while the box
    // is open and put back afterwards if it was on.
    const bool wasBusy = IsBusy();
    if (wasBusy)
        SetBusy(false);
    // An empty title would show the program's file name.
    const QString shownTitle = title.isEmpty() ? QStringLiteral("晴簿云记账软件") : title;
    QMessageBox box(toQt(icon), shownTitle, ShownText(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Messages can carry file names and driver texts; with automatic detection, something like <b>
    // in them could be taken for markup.
    box.setTextFormat(Qt::PlainText);
    // Shown as plain text by QMessageBox itself.
    if (!details.isEmpty())
        box.setDetailedText(details);
    QPushButton *first = nullptr;
    QPushButton *second = nullptr;
    switch (buttons) {
        case Buttons::Ok:
            first = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
            break;
        case Buttons::OkCancel:
            first = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
            second = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
            break;
        case Buttons::YesNo:
            first = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole);
            second = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole);
            break;
    }
    box.setDefaultButton(secondDefault && second ? second : first);
    // Escape and the window's close button then count as Cancel or No, so dismissing a question
    // does not agree to it.
    if (second)
        box.setEscapeButton(second);
    box.exec();
    if (wasBusy)
        SetBusy(true);
    // Anything but a click on the second button counts as the first answer; with OK alone second
    // is null and the result is Ok.
    const bool isSecond = second && box.clickedButton() == static_cast<QAbstractButton *>(second);
    switch (buttons) {
        case Buttons::Ok:
            return Answer::Ok;
        case Buttons::OkCancel:
            return isSecond ? Answer::Cancel : Answer::Ok;
        case Buttons::YesNo:
            return isSecond ? Answer::No : Answer::Yes;
    }
    return Answer::Ok;
}

// Cancel returns an empty string, so a caller testing isEmpty() cannot tell it from an empty text
// that was accepted.
QString InputPrompt(const QString &title, const QString &prompt, const QString &defaultText, bool masked)
{
    if (Script *s = script()) {
        s->prompts.append({title, prompt, defaultText, masked});
        if (!s->typed_.isEmpty())
            return s->typed_.takeFirst();
        s->unexpected.append(QStringLiteral("prompt: ") + prompt);
        return {};
    }
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(title);
    dlg.setLabelText(ShownText(prompt));
    dlg.setTextValue(defaultText);
    dlg.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setOkButtonText(QStringLiteral("确定"));
    dlg.setCancelButtonText(QStringLiteral("取消"));
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.textValue();
}

QString SaveFileDialog(const QString &title, const QString &start, const QString &filter,
                       bool askBeforeReplacing)
{
    if (Script *s = script()) {
        s->dialogs.append(title);
        s->dialogStarts.append(start);
        if (!s->saves_.isEmpty()) {
            // The file type is not asked for here but still has to leave its queue, or the next
            // scripted save would get this one's type.
            s->saveTypes_.takeFirst();
            return s->saves_.takeFirst();
        }
        s->unexpected.append(QStringLiteral("save dialog: ") + title);
        return {};
    }
    return QFileDialog::getSaveFileName(
        QApplication::activeWindow(), title, start, filter, nullptr,
        askBeforeReplacing ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite);
}

// Returns the path and, through chosen, the index of the picked filter. No question is asked
// before an existing file is replaced; that is left to the caller.
QString SaveFileDialog(const QString &title, const QString &start, const QStringList &filters, int *chosen)
{
    if (chosen)
        *chosen = 0;
    if (Script *s = script()) {
        s->dialogs.append(title);
        s->dialogStarts.append(start);
        if (!s->saves_.isEmpty()) {
            const int type = s->saveTypes_.takeFirst();
            if (chosen)
                *chosen = type;
            return s->saves_.takeFirst();
        }
        s->unexpected.append(QStringLiteral("save dialog: ") + title);
        return {};
    }
    QString selected;
    const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), title, start,
                                                      filters.join(QStringLiteral(";;")), &selected,
                                                      QFileDialog::DontConfirmOverwrite);
    // A filter that is not found gives -1, which is raised to 0, the first filter. On cancel
    // chosen keeps the 0 set at the start.
    if (chosen && !path.isEmpty())
        *chosen = std::max<int>(0, int(filters.indexOf(selected)));
    return path;
}

QString OpenFileDialog(const QString &title, const QString &start, const QString &filter)
{
    if (Script *s = script()) {
        s->openDialogs.append(title);
        if (!s->opens_.isEmpty())
            return s->opens_.takeFirst();
        s->unexpected.append(QStringLiteral("open dialog: ") + title);
        return {};
    }
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, start, filter);
}

// Under a Script the dialog really opens, and a zero timer set before exec() hands it to the
// driver once the event loop runs.
int ExecModal(QDialog &dialog)
{
    if (Script *s = script()) {
        const QString name = dialog.objectName();
        s->modals.append(name);
        std::function<void(QDialog &)> driver;
        // The first driver queued for this object name is taken out, so two queued for the same
        // name serve two openings in order.
        for (qsizetype i = 0; i < s->drivers_.size(); ++i) {
            if (s->drivers_.at(i).first == name) {
                driver = s->drivers_.takeAt(i).second;
                break;
            }
        }
        // Event handling or the driver may destroy the dialog; the guard then turns null, which is
        // why it is tested again after each of these steps.
        QPointer<QDialog> guard(&dialog);
        if (!driver) {
            s->unexpected.append(QStringLiteral("window: ") + name);
            driver = [](QDialog &d) { d.close(); };
        }
        // The driver runs once the window is up and active (its activation
        // step has run), inside its own event loop.
        QTimer::singleShot(0, &dialog, [guard, driver]() {
            if (!guard)
                return;
            guard->activateWindow();
            // Activation is waited for at most a second; after that the driver runs even if the
            // window system did not make the window active.
            QElapsedTimer waited;
            waited.start();
            while (guard && !guard->isActiveWindow() && waited.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (guard)
                driver(*guard);
            // A driver that stopped early (a failed check) would leave the
            // test waiting on this window for ever.
            if (guard && guard->isVisible()) {
                // Looked up anew instead of using s, since the current Script may have changed
                // while the driver ran.
                if (Script *current = script())
                    current->unexpected.append(QStringLiteral("left open: ") + guard->objectName());
                guard->close();
            }
        });
        return dialog.exec();
    }
    return dialog.exec();
}

// Under a Script the menu's name is recorded and no entry is triggered.
void PopupMenu(QMenu &menu)
{
    if (Script *s = script()) {
        s->menus.append(menu.objectName());
        return;
    }
    menu.exec(QCursor::pos());
}

// Qt stacks override cursors, so the flag pairs one set with one restore. Calls are not counted:
// after two SetBusy(true), a single SetBusy(false) ends the busy state.
void SetBusy(bool on)
{
    // Cursors need a QApplication; without one the flag stays untouched as well.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    bool &busy = App().Platform.busy;
    if (on && !busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        busy = true;
    } else if (!on && busy) {
        QApplication::restoreOverrideCursor();
        busy = false;
    }
}

bool IsBusy()
{
    return App().Platform.busy;
}

// User input is processed too, so handlers can run inside this call and change what the caller is
// working on.
void DoEvents(int times)
{
    for (int i = 0; i < times; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The last pause is set one interval before the start, so the first due() is already true: with
// 200 ms, 0 - (-200) >= 200.
EventPacer::EventPacer(int intervalMs)
    : startedMs_(QDateTime::currentMSecsSinceEpoch()), lastMs_(-intervalMs), intervalMs_(intervalMs)
{
}

bool EventPacer::due(bool lastStep) const
{
    return lastStep || QDateTime::currentMSecsSinceEpoch() - startedMs_ - lastMs_ >= intervalMs_;
}

void EventPacer::pause(int times)
{
    DoEvents(times);
    // Measured after the events ran, so the time they took does not count towards the next
    // interval.
    lastMs_ = QDateTime::currentMSecsSinceEpoch() - startedMs_;
}

void SetEnabled(QWidget *w, bool on)
{
    if (w)
        w->setEnabled(on);
}

// Gives the core its way to the cursor and to opening addresses without calling this layer
// directly; under a Script an address is recorded, not opened.
void InstallCoreHooks()
{
    App().Hooks.setBusy = [](bool on) { SetBusy(on); };
    App().Hooks.shellOpen = [](const QString &url) {
        if (Script *s = script()) {
            s->opened.append(url);
            return;
        }
        QDesktopServices::openUrl(QUrl(url));
    };
    InstallWaitHooks();
}

// ---- Script ------------------------------------------------------------------

Script::Script() : previous_(script())
{
    // The initializer has already saved the Script that was current, so a nested one takes over
    // for its own lifetime.
    App().Platform.script = this;
}
Script::~Script()
{
    // Relies on Scripts ending in the reverse order of their creation; otherwise the pointer put
    // back could belong to one already destroyed.
    App().Platform.script = previous_;
}
Script *Script::current()
{
    return script();
}

void Script::answer(Answer a)
{
    answers_.append(a);
}
void Script::type(const QString &text)
{
    typed_.append(text);
}
// Path and type go into two lists that must stay the same length, as both save dialogs take one
// entry from each.
void Script::saveAs(const QString &path, int fileType)
{
    saveTypes_.append(fileType);
    saves_.append(path);
}
void Script::openFile(const QString &path)
{
    opens_.append(path);
}
void Script::modal(const QString &objectName, std::function<void(QDialog &)> driver)
{
    drivers_.append({objectName, std::move(driver)});
}

// Empties the record, so the next call returns just the messages shown since this one.
QStringList Script::takeTexts()
{
    QStringList out;
    for (const Message &m : messages)
        out.append(m.text);
    messages.clear();
    return out;
}

}  // namespace Ui
