#pragma once

#include <QFrame>
#include <QHash>
#include <QString>
#include <functional>

#include "core/Pinyin.h"

class GridList;
class QLabel;
class QLineEdit;
class QPushButton;

// The find bar of a grid window: Ctrl+F opens it below the grid (which gives
// up the room), Enter, F3 or "下一个" find the next line containing the typed
// text, Shift+F3 or "上一个" the previous one, going round at either end; the
// line found is selected. Letters and digits also find an item by the pinyin
// initials or full pinyin of its name. "找不到" shows in the bar when no line
// holds the text. Esc closes the bar and gives the focus back to the grid.
class FindBar : public QFrame {
    Q_OBJECT
public:
    // itemOfLine gives the item name behind a line ("" for lines without one).
    static FindBar *Attach(GridList *list, std::function<QString(int)> itemOfLine);

    void open();
    void dismiss();
    // Finds from the selected line on; false (and "找不到") when no line matches.
    bool find(bool backwards);
    // Whether line i holds the text (or its item the pinyin).
    bool lineMatches(int i, const QString &typed) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FindBar(GridList *list, std::function<QString(int)> itemOfLine);
    bool itemMatches(const QString &item, const std::string &key) const;

    GridList *list_;
    std::function<QString(int)> itemOfLine_;
    QLineEdit *txt_;
    QLabel *lab_;
    QPushButton *next_;
    QPushButton *prev_;
    int listHeight_ = -1;
    mutable QHash<QString, std::vector<PinyinReader::Spelling>> spellings_;
};

// Cell `cell` of a line, trimmed: "" for a rule line and for text after the
// last bar.
QString GridCellText(const QString &line, int cell);
// The item cell of a summary or balance list line ("" for the header lines,
// the first separator and the totals line).
QString ReportItemCell(const GridList &list, int i);
