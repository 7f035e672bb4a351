#include "platform/ItemPopup.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

ItemPopup *ItemPopup::Attach(QComboBox *box)
{
    return new ItemPopup(box);
}

ItemPopup::ItemPopup(QComboBox *box)
    : QFrame(box, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      box_(box),
      edit_(box->lineEdit()),
      list_(new QListWidget(this))
{
    setObjectName(QStringLiteral("ItemPopup"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::NoFocus);
    list_->setObjectName(QStringLiteral("LstItems"));
    // The box keeps the focus; the list is only looked at and clicked.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFont(box->font());
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    // As tall as its rows, not as the list view's own minimum.
    list_->setMinimumSize(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(list_);

    // Only the user's typing opens the list: a text set by program does not.
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this] { refilter(); });
    QAbstractItemModel *m = box->model();
    const auto stale = [this] {
        stale_ = true;
        dismiss();
    };
    connect(m, &QAbstractItemModel::rowsInserted, this, stale);
    connect(m, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(m, &QAbstractItemModel::modelReset, this, stale);
    connect(m, &QAbstractItemModel::dataChanged, this, stale);
    connect(list_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { take(list_->row(item)); });
    box->installEventFilter(this);
    box->lineEdit()->installEventFilter(this);
}

QStringList ItemPopup::offered() const
{
    QStringList out;
    for (int i = 0; i < list_->count(); ++i)
        out.append(list_->item(i)->text());
    return out;
}

int ItemPopup::highlighted() const
{
    return list_->currentItem() && list_->currentItem()->isSelected() ? list_->currentRow() : -1;
}

void ItemPopup::refilter()
{
    const QString typed = box_->currentText();
    if (typed.isEmpty()) {
        dismiss();
        return;
    }
    if (stale_) {
        QStringList names;
        names.reserve(box_->count());
        for (int i = 0; i < box_->count(); ++i)
            names.append(box_->itemText(i));
        index_.build(names);
        stale_ = false;
    }
    // At most as many rows as fit on the screen beside the box.
    const QScreen *screen = box_->screen() ? box_->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QPoint at = box_->mapToGlobal(QPoint(0, 0));
    const int rowPx = std::max(1, list_->fontMetrics().height() + 4);
    const int room = std::max(avail.bottom() - (at.y() + box_->height()), at.y() - avail.top());
    const int rows = std::max(1, (room - 4) / rowPx);

    entries_.clear();
    list_->clear();
    for (const int i : index_.match(typed, rows)) {
        if (index_.names().at(i).isEmpty())
            continue;
        entries_.append(i);
        list_->addItem(index_.names().at(i));
    }
    if (entries_.isEmpty()) {
        dismiss();
        return;
    }
    open(list_->sizeHintForRow(0) > 0 ? list_->sizeHintForRow(0) : rowPx);
}

void ItemPopup::open(int rowPx)
{
    list_->setCurrentRow(-1);
    list_->clearSelection();
    const QScreen *screen = box_->screen() ? box_->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const QPoint at = box_->mapToGlobal(QPoint(0, 0));
    const int height = int(entries_.size()) * rowPx + 4;
    int width = box_->width();
    for (int i = 0; i < list_->count(); ++i)
        width = std::max(width, list_->fontMetrics().horizontalAdvance(list_->item(i)->text()) + 16);
    width = std::min(width, avail.width());
    int y = at.y() + box_->height();
    if (y + height > avail.bottom() + 1)
        y = std::max(avail.top(), at.y() - height);
    const int x = std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - width));
    setGeometry(x, y, width, height);
    watchKeysFirst();
    show();
    raise();
}

void ItemPopup::dismiss()
{
    entries_.clear();
    hide();
}

void ItemPopup::moveHighlight(int step)
{
    const int n = list_->count();
    int row = highlighted();
    // From no highlight Down goes to the first entry and Up to the last; past
    // either end the highlight leaves the list, back to the text as typed.
    if (row < 0)
        row = step > 0 ? 0 : n - 1;
    else
        row += step;
    if (row < 0 || row >= n) {
        list_->setCurrentRow(-1);
        list_->clearSelection();
        return;
    }
    list_->setCurrentRow(row);
    list_->item(row)->setSelected(true);
}

void ItemPopup::take(int row)
{
    if (row < 0 || row >= entries_.size())
        return;
    const int entry = entries_.at(row);
    dismiss();
    if (entry >= box_->count())
        return;
    // What the box's own drop-down does on a choice: select the entry (or,
    // when it is selected already, put its text back), then report it.
    if (entry != box_->currentIndex())
        box_->setCurrentIndex(entry);
    else
        box_->lineEdit()->setText(box_->itemText(entry));
    Q_EMIT box_->activated(entry);
    Q_EMIT box_->textActivated(box_->itemText(entry));
}

void ItemPopup::watchKeysFirst()
{
    // The filter installed last runs first: the list's keys come before the
    // box's own Enter action.
    box_->installEventFilter(this);
    edit_->installEventFilter(this);
}

bool ItemPopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != box_ && watched != edit_)
        return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::FocusOut:
        case QEvent::Hide:
            dismiss();
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            if (!isOpen())
                break;
            auto *k = static_cast<QKeyEvent *>(event);
            const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            // Enter belongs to the list only when an entry is highlighted.
            if (enter && highlighted() < 0) {
                if (event->type() == QEvent::KeyPress)
                    dismiss();
                break;
            }
            if (!enter && k->key() != Qt::Key_Up && k->key() != Qt::Key_Down && k->key() != Qt::Key_Escape)
                break;
            event->accept();
            if (event->type() == QEvent::ShortcutOverride)
                return true;
            if (enter)
                take(highlighted());
            else if (k->key() == Qt::Key_Escape)
                dismiss();
            else
                moveHighlight(k->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
        default:
            break;
    }
    return false;
}
