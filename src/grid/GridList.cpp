/*
 * Holds the lines of a grid list compactly, shows them with column rules that join, and keeps the
 * selection off rule lines. Each row in the model is a number pointing either to a stored text or
 * to a record composed on reading, so long lists stay small. The list view passes appends and
 * clears to the model, while the delegate paints each line cell by cell from its width units.
 * Selection changes go through onSelectionChanged, which may move the current line before it emits
 * lineSelected. The free functions at the end fill the list for a layout: header first, since it
 * clears, closing lines last.
 */
#include "grid/GridList.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "core/AppState.h"
#include "grid/GridSelection.h"
#include "platform/Fonts.h"
#include "platform/Ui.h"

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
        // The style paints from this option, so the text is removed first; otherwise it would be
        // drawn twice, once as one long run.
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
        if (IsGridRuleLine(text)) {
            // A rule line is drawn a character at a time at its own place: at
            // a scale that makes a character's width fractional (125 %) the
            // advances of one long run add up, and its junctions would drift
            // away from the bars of the lines between.
            int units = 0;
            for (const QChar c : text) {
                // The division comes first, so positions step in whole half-widths: with halfPx_
                // 8, a character after 540 units starts at 540 / 90 * 8 = 48 px.
                painter->drawText(QPoint(x0 + units / 90 * halfPx_, y), QString(c));
                units += GridWidth(QString(c));
            }
            painter->restore();
            return;
        }
        const QChar bar(0x2502);
        for (const GridRun &run : GridRuns(text)) {
            // A run ending in a bar is a closed cell whose width comes from its text; the last
            // run, without one, may use the rest of the row.
            const bool closed = run.text.endsWith(bar);
            const QString cell = closed ? run.text.chopped(1) : run.text;
            const int left = x0 + run.left / 90 * halfPx_;
            // Adding 89 rounds up to a whole half-width: 450 units give 5, and 451 would give 6,
            // so the bar never lands inside the cell's last unit.
            const int right = closed ? left + (GridWidth(cell) + 89) / 90 * halfPx_ : o.rect.right() + 1;
            painter->save();
            // IntersectClip narrows the clip the painter already has instead of replacing it.
            painter->setClipRect(QRect(left, o.rect.top(), std::max(0, right - left), o.rect.height()),
                                 Qt::IntersectClip);
            painter->drawText(QPoint(left, y), cell);
            painter->restore();
            // Drawn after the restore, because the bar starts at the cell's right edge and the
            // cell's clip would cut it off.
            if (closed)
                painter->drawText(QPoint(right, y), QString(bar));
        }
        painter->restore();
    }

private:
    // Pixels from the top of a row down to the text baseline.
    int baseline_;
    // Pixels for 90 width units, the same value the model uses for its size hint.
    int halfPx_;
};

}  // namespace

GridLineModel::GridLineModel(QObject *parent) : QAbstractListModel(parent) {}

int GridLineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant GridLineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole)
        return line(index.row());
    // Two half-widths are added as margin: 7200 units at 8 px give 80 * 8 + 16 = 656 px.
    if (role == Qt::SizeHintRole)
        return QSize(maxUnits_ / 90 * halfPx_ + 2 * halfPx_, rowPx_);
    if (role == Qt::AccessibleTextRole)
        return GridSpokenLine(captionLine(), line(index.row()));
    return {};
}

// Looks at no more than the first three lines and skips rule lines and lines whose cells are all
// empty. Without a match the result is an empty string.
QString GridLineModel::captionLine() const
{
    for (int i = 0; i < std::min(count(), 3); ++i) {
        const QString l = line(i);
        if (IsGridRuleLine(l))
            continue;
        const QStringList cells = GridSpokenCells(l);
        if (std::any_of(cells.begin(), cells.end(), [](const QString &c) { return !c.isEmpty(); }))
            return l;
    }
    return {};
}

QString GridLineModel::line(int i) const
{
    if (i < 0 || i >= count())
        return {};
    // Record 0 is stored as -1 and record 4 as -5, so the sign alone tells the two kinds of row
    // apart and text index 0 stays usable.
    const qint32 r = rows_[size_t(i)];
    if (r >= 0)
        return texts_.at(r);
    return records_ ? records_->line(-1 - r) : QString();
}

QString GridLineModel::id(int i) const
{
    if (i < 0 || i >= count())
        return {};
    const qint32 r = rows_[size_t(i)];
    if (r >= 0)
        return textIds_.at(r);
    return records_ ? records_->id(-1 - r) : QString();
}

int GridLineModel::record(int i) const
{
    if (i < 0 || i >= count() || !records_)
        return -1;
    const qint32 r = rows_[size_t(i)];
    return r >= 0 ? -1 : -1 - r;
}

QStringList GridLineModel::lines() const
{
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i)
        out.append(line(i));
    return out;
}

QStringList GridLineModel::ids() const
{
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i)
        out.append(id(i));
    return out;
}

bool GridLineModel::hasIds() const
{
    for (int i = 0; i < count(); ++i) {
        const qint32 r = rows_[size_t(i)];
        if (r < 0 ? !id(i).isEmpty() : !textIds_.at(r).isEmpty())
            return true;
    }
    return false;
}

// Returns the index to store in rows_. Only the last text is compared, which keeps appending cheap
// however long the list is; equal texts further back are stored again.
int GridLineModel::addText(const QString &line, const QString &id)
{
    // Rule lines repeat after every entry: one text serves them all.
    if (!texts_.isEmpty() && texts_.constLast() == line && textIds_.constLast() == id)
        return int(texts_.size()) - 1;
    texts_.append(line);
    textIds_.append(id);
    // Widths are measured as lines come, so the size hint is always ready.
    maxUnits_ = std::max(maxUnits_, GridWidth(line));
    return int(texts_.size()) - 1;
}

void GridLineModel::append(const QString &line, const QString &id)
{
    append(QStringList{line}, QStringList{id});
}

void GridLineModel::append(const QStringList &lines, const QStringList &ids)
{
    // An empty insertion would announce a last row before the first, which beginInsertRows does
    // not allow.
    if (lines.isEmpty())
        return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + int(lines.size()) - 1);
    for (qsizetype i = 0; i < lines.size(); ++i)
        rows_.push_back(addText(lines.at(i), i < ids.size() ? ids.at(i) : QString()));
    endInsertRows();
}

// Needs setRecords first; without records nothing is appended. With 10 rows present, first 4 and n
// 3, rows 10 to 15 become -5, a, -6, a, -7, a, where a is the single stored copy of the line
// after.
void GridLineModel::appendRecords(int first, int n, const QString &after)
{
    if (n <= 0 || !records_)
        return;
    const int at = count();
    beginInsertRows(QModelIndex(), at, at + 2 * n - 1);
    const qint32 a = addText(after, QString());
    for (int k = first; k < first + n; ++k) {
        rows_.push_back(-1 - k);
        rows_.push_back(a);
        maxUnits_ = std::max(maxUnits_, records_->width(k));
    }
    endInsertRows();
}

// Sends no signal to the views. Record rows already in the list would be read from the new
// records, so set them before appending.
void GridLineModel::setRecords(std::shared_ptr<const GridRecords> records)
{
    records_ = std::move(records);
}

// The reset makes the selection model drop its selection without emitting selectionChanged, so the
// click rule does not run here and the list's remembered line survives.
void GridLineModel::clear()
{
    beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    texts_.clear();
    textIds_.clear();
    records_.reset();
    maxUnits_ = 0;
    endResetModel();
}

void GridLineModel::setLine(int i, const QString &line)
{
    if (i < 0 || i >= count())
        return;
    // The widest line keeps its width: a shorter text only leaves room.
    const QString keptId = id(i);
    // Stored as a new text, never written over the old one, because other rows may share that
    // index. A record row turns into a text row here, so record(i) is -1 afterwards, while the id
    // read above is kept.
    texts_.append(line);
    textIds_.append(keptId);
    rows_[size_t(i)] = qint32(texts_.size() - 1);
    const QModelIndex at = index(i, 0);
    Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
}

// Swaps everything inside one reset, so no view reads rows against the wrong texts or records. The
// pixel metrics are not part of the contents and stay.
void GridLineModel::setContents(const Contents &c)
{
    beginResetModel();
    rows_ = c.rows;
    texts_ = c.texts;
    textIds_ = c.textIds;
    records_ = c.records;
    maxUnits_ = c.maxUnits;
    endResetModel();
}

// Values below 1 are raised to 1, so a row never has zero size. No signal is sent, which is why
// the list sets the metrics before it attaches the model.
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
    // If the bar has no height or is taller than the font's line, the row falls back to the font's
    // height and ascent.
    const bool barFits = bar.height() > 0 && bar.height() <= fm.height();
    const int halfPx = fm.horizontalAdvance(QLatin1Char('0'));
    model_->setMetrics(halfPx, barFits ? bar.height() : fm.height());
    // The rectangle is relative to the baseline, so its top is negative: top -14 and height 18
    // give an 18 px row with the baseline 14 px down.
    setItemDelegate(new GridLineDelegate(barFits ? -bar.top() : fm.ascent(), halfPx, this));
    setModel(model_);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would listen to the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &GridList::onSelectionChanged);
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.row() == selectedLine())
            Q_EMIT lineActivated(index.row());
    });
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

// A Ctrl click can deselect the line that stays current, so being current is not enough.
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
    // The selection model gives rows in no promised order.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void GridList::selectLine(int i)
{
    if (i < 0 || i >= count()) {
        // Also drops the current index. onSelectionChanged then finds no selected line and
        // returns, so the remembered line stays.
        selectionModel()->clear();
        return;
    }
    setCurrentIndex(model_->index(i));
}

// Runs the click rule once per change. The moves below emit selectionChanged again at once, and
// inClick_ makes those nested calls return, so lineSelected is emitted once, for the final line.
void GridList::onSelectionChanged()
{
    if (inClick_)
        return;
    const int selected = selectedLine();
    if (selected < 0)
        return;
    const int target = GridClickLine(*model_, selected, remembered_);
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
    // Stored before the signal, so a slot asking for rememberedLine() already gets the new line.
    remembered_ = target;
    Q_EMIT lineSelected(target);
}

// Keeps a reference to the list and plain pointers to the commands, so both must outlive the
// snapshot. Take it before GridHeader, which clears the list and disables the commands.
GridSnapshot::GridSnapshot(GridList &list, const QList<QWidget *> &commands)
    : list_(list),
      contents_(list.lineModel()->contents()),
      selected_(list.selectedLine()),
      remembered_(list.rememberedLine()),
      commands_(commands)
{
    // A null command is recorded as false rather than skipped, so both lists keep the same
    // indexes.
    for (QWidget *w : commands_)
        enabled_.append(w && w->isEnabled());
}

// Contents go back first, because selectLine checks its index against the current count. Selecting
// overwrites the remembered line, so the saved one is set again afterwards.
void GridSnapshot::restore() const
{
    list_.lineModel()->setContents(contents_);
    // The click rule must not move the selection it puts back.
    list_.setRememberedLine(selected_);
    list_.selectLine(selected_);
    list_.setRememberedLine(remembered_);
    for (int i = 0; i < commands_.size(); ++i)
        if (QWidget *w = commands_.at(i))
            w->setEnabled(enabled_.at(i));
}

void GridRule(GridList &list, GridLayout layout, GridRuleKind kind)
{
    list.append(GridRuleLine(layout, kind));
}

void GridHeader(GridList &list, GridLayout layout, const QList<QWidget *> &toDisable)
{
    list.clear();
    list.append(GridHeaderLines(layout, App().ItemWord, App().QtyWord));
    // Needed because clear() keeps the remembered line.
    if (layout == GridLayout::Balance)
        list.setRememberedLine(-1);
    for (QWidget *w : toDisable)
        if (w)
            Ui::SetEnabled(w, false);
}

void GridClosingLines(GridList &list, GridLayout layout)
{
    list.append(GridClosingLineTexts(layout));
}

QString GridItemOfLine(const GridList &list, int index, const QComboBox &chooser)
{
    QStringList entries;
    entries.reserve(chooser.count());
    for (int i = 0; i < chooser.count(); ++i)
        entries.append(chooser.itemText(i));
    return GridItemOfLine(list.gridLines(), index, entries);
}

// When GridRestoreLine yields no line, the selection is left alone. Otherwise selectLine is used,
// so a changed selection passes through the click rule and emits lineSelected as a user's click
// would.
void RestoreListSelection(GridList &list)
{
    if (const auto r = GridRestoreLine(list.gridLines(), list.selectedLine(), list.rememberedLine()))
        list.selectLine(*r);
}
