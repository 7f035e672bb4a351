#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>

#include "core/EntryRow.h"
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

protected:
    void onLoad() override;
    void onActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void layoutForMode();
    void onQuantityEdited(const QString &text);
    // The next free id from the time and counter boxes; "" when the probe failed.
    QString newEntryId();
    void save();
    // Validation steps in order; the boxes show the cleaned texts afterwards.
    Journal::EntryCheck validate();
    void saveBackfill();
    void saveCorrection();
    void deleteEntry();
    void cancel();
    // How a write under a new id ended.
    enum class Written { Saved, Failed, Unconfirmed };
    Written writeUnderNewId(EntryRow &row, const std::function<QString(const EntryRow &row)> &write);
    // The row the editor would store now, without its id.
    EntryRow rowToSave(const Journal::EntryCheck &c) const;
    // Whether the unconfirmed row of an earlier press is this entry's and
    // stored: "1", "0" (or another entry's), "" when the check failed.
    QString earlierPressStored(const EntryRow &row);
    void showSaved(const QString &item);
    void addItem(const QString &item);
    void hideNotice();

    QLabel *lab1_ = nullptr;
    QComboBox *cmbItm_ = nullptr;
    QLabel *lab2_ = nullptr;
    QLineEdit *txtSl_ = nullptr;
    QLineEdit *txtBz_ = nullptr;
    QList<QComboBox *> time_;
    QList<QComboBox *> counters_;  // Cmb(5) seconds 0..59, Cmb(6) sequence 0..99
    QLabel *lab5_ = nullptr;
    QCheckBox *chk_ = nullptr;
    QList<QPushButton *> cmd_;
    QFrame *frmWait_ = nullptr;

    QString entryId_;
    bool activated_ = false;
    // A row sent whose answer never came and whose check failed as well: the
    // next save of the same entry looks for it before writing again.
    std::optional<EntryRow> unconfirmed_;
};

namespace Journal {
// Opens the entry editor modally over the journal: mode 1 backfill, 2 correction.
void ShowEditor(int mode, const QString &title);
}  // namespace Journal
