#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/ConnectionCheck.h"

struct AppState;

// Texts of the main window's screens and the announcement value.
namespace ScreenTexts {

// The largest even size from largest down to smallest for which fits holds
// (smallest when none does), found by halving the range of sizes: fits is
// called O(log n) times for n sizes, whatever the text.
int FitPixelSize(int largest, int smallest, const std::function<bool(int)> &fits);

QString Caption();
QString Welcome();
// The vendor's other products, recommended in the help menu and, unless the
// deployment names its own lines, on the ledger-management screen.
QStringList OtherProducts();
// Mode 0: the vendor's web site and hotline where configured, and the product
// lines (the deployment's, else a recommendation of OtherProducts()).
QString VendorHint();
// The about box: the title and version, then each contact line configured
// (the deployment's about lines, else its web site and hotline).
QString AboutText();
// Mode 1.
QString LoginHint();
// Mode 2 without an announcement.
QString EntryHint(const QString &itemWord, const QString &qtyWord);

// The status line under the main window's controls, part by part; a part the
// screen has not (no operator before the login) is "".
struct Status {
    QString who;     // "操作员：…" (bookkeeping)
    QString ledger;  // "账本：…" (login and bookkeeping)
    QString where;   // the file, or the server and database with the link's encryption
    QString saved;   // "上次保存：…" (bookkeeping)
    QStringList parts() const;
};
// lastSave: this session's last stored write, a quick entry's or any other
// window's (invalid: none yet);
// its date shows only when it is not `today`.
Status StatusOf(int mode, const AppState &a, LinkCrypt link, const QDateTime &lastSave, const QDate &today);

}  // namespace ScreenTexts
