#pragma once

#include <QString>

// The classic Like test, letter case significant: "*" any run of characters,
// "?" one character, "#" one digit 0-9, "[list]" one character of the list,
// "[!list]" one character not in it, "a-z" inside brackets a range. Every other
// character matches itself. Pattern characters that come from data keep their
// meaning (an item "[A]" in "*[A]*" matches a text containing "A").
bool LikeMatch(const QString &text, const QString &pattern);
