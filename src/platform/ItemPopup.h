#pragma once

#include <QFrame>

#include "core/Pinyin.h"

class QComboBox;
class QListWidget;

// The list of matching items that opens under an editable item box while the
// user types in it: by name, pinyin initials or full pinyin (PinyinIndex).
//
// The box keeps the keyboard focus and its text stays as typed. While the
// list is open, Up and Down move its highlight without touching the box; Enter
// or a click on a highlighted entry selects that entry of the box exactly as
// the box's own drop-down does (the box's index, text and activation signals),
// and that Enter does nothing else; Esc closes the list. With no entry
// highlighted, and with the list closed, every key goes to the box as before.
class QLineEdit;

class ItemPopup : public QFrame {
    Q_OBJECT
public:
    // Attaches a pop-up to box (which must be editable); it lives as the box's
    // child.
    static ItemPopup *Attach(QComboBox *box);

    bool isOpen() const { return isVisible(); }
    // The entries offered, in their order, and the highlighted one (-1 none).
    QStringList offered() const;
    int highlighted() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ItemPopup(QComboBox *box);
    void refilter();
    void open(int rows);
    void dismiss();
    void moveHighlight(int step);
    void take(int row);
    void watchKeysFirst();

    QComboBox *box_;
    // Kept apart: while the box is being destroyed its line edit still gets
    // events, and the box can no longer be asked for it.
    QLineEdit *edit_;
    QListWidget *list_;
    PinyinIndex index_;
    bool stale_ = true;
    QList<int> entries_;  // box index of each offered row
};
