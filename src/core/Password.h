#pragma once

#include <QString>

// Salted argon2id hash (libsodium crypto_pwhash_str). "" stays "" (no password);
// an empty result for a non-empty password means hashing failed.
QString HashPassword(const QString &plain);
// "" matches only ""; a stored hash is verified; any other stored value is a
// password from an older database and matches by exact comparison.
bool VerifyPassword(const QString &stored, const QString &typed);
