#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "grid/Grid.h"

class QComboBox;

// The lines of one grid list and, at the same index, the record id behind each
// line ("" for lines that are not data lines). Only the journal fills ids.
// Lines are plain texts or records of a GridRecords, composed when read.
class GridLineModel : public QAbstractListModel, public GridLines {
    Q_OBJECT
public:
    explicit GridLineModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the line; SizeHintRole: one size for every row, as wide as
    // the widest line, so that a view with uniform item sizes scrolls to it;
    // AccessibleTextRole: the line as a screen reader says it, each value
    // with its column's title (GridSpokenLine).
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int count() const override { return int(rows_.size()); }
    QString line(int i) const override;
    QString id(int i) const override;
    // The record composed on line i, -1 for a line of text.
    int record(int i) const override;
    const GridRecords *records() const override { return records_.get(); }
    // Every line and every id, composed (for tests and small lists).
    QStringList lines() const;
    QStringList ids() const;
    bool hasIds() const;

    // Appends at the end; ids shorter than lines are filled with "". A line
    // equal to the text appended last (with the same id) shares its storage.
    void append(const QString &line, const QString &id = QString());
    void append(const QStringList &lines, const QStringList &ids = QStringList());
    // Appends the lines of records first .. first + n - 1, each followed by
    // the line after (with an empty id).
    void appendRecords(int first, int n, const QString &after);
    // The records composed by appendRecords; clear() forgets them.
    void setRecords(std::shared_ptr<const GridRecords> records);
    void clear();
    // Replaces the text of line i (its id stays).
    void setLine(int i, const QString &line);

    // Everything the model holds, to be put back as it was (the records are
    // shared, not copied).
    struct Contents {
        std::vector<qint32> rows;
        QStringList texts;
        QStringList textIds;
        std::shared_ptr<const GridRecords> records;
        int maxUnits = 0;
    };
    Contents contents() const { return {rows_, texts_, textIds_, records_, maxUnits_}; }
    void setContents(const Contents &c);

    // Pixel size of half-width (90 units) and full-width (180 units) characters
    // and the row height used for the size hint.
    void setMetrics(int halfWidthPx, int rowHeightPx);

private:
    int addText(const QString &line, const QString &id);
    // The caption line the titles of the columns come from: the first of the
    // header lines with a title in it.
    QString captionLine() const;

    // Per line: >= 0 an index into texts_, < 0 the record -1 - value.
    std::vector<qint32> rows_;
    QStringList texts_;
    QStringList textIds_;
    std::shared_ptr<const GridRecords> records_;
    int maxUnits_ = 0;
    int halfPx_ = 8;
    int rowPx_ = 16;
};

// The list box of a grid window (objectName set by the window, e.g. "Lst"): a
// list view in GridFont() with uniform item sizes, so that a million
// lines show at once.
//
// Shift and Ctrl select several lines (for copying them); the current line,
// the one last clicked or moved to, is the selected line the window's
// commands act on. Every move of it, by the user or by the program, runs the
// grid's click rule: a rule line is passed over in the direction of travel
// from the remembered line (GridClickLine), and the remembered line becomes
// the line finally selected. lineSelected is emitted after that.
class GridList : public QListView {
    Q_OBJECT
public:
    explicit GridList(QWidget *parent = nullptr);

    GridLineModel *lineModel() const { return model_; }
    // The lines as the grid functions read them.
    const GridLines &gridLines() const { return *model_; }

    int count() const { return model_->count(); }
    // Every line / id, composed (copies: for tests and small lists).
    QStringList lines() const { return model_->lines(); }
    // The id array kept in step with the lines (the journal's Lst2).
    QStringList ids() const { return model_->ids(); }
    // Line / id at i, "" outside the list.
    QString line(int i) const { return model_->line(i); }
    QString id(int i) const { return model_->id(i); }
    // Whether any line carries a non-empty id.
    bool hasIds() const { return model_->hasIds(); }

    void append(const QString &line, const QString &id = QString());
    void append(const QStringList &lines, const QStringList &ids = QStringList());
    // Clears lines and ids together; the remembered line is kept.
    void clear();
    // Replaces the text of line i (its id stays).
    void setLine(int i, const QString &line);

    // The current line when it is selected, -1 for none.
    int selectedLine() const;
    // Every selected line, in list order.
    QList<int> selectedLines() const;
    // Selects line i (which runs the click rule); -1 or an index outside the
    // list clears the selection.
    void selectLine(int i);

    // Index of the last selected line, -1 for none.
    int rememberedLine() const { return remembered_; }
    void setRememberedLine(int i) { remembered_ = i; }

Q_SIGNALS:
    // After the click rule ran for a new selection; row is the selected line.
    void lineSelected(int row);
    // A double click on a line that stayed selected. A double click on a
    // line the click rule left (a rule or blank line) leads nowhere, even
    // though a neighbour is selected now.
    void lineActivated(int row);

private:
    void onSelectionChanged();

    GridLineModel *model_;
    int remembered_ = -1;
    bool inClick_ = false;
};

// What a grid window shows before a query: its lines, ids, selection and the
// enabled state of the commands the query disables. A query that fails puts
// it all back, so that a failure never looks like an empty or partial table.
class GridSnapshot {
public:
    GridSnapshot(GridList &list, const QList<QWidget *> &commands);
    void restore() const;

private:
    GridList &list_;
    GridLineModel::Contents contents_;
    int selected_;
    int remembered_;
    QList<QWidget *> commands_;
    QList<bool> enabled_;
};

// ---- a window's list as the grid functions fill and read it --------------------

// Appends one rule line (with an empty id).
void GridRule(GridList &list, GridLayout layout, GridRuleKind kind);
// Clears the list (lines and ids), appends the two header lines with empty ids
// and disables each widget of toDisable (the window's Cmd(1), for the journal
// also Cmd(4)..Cmd(6)). The balance list also forgets its remembered line.
// The words come from App().ItemWord / App().QtyWord.
void GridHeader(GridList &list, GridLayout layout, const QList<QWidget *> &toDisable = {});
// Appends the three closing lines with empty ids.
void GridClosingLines(GridList &list, GridLayout layout);
// GridItemOfLine over the list's lines and the chooser's entries.
QString GridItemOfLine(const GridList &list, int index, const QComboBox &chooser);
// Re-selects the journal's remembered line after its list was rebuilt
// (GridRestoreLine).
void RestoreListSelection(GridList &list);
