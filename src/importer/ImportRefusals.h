#pragma once

#include <QString>

#include "importer/ImportRead.h"

// Why a file was not read, in the words the import window shows.
namespace ImportRefusals {
QString FileTooLarge();
QString TooManyLines();
QString TooManyPastedLines();
QString TooManyRows();
QString TooManyCells();
QString UnpacksTooLarge();
QString Damaged();
QString NotWorkbook();
QString OldWorkbook();
QString NotText();
QString UnknownEncoding();
QString OpenQuote(int line);
QString Unreadable(const QString &path);
// A table that holds only the refusal.
ImportTable Table(const QString &refusal);
}  // namespace ImportRefusals
