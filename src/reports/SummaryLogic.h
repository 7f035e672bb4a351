#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "core/LedgerContext.h"

struct Dialect;

// The four amounts of one item in one period; decrease is a magnitude (>= 0).
struct SummaryAmounts {
    double opening = 0;
    double increase = 0;
    double decrease = 0;
    double closing() const { return opening + increase - decrease; }
};

// Which items a summary run counts, from the chooser's item names (entries 2
// on), the chooser text after CleanTxt, the all-items entry and the match mode.
struct SummaryChoice {
    enum class Outcome { Items, NoContains, NoEqual };
    Outcome outcome = Outcome::Items;
    QStringList items;
};
SummaryChoice ChooseSummaryItems(const QStringList &names, const QString &cleanedText,
                                 const QString &allItemsEntry, bool contains);

// The messages for a chooser text that matches nothing (text as typed).
QString NoContainsMessage(const QString &typed, const QString &itemWord);
QString NoEqualMessage(const QString &typed, const QString &itemWord);

// The hide option: an item is left out when each of its four columns shows 0
// (as NumStr writes it), not merely when the four amounts add up to 0 - an
// item with a decrease of 5 and a closing of -5 has moved and stays listed.
bool SummaryItemHidden(const SummaryAmounts &a);

// The amounts of the ledger's items for the period [from, to] (from
// inclusive for the period sums, exclusive for the opening), read with one
// grouped statement; with onlyItem not empty only that item is read. Items
// without rows are missing from the result (all amounts 0). A failed statement
// gives an empty result. *statements is increased by the statements sent.
class SummarySums {
public:
    // False when the statement failed (the sums are then empty).
    bool read(const LedgerContext &ledger, const Period &period, const QString &onlyItem = QString(),
              int *statements = nullptr);
    SummaryAmounts of(const QString &item) const;
    int size() const { return sums_.size(); }

private:
    QString key(const QString &item) const;
    QHash<QString, SummaryAmounts> sums_;
    const Dialect *dialect_ = nullptr;
};
