#pragma once

#include <QList>
#include <QString>

#include "core/EntryRow.h"
#include "core/EntryStore.h"
#include "journal/JournalLogic.h"
#include "platform/Form.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The entry editor: records a missed entry at a chosen date and time
// (backfill), or replaces or deletes the entry selected in the journal
// (correction).
class MxEd : public Form {
    Q_OBJECT
public:
    enum Mode { Backfill = 1, Correction = 2 };

    explicit MxEd(QWidget *parent = nullptr);

    // Set by the journal before the editor is shown.
    int EditMode = Backfill;

    // The id of the entry read at activation ("" when none).
    const QString &entryId() const { return entryId_; }

    // Where the next new id starts within the minute of the time boxes: the
    // seconds (0..59) and the sequence (0..99) it counts up from.
    int idSeconds() const { return idSeconds_; }
    int idSequence() const { return idSequence_; }
    void setIdCounters(int seconds, int sequence);

protected:
    void onLoad() override;
    void onActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void layoutForMode();
    void onQuantityEdited(const QString &text);
    // The id prefix of the date boxes and the hundredths of the day the next
    // new id starts from (time boxes and counters).
    QString idPrefix() const;
    int idStart() const;
    // Counts on past the id just tried; a carry moves the minute and the hour.
    void countPast(const QString &id);
    void save();
    // Validation steps in order; the boxes show the cleaned texts afterwards.
    Journal::EntryCheck validate();
    void saveBackfill();
    void saveCorrection();
    void deleteEntry();
    void cancel();
    // The row the editor would store now, without its id.
    EntryRow rowToSave(const Journal::EntryCheck &c) const;
    void showSaved(const QString &item);
    void addItem(const QString &item);
    void hideNotice();

    QLabel *lab1_ = nullptr;
    QComboBox *cmbItm_ = nullptr;
    QLabel *lab2_ = nullptr;
    QLineEdit *txtSl_ = nullptr;
    QLineEdit *txtBz_ = nullptr;
    QList<QComboBox *> time_;
    QLabel *lab5_ = nullptr;
    QCheckBox *chk_ = nullptr;
    QList<QPushButton *> cmd_;
    QFrame *frmWait_ = nullptr;

    QString entryId_;
    bool activated_ = false;
    int idSeconds_ = 0;
    int idSequence_ = 0;
    // Its rows' time is the boxes', typed: the same entry again is one at the same time.
    EntryStore store_{true};
};

namespace Journal {
// Opens the entry editor modally over the journal: mode 1 backfill, 2 correction.
void ShowEditor(int mode, const QString &title);
}  // namespace Journal
