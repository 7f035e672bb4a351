#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class QDialog;
class QMenu;

// Desktop operations the windows rely on. Everything a test must answer
// (message boxes, prompts, file dialogs, modal windows) goes through here.
namespace Ui {

enum class Buttons { Ok, OkCancel, YesNo };
enum class Icon { Information, Question, Exclamation };
enum class Answer { Ok, Cancel, Yes, No };

// A carriage return (code 13) in text breaks the line. details, when given,
// is shown (as plain text) behind the box's details button.
Answer MsgBox(const QString &text, Buttons buttons = Buttons::Ok, Icon icon = Icon::Information,
              const QString &title = QString(), bool secondDefault = false,
              const QString &details = QString());
// Whether the operator holds right k (1..16); without it the refusal is
// shown and false returned.
bool Granted(int k);
// The message after a failed statement: a damaged database file is named as
// such (with its path), since retrying cannot help; any other failure gets
// the caller's own text and title, with the reason (ReasonOf the last
// outcome) and the driver's words in the box's details.
void TellDbFailure(const QString &text = QStringLiteral("连接服务器失败，请重试！"),
                   const QString &title = QStringLiteral("提示"));
// Those details for the last gateway call: "原因：…" and "驱动程序的说明：…",
// one line each, "" after a success.
QString FailureDetails();
// Masked input; "" when cancelled.
QString InputPrompt(const QString &title, const QString &prompt, const QString &defaultText = QString(),
                    bool masked = true);
// Save-file dialog starting at `start` (a folder, or a folder and a file
// name); "" when cancelled. askBeforeReplacing off for a file the caller
// appends to.
QString SaveFileDialog(const QString &title, const QString &start, const QString &filter,
                       bool askBeforeReplacing = true);
// The same with several file types, `filters` in the order offered; *chosen
// receives the index of the type the user picked (0 when cancelled). The
// dialog asks nothing about an existing file: the caller knows whether the
// chosen type replaces it.
QString SaveFileDialog(const QString &title, const QString &start, const QStringList &filters, int *chosen);
// Open-file dialog starting at `start`; "" when cancelled.
QString OpenFileDialog(const QString &title, const QString &start, const QString &filter);
// Runs a modal window (QDialog::exec) and returns its result.
int ExecModal(QDialog &dialog);
// Shows a pop-up menu at the mouse position (non-blocking under a script).
void PopupMenu(QMenu &menu);

// One busy pointer for the whole program.
void SetBusy(bool on);
bool IsBusy();
// Lets the event loop handle pending events n times.
void DoEvents(int times = 1);
void SetEnabled(QWidget *w, bool on);

// Paces the pending-events pauses of a long loop: a repaint costs a few
// milliseconds, so a loop that shows its progress step by step lets events
// through only when `intervalMs` has passed since the last time (and always
// when told it is the last step). What the user sees follows the loop as
// before; a thousand steps no longer cost a thousand repaints.
class EventPacer {
public:
    explicit EventPacer(int intervalMs = 20);
    // True when this step is to be shown; the caller updates what it shows,
    // then calls pause().
    bool due(bool lastStep = false) const;
    void pause(int times = 1);

private:
    qint64 startedMs_;
    qint64 lastMs_;
    int intervalMs_;
};

// Qt shows a lone CR as a blank: every text the system sets goes through here.
QString ShownText(const QString &text);
// The same for the caption of a button or a menu entry, where "&" would mark
// the next character as a shortcut: a "&" of the text (a ledger, item or
// operator name) stays a "&".
QString ShownCaption(const QString &text);

// Installs the hooks core uses (busy pointer, pending events, shell, the
// wait for the server).
void InstallCoreHooks();

// ---- scripting for tests ---------------------------------------------------
struct Message {
    QString text;
    Buttons buttons;
    Icon icon;
    QString title;
    bool secondDefault;
    QString details;  // the text behind the details button, "" for none
};
struct Prompt {
    QString title;
    QString prompt;
    QString defaultText;
    bool masked;
};

// While a Script is alive, nothing blocks: messages and prompts are recorded
// and answered from the queues; a modal window runs the queued driver (given the
// dialog, after it is shown) and an unqueued one is closed and recorded as
// unexpected.
class Script {
public:
    Script();
    ~Script();
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    void answer(Answer a);                               // next message box
    void type(const QString &text);                      // next input prompt ("" = cancel)
    void saveAs(const QString &path, int fileType = 0);  // next save dialog ("" = cancel), type index
    void openFile(const QString &path);                  // next open dialog ("" = cancel)
    void modal(const QString &objectName, std::function<void(QDialog &)> driver);  // next modal window

    QList<Message> messages;   // every message shown, in order
    QList<Prompt> prompts;     // every prompt shown
    QStringList dialogs;       // titles of the save dialogs shown
    QStringList dialogStarts;  // where each save dialog started
    QStringList openDialogs;   // titles of the open dialogs shown
    QStringList modals;        // objectNames of the modal windows run
    QStringList menus;         // objectNames of the pop-up menus shown
    QStringList opened;        // addresses handed to the desktop shell
    QStringList unexpected;    // messages / prompts / windows nobody queued an answer for
    // Runs as each message is shown, before it is answered (a test lets the
    // world change while the user reads).
    std::function<void(const Message &)> onMessage;

    // Texts of the messages shown, and forget them.
    QStringList takeTexts();

    static Script *current();

private:
    friend Answer Ui::MsgBox(const QString &, Buttons, Icon, const QString &, bool, const QString &);
    friend QString Ui::InputPrompt(const QString &, const QString &, const QString &, bool);
    friend QString Ui::SaveFileDialog(const QString &, const QString &, const QString &, bool);
    friend QString Ui::SaveFileDialog(const QString &, const QString &, const QStringList &, int *);
    friend QString Ui::OpenFileDialog(const QString &, const QString &, const QString &);
    friend int Ui::ExecModal(QDialog &);
    friend void Ui::PopupMenu(QMenu &);
    QList<Answer> answers_;
    QStringList typed_;
    QStringList saves_;
    QList<int> saveTypes_;
    QStringList opens_;
    QList<QPair<QString, std::function<void(QDialog &)>>> drivers_;
    Script *previous_ = nullptr;
};

}  // namespace Ui
