#pragma once

#include <QString>
#include <functional>

// Texts of the main window's screens and the announcement value.
namespace ScreenTexts {

// The largest even size from largest down to smallest for which fits holds
// (smallest when none does), found by halving the range of sizes: fits is
// called O(log n) times for n sizes, whatever the text.
int FitPixelSize(int largest, int smallest, const std::function<bool(int)> &fits);

QString Caption();
QString Welcome();
// Mode 0: the vendor's web site, hotline and other products.
QString VendorHint();
// Mode 1.
QString LoginHint();
// Mode 2 without an announcement.
QString EntryHint(const QString &itemWord, const QString &qtyWord);

}  // namespace ScreenTexts
