#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QString>
#include <QStringList>

// The lines of one grid list and, at the same index, the record id behind each
// line ("" for lines that are not data lines). Only the journal fills ids.
class GridLineModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit GridLineModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the line; SizeHintRole: one size for every row, as wide as
    // the widest line, so that a view with uniform item sizes scrolls to it.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QStringList &lines() const { return lines_; }
    const QStringList &ids() const { return ids_; }

    // Appends at the end; ids shorter than lines are filled with "".
    void append(const QString &line, const QString &id = QString());
    void append(const QStringList &lines, const QStringList &ids = QStringList());
    void clear();
    // Replaces the text of line i (its id stays).
    void setLine(int i, const QString &line);

    // Pixel size of half-width (90 units) and full-width (180 units) characters
    // and the row height used for the size hint.
    void setMetrics(int halfWidthPx, int rowHeightPx);

private:
    QStringList lines_;
    QStringList ids_;
    int maxUnits_ = 0;
    int halfPx_ = 8;
    int rowPx_ = 16;
};

// The list box of a grid window (objectName set by the window, e.g. "Lst"): a
// list view in GridFont() with uniform item sizes, so that a few hundred
// thousand lines show at once.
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

    int count() const { return model_->lines().size(); }
    const QStringList &lines() const { return model_->lines(); }
    // The id array kept in step with the lines (the journal's Lst2).
    const QStringList &ids() const { return model_->ids(); }
    // Line / id at i, "" outside the list.
    QString line(int i) const;
    QString id(int i) const;
    // Whether any line carries a non-empty id.
    bool hasIds() const;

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
    QStringList lines_;
    QStringList ids_;
    int selected_;
    int remembered_;
    QList<QWidget *> commands_;
    QList<bool> enabled_;
};
