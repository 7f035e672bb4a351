/*
 * Searches a grid list for typed text and moves the list's selection to the next or previous line
 * that holds it. The buttons, the F3 shortcuts and Enter in the text field lead to find(), which
 * walks the lines from the selected one and puts each to lineMatches(). Where a line's own text
 * does not match, itemMatches() can still compare the key with the pinyin spellings of the line's
 * item. open() takes the bar's room from the bottom of the list and keeps the old height in
 * listHeight_ for dismiss() to give back.
 */
#include "grid/FindBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <string_view>

#include "grid/Grid.h"
#include "grid/GridList.h"
#include "platform/Hints.h"

namespace {
constexpr int BarHeight = 32;

// The range test comes first, so isalnum only sees values below 0x80. A space or punctuation mark
// makes the whole text fail, as does empty text.
bool AsciiWord(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) {
        return c.unicode() < 0x80 && std::isalnum(int(c.unicode()));
    });
}
}  // namespace

QString GridCellText(const QString &line, int cell)
{
    if (cell < 0 || IsGridRuleLine(line))
        return {};
    const QStringList cells = line.split(QChar(0x2502));
    // The piece after the last bar is not a cell: "a│b│" splits into three pieces, of which 0 and
    // 1 count. A line without a bar therefore gives an empty text even for cell 0.
    return cell < cells.size() - 1 ? cells.at(cell).trimmed() : QString();
}

QString ReportItemCell(const GridList &list, int i)
{
    const QString line = list.line(i);
    return i < 3 || line.contains(QStringLiteral("合计：")) ? QString() : GridCellText(line, 0);
}

FindBar *FindBar::Attach(GridList *list, std::function<QString(int)> itemOfLine)
{
    // The list's parent widget becomes the bar's parent and so deletes it; the caller need not.
    return new FindBar(list, std::move(itemOfLine));
}

FindBar::FindBar(GridList *list, std::function<QString(int)> itemOfLine)
    : QFrame(list->parentWidget()),
      list_(list),
      itemOfLine_(std::move(itemOfLine)),
      txt_(new QLineEdit(this)),
      lab_(new QLabel(this)),
      next_(new QPushButton(QStringLiteral("下一个"), this)),
      prev_(new QPushButton(QStringLiteral("上一个"), this))
{
    setObjectName(QStringLiteral("FrmFind"));
    setFrameShape(QFrame::StyledPanel);
    auto *caption = new QLabel(QStringLiteral("查找："), this);
    caption->setObjectName(QStringLiteral("LabFindCaption"));
    txt_->setObjectName(QStringLiteral("TxtFind"));
    lab_->setObjectName(QStringLiteral("LabFind"));
    next_->setObjectName(QStringLiteral("CmdFindNext"));
    prev_->setObjectName(QStringLiteral("CmdFindPrev"));
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("CmdFindClose"));
    caption->setBuddy(txt_);
    Hints::Tip(txt_, QStringLiteral("要在表格中查找的文字"), QStringLiteral("Ctrl+F"));
    Hints::Tip(next_, QStringLiteral("查找下一个"), QStringLiteral("F3"));
    Hints::Tip(prev_, QStringLiteral("查找上一个"), QStringLiteral("Shift+F3"));
    Hints::Tip(close, QStringLiteral("关闭查找栏"), QStringLiteral("Esc"));
    for (QPushButton *b : {next_, prev_, close}) {
        // The bar's buttons never become the dialog's default button.
        b->setAutoDefault(false);
        // Clicking a button leaves the focus where it was, so typing can go on in the text field.
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    row->addWidget(caption);
    row->addWidget(txt_, 1);
    row->addWidget(next_);
    row->addWidget(prev_);
    row->addWidget(lab_);
    row->addStretch();
    row->addWidget(close);
    hide();

    connect(next_, &QPushButton::clicked, this, [this] { find(false); });
    connect(prev_, &QPushButton::clicked, this, [this] { find(true); });
    connect(close, &QPushButton::clicked, this, [this] { dismiss(); });
    connect(txt_, &QLineEdit::textEdited, lab_, &QLabel::clear);
    txt_->installEventFilter(this);

    // The shortcuts belong to the whole window, so they work while the focus is outside the bar
    // and the list.
    QWidget *window = list->window();
    auto *open = new QShortcut(QKeySequence::Find, window);
    connect(open, &QShortcut::activated, this, [this] { FindBar::open(); });
    auto *f3 = new QShortcut(QKeySequence(Qt::Key_F3), window);
    connect(f3, &QShortcut::activated, this, [this] {
        if (txt_->text().isEmpty())
            FindBar::open();
        else
            find(false);
    });
    auto *shiftF3 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), window);
    connect(shiftF3, &QShortcut::activated, this, [this] {
        if (txt_->text().isEmpty())
            FindBar::open();
        else
            find(true);
    });
}

void FindBar::open()
{
    // The list shrinks only when the bar was hidden; a repeated call just selects the text again.
    // With a list 400 high, the list becomes 366 and the bar starts 368 below its top, leaving a
    // gap of 2.
    if (isHidden()) {
        const QRect g = list_->geometry();
        listHeight_ = g.height();
        list_->setGeometry(g.x(), g.y(), g.width(), g.height() - BarHeight - 2);
        setGeometry(g.x(), g.y() + g.height() - BarHeight, g.width(), BarHeight);
        show();
        raise();
    }
    txt_->setFocus(Qt::ShortcutFocusReason);
    txt_->selectAll();
}

void FindBar::dismiss()
{
    if (isHidden())
        return;
    hide();
    lab_->clear();
    const QRect g = list_->geometry();
    // Only the height comes from open(); position and width are the list's present ones.
    if (listHeight_ > 0)
        list_->setGeometry(g.x(), g.y(), g.width(), listHeight_);
    list_->setFocus(Qt::ShortcutFocusReason);
}

// Spellings are worked out once per item and kept, since a search asks for the same items again
// and again. One spelling is enough, and the key may lie anywhere within its initials or full
// reading.
bool FindBar::itemMatches(const QString &item, const std::string &key) const
{
    auto it = spellings_.find(item);
    if (it == spellings_.end())
        it = spellings_.insert(item, PinyinReading().spell(item));
    return std::any_of(it->begin(), it->end(), [&](const PinyinReader::Spelling &s) {
        return s.initials.find(key) != std::string::npos || s.full.find(key) != std::string::npos;
    });
}

// The typed text must already be folded by FoldForMatch, as find() does, because only the line is
// folded here.
bool FindBar::lineMatches(int i, const QString &typed) const
{
    const QString line = list_->line(i);
    if (typed.isEmpty() || IsGridRuleLine(line))
        return false;
    if (FoldForMatch(line).contains(typed))
        return true;
    // Spellings are tried only for a key of plain letters and digits, and only if the caller
    // supplied a way to get a line's item.
    if (!AsciiWord(typed) || !itemOfLine_)
        return false;
    const QString item = itemOfLine_(i);
    return !item.isEmpty() && itemMatches(item, typed.toStdString());
}

bool FindBar::find(bool backwards)
{
    const QString typed = FoldForMatch(txt_->text());
    const int n = list_->count();
    if (typed.isEmpty() || n == 0) {
        lab_->clear();
        return false;
    }
    int from = list_->selectedLine();
    if (from < 0)
        from = backwards ? n : -1;
    // Every line once, starting after (or before) the selected one and going
    // round; the selected line itself comes last.
    for (int k = 1; k <= n; ++k) {
        const int i = ((backwards ? from - k : from + k) % n + n) % n;
        if (lineMatches(i, typed)) {
            lab_->clear();
            list_->selectLine(i);
            list_->scrollTo(list_->model()->index(i, 0));
            return true;
        }
    }
    lab_->setText(QStringLiteral("找不到"));
    return false;
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // Accepting the ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead of
    // firing a shortcut. The action waits for that KeyPress, or it would run twice.
    if (watched == txt_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *k = static_cast<QKeyEvent *>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter || k->key() == Qt::Key_Escape) {
            // Neither reaches the dialog (its default button, its closing).
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                if (enter)
                    find(k->modifiers() & Qt::ShiftModifier);
                else
                    dismiss();
            }
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}
