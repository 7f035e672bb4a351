#include "grid/GridList.h"

#include <QApplication>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "grid/Grid.h"
#include "platform/Fonts.h"

namespace {

// Draws every line on a row exactly as tall as the bar "│" of the grid font,
// so that the bars and junctions of consecutive lines join into unbroken
// column rules, as in a printed table (the font's own line height leaves a
// gap between them).
//
// Each cell is painted as a left-to-right run of its own at the place its
// width units give it, clipped to its column: right-to-left letters in an
// item name cannot carry the digits of the next cell across, and a glyph
// wider than its units cannot push the bars out of line.
class GridLineDelegate : public QStyledItemDelegate {
public:
    GridLineDelegate(int baseline, int halfPx, QObject *parent)
        : QStyledItemDelegate(parent), baseline_(baseline), halfPx_(halfPx)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QString text = o.text;
        o.text.clear();
        const QWidget *w = o.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        // Background, selection and focus as the style draws them.
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, w);
        const QPalette::ColorGroup group = !(o.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (o.state & QStyle::State_Active) ? QPalette::Normal
                                                                              : QPalette::Inactive;
        painter->save();
        painter->setFont(o.font);
        painter->setLayoutDirection(Qt::LeftToRight);
        painter->setPen(o.palette.color(
            group, (o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        const int x0 = o.rect.left() + 2;
        const int y = o.rect.top() + baseline_;
        const QChar bar(0x2502);
        for (const GridRun &run : GridRuns(text)) {
            const bool closed = run.text.endsWith(bar);
            const QString cell = closed ? run.text.chopped(1) : run.text;
            const int left = x0 + run.left / 90 * halfPx_;
            const int right = closed ? left + (GridWidth(cell) + 89) / 90 * halfPx_ : o.rect.right() + 1;
            painter->save();
            painter->setClipRect(QRect(left, o.rect.top(), std::max(0, right - left), o.rect.height()),
                                 Qt::IntersectClip);
            painter->drawText(QPoint(left, y), cell);
            painter->restore();
            if (closed)
                painter->drawText(QPoint(right, y), QString(bar));
        }
        painter->restore();
    }

private:
    int baseline_;
    int halfPx_;
};

}  // namespace

GridLineModel::GridLineModel(QObject *parent) : QAbstractListModel(parent) {}

int GridLineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant GridLineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= lines_.size())
        return {};
    if (role == Qt::DisplayRole)
        return lines_.at(index.row());
    if (role == Qt::SizeHintRole)
        return QSize(maxUnits_ / 90 * halfPx_ + 2 * halfPx_, rowPx_);
    return {};
}

void GridLineModel::append(const QString &line, const QString &id)
{
    append(QStringList{line}, QStringList{id});
}

void GridLineModel::append(const QStringList &lines, const QStringList &ids)
{
    if (lines.isEmpty())
        return;
    const int first = int(lines_.size());
    beginInsertRows(QModelIndex(), first, first + int(lines.size()) - 1);
    lines_ += lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ids_.append(i < ids.size() ? ids.at(i) : QString());
        // Widths are measured as lines come, so the size hint is always ready.
        maxUnits_ = std::max(maxUnits_, GridWidth(lines.at(i)));
    }
    endInsertRows();
}

void GridLineModel::clear()
{
    beginResetModel();
    lines_.clear();
    ids_.clear();
    maxUnits_ = 0;
    endResetModel();
}

void GridLineModel::setLine(int i, const QString &line)
{
    if (i < 0 || i >= lines_.size())
        return;
    // The widest line keeps its width: a shorter text only leaves room.
    lines_[i] = line;
    const QModelIndex at = index(i, 0);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
}

void GridLineModel::setMetrics(int halfWidthPx, int rowHeightPx)
{
    halfPx_ = std::max(1, halfWidthPx);
    rowPx_ = std::max(1, rowHeightPx);
}

GridList::GridList(QWidget *parent) : QListView(parent), model_(new GridLineModel(this))
{
    setFont(GridFont());
    const QFontMetrics fm(font());
    const QRect bar = fm.tightBoundingRect(QString(QChar(0x2502)));
    const bool barFits = bar.height() > 0 && bar.height() <= fm.height();
    const int halfPx = fm.horizontalAdvance(QLatin1Char('0'));
    model_->setMetrics(halfPx, barFits ? bar.height() : fm.height());
    setItemDelegate(new GridLineDelegate(barFits ? -bar.top() : fm.ascent(), halfPx, this));
    setModel(model_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &GridList::onSelectionChanged);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.row() == selectedLine())
            Q_EMIT lineActivated(index.row());
    });
}

QString GridList::line(int i) const
{
    return i >= 0 && i < count() ? lines().at(i) : QString();
}

QString GridList::id(int i) const
{
    return i >= 0 && i < ids().size() ? ids().at(i) : QString();
}

bool GridList::hasIds() const
{
    for (const QString &s : ids())
        if (!s.isEmpty())
            return true;
    return false;
}

void GridList::append(const QString &line, const QString &id)
{
    model_->append(line, id);
}

void GridList::append(const QStringList &lines, const QStringList &ids)
{
    model_->append(lines, ids);
}

void GridList::clear()
{
    model_->clear();
}

void GridList::setLine(int i, const QString &line)
{
    model_->setLine(i, line);
}

int GridList::selectedLine() const
{
    const QModelIndex current = selectionModel()->currentIndex();
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

QList<int> GridList::selectedLines() const
{
    QList<int> rows;
    for (const QModelIndex &i : selectionModel()->selectedRows())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void GridList::selectLine(int i)
{
    if (i < 0 || i >= count()) {
        selectionModel()->clear();
        return;
    }
    setCurrentIndex(model_->index(i));
}

void GridList::onSelectionChanged()
{
    if (inClick_)
        return;
    const int selected = selectedLine();
    if (selected < 0)
        return;
    const int target = GridClickLine(lines(), selected, remembered_);
    if (target != selected) {
        inClick_ = true;
        // A rule line passed over while several lines are selected leaves the
        // others selected; a single line moves as before.
        const bool several = selectionModel()->selectedRows().size() > 1;
        if (several)
            selectionModel()->select(model_->index(selected), QItemSelectionModel::Deselect);
        selectionModel()->setCurrentIndex(model_->index(target), several
                                                                     ? QItemSelectionModel::Select
                                                                     : QItemSelectionModel::ClearAndSelect);
        inClick_ = false;
    }
    remembered_ = target;
    Q_EMIT lineSelected(target);
}

GridSnapshot::GridSnapshot(GridList &list, const QList<QWidget *> &commands)
    : list_(list),
      lines_(list.lines()),
      ids_(list.ids()),
      selected_(list.selectedLine()),
      remembered_(list.rememberedLine()),
      commands_(commands)
{
    for (QWidget *w : commands_)
        enabled_.append(w && w->isEnabled());
}

void GridSnapshot::restore() const
{
    list_.clear();
    list_.append(lines_, ids_);
    // The click rule must not move the selection it puts back.
    list_.setRememberedLine(selected_);
    list_.selectLine(selected_);
    list_.setRememberedLine(remembered_);
    for (int i = 0; i < commands_.size(); ++i)
        if (QWidget *w = commands_.at(i))
            w->setEnabled(enabled_.at(i));
}
