#pragma once

#include <QString>
#include <QStringList>
#include <functional>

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

}  // namespace ScreenTexts
