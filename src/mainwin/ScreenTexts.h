#pragma once

#include <QString>

// Texts of the main window's screens and the announcement value.
namespace ScreenTexts {

QString Caption();
QString Welcome();
// Mode 0: the vendor's web site, hotline and other products.
QString VendorHint();
// Mode 1.
QString LoginHint();
// Mode 2 without an announcement.
QString EntryHint(const QString &itemWord, const QString &qtyWord);

}  // namespace ScreenTexts
