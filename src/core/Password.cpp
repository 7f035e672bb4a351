/*
 * Hashes a typed password into a self-contained argon2id string and checks typed text against a
 * stored value. The stored value alone picks the check: empty, recognised hash prefix, or exact
 * comparison. Hashing and hash verification go through the same one-time library start-up and wipe
 * their UTF-8 copy of the password before returning.
 */
#include "core/Password.h"

#include <sodium.h>

#include <QByteArray>

#include "core/ProcessGuard.h"

namespace {

bool SodiumReady()
{
    // A static local runs sodium_init() once; its result 1, meaning already initialised, also
    // counts as ready.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool LooksLikeHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

}  // namespace

QString HashPassword(const QString &plain)
{
    if (plain.isEmpty())
        return QStringLiteral("");
    QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES] = {};
    const bool hashed =
        SodiumReady() &&
        crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) == 0;
    WipeBytes(utf8);
    if (!hashed) {
        // Never "" for a password, nor the plain text: the caller sees the
        // failure and stores nothing.
        return {};
    }
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString &stored, const QString &typed)
{
    if (stored.isEmpty())
        return typed.isEmpty();
    // A fixed-width column pads the hash with blanks.
    const QString hash = stored.trimmed();
    if (!LooksLikeHash(hash))
        return stored == typed;
    if (typed.isEmpty() || !SodiumReady())
        return false;
    const QByteArray h = hash.toLatin1();
    QByteArray t = typed.toUtf8();
    // Salt and cost settings are read from the hash itself, so changing the limits in HashPassword
    // leaves older hashes verifiable.
    const bool ok = crypto_pwhash_str_verify(h.constData(), t.constData(),
                                             static_cast<unsigned long long>(t.size())) == 0;
    WipeBytes(t);
    return ok;
}
