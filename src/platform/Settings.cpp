#include "platform/Settings.h"

#include <sodium.h>

#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

#include "core/AppState.h"
#include "core/DeploymentFile.h"
#include "core/PrivateFiles.h"

namespace {

const QString kSealedPrefix = QStringLiteral("qbsb1:");    // libsodium secretbox, key file of the user
const QString kKeychainPrefix = QStringLiteral("qbkc1:");  // the secret lives in the desktop keychain

PlatformState &state()
{
    return App().Platform;
}

// "/" and "\" separate groups in QSettings; "%" escapes them, so it is
// escaped itself. Everything else round-trips through the INI codec.
QString escapeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
            case '%':
                out += QStringLiteral("%25");
                break;
            case '/':
                out += QStringLiteral("%2F");
                break;
            case '\\':
                out += QStringLiteral("%5C");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// File names may not hold these characters on any desktop.
QString fileNameOf(const QString &app)
{
    QString out;
    for (const QChar c : app) {
        if (QStringLiteral("%/\\:*?\"<>|").contains(c) || c.unicode() < 32)
            out += QLatin1Char('%') +
                   QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            out += c;
    }
    return out.isEmpty() ? QStringLiteral("%00") : out;
}

// Largest settings file read; anything bigger, or anything but a regular
// file (a FIFO would block the start), is left alone.
constexpr qint64 kMaxSettingsBytes = 16 * 1024 * 1024;

QString settingsFile(const QString &app)
{
    return QDir(SettingsFolder()).filePath(fileNameOf(app) + QStringLiteral(".ini"));
}

// The store of app; null when its file cannot be used. For writing, the
// folder and the file are made the user's alone first (0700, 0600): the
// settings hold remembered passwords, sealed or not.
std::unique_ptr<QSettings> open(const QString &app, bool writing = false)
{
#ifdef Q_OS_WIN
    Q_UNUSED(writing);
    // Where earlier installations kept the same entries.
    auto s = std::make_unique<QSettings>(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\") + escapeName(app),
        QSettings::NativeFormat);
#else
    const QString path = settingsFile(app);
    const QFileInfo fi(path);
    if (fi.exists() || fi.isSymLink()) {
        if (!fi.isFile() || fi.size() > kMaxSettingsBytes)
            return nullptr;
    }
    if (writing && (!MakePrivateFolder(SettingsFolder()) || !MakePrivateFile(path)))
        return nullptr;
    auto s = std::make_unique<QSettings>(path, QSettings::IniFormat);
#endif
    return s;
}

QString keyPath(const QString &section, const QString &key)
{
    return escapeName(section) + QLatin1Char('/') + escapeName(key);
}

// ---- libsodium secretbox with a per-user key ------------------------------------

QString keyFilePath()
{
    QString base = state().secretFolder;
    if (base.isEmpty())
        base =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/qingbu");
    return QDir(base).filePath(QStringLiteral("secret.key"));
}

void forgetSealedPasswords();

bool userKey(QByteArray &key, bool create)
{
    if (sodium_init() < 0)
        return false;
    const QString path = keyFilePath();
    const QFileInfo fi(path);
    if (IsPrivateFile(path)) {
        if (ReadRegularFile(path, crypto_secretbox_KEYBYTES, key) && key.size() == crypto_secretbox_KEYBYTES)
            return true;
        sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    } else if (fi.exists() || fi.isSymLink()) {
        // A key of another owner, or one that others could read or replace,
        // seals nothing: a new one takes its place, and what the old one
        // sealed is forgotten (the user types those passwords again).
        forgetSealedPasswords();
        create = true;
    }
    if (!create)
        return false;
    key.resize(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), static_cast<size_t>(key.size()));
    if (!MakePrivateFolder(fi.absolutePath()) || !WritePrivateFile(path, key)) {
        sodium_memzero(key.data(), static_cast<size_t>(key.size()));
        return false;
    }
    return true;
}

QString seal(const QString &plain)
{
    QByteArray key;
    if (!userKey(key, true))
        return {};
    const QByteArray msg = plain.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(msg.constData()),
                          static_cast<unsigned long long>(msg.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    return kSealedPrefix + QString::fromLatin1(box.toBase64());
}

QString unseal(const QString &stored, bool &ok)
{
    ok = false;
    const QByteArray box = QByteArray::fromBase64(stored.mid(kSealedPrefix.size()).toLatin1());
    if (box.size() < static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return {};
    QByteArray key;
    if (!userKey(key, false))
        return {};
    QByteArray msg(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const int rc = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(msg.data()), nonce + crypto_secretbox_NONCEBYTES,
        static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), nonce,
        reinterpret_cast<const unsigned char *>(key.constData()));
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    if (rc != 0)
        return {};
    ok = true;
    return QString::fromUtf8(msg);
}

void forgetSealedPasswords()
{
    const QDir folder(SettingsFolder());
    for (const QFileInfo &fi : folder.entryInfoList({QStringLiteral("*.ini")}, QDir::Files)) {
        if (fi.size() > kMaxSettingsBytes)
            continue;
        QSettings s(fi.absoluteFilePath(), QSettings::IniFormat);
        for (const QString &k : s.allKeys())
            if (s.value(k).toString().startsWith(kSealedPrefix))
                s.setValue(k, QString());
        s.sync();
    }
}

// ---- desktop keychain ------------------------------------------------------------

const QString kService = QStringLiteral("晴簿云记账");

// Runs a keychain job and waits for its answer, at most the keychain timeout.
// The job lives on the heap and deletes itself once it finished, so that an
// answer arriving after the wait (a keyring asking the user for a password)
// reaches a live job and only counts it done. While a job is still pending the
// keychain is not asked again: a late write could replace a newer value.
bool runJob(QKeychain::Job *job, QString *text = nullptr)
{
    PlatformState &p = state();
    if (p.keychainJobsPending > 0) {
        delete job;
        return false;
    }
    struct Outcome {
        bool finished = false;
        bool ok = false;
        QString text;
        QPointer<QEventLoop> loop;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    outcome->loop = &loop;
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *j) {
        --App().Platform.keychainJobsPending;
        outcome->finished = true;
        outcome->ok = j->error() == QKeychain::NoError;
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(j))
            outcome->text = read->textData();
        if (outcome->loop)
            outcome->loop->quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    ++p.keychainJobsPending;
    timer.start(p.keychainTimeoutMs);
    job->start();
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    outcome->loop = nullptr;
    if (!outcome->finished || !outcome->ok)
        return false;
    if (text)
        *text = outcome->text;
    return true;
}

bool keychainWrite(const QString &name, const QString &secret)
{
    if (!state().keychain)
        return false;
    auto *job = new QKeychain::WritePasswordJob(kService, QCoreApplication::instance());
    job->setKey(name);
    job->setTextData(secret);
    return runJob(job);
}

bool keychainRead(const QString &name, QString &secret)
{
    if (!state().keychain)
        return false;
    auto *job = new QKeychain::ReadPasswordJob(kService, QCoreApplication::instance());
    job->setKey(name);
    return runJob(job, &secret);
}

}  // namespace

QString SettingsFolder()
{
    if (!state().settingsFolder.isEmpty())
        return state().settingsFolder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/qingbu");
}

void SetSettingsFolder(const QString &folder)
{
    state().settingsFolder = folder;
}
void SetSecretFolder(const QString &folder)
{
    state().secretFolder = folder;
}
void SetKeychainEnabled(bool on)
{
    state().keychain = on;
}
void SetKeychainTimeout(int ms)
{
    state().keychainTimeoutMs = ms;
}
int KeychainJobsPending()
{
    return state().keychainJobsPending;
}

QString ReadSetting(const QString &app, const QString &section, const QString &key)
{
    auto s = open(app);
    return s ? s->value(keyPath(section, key)).toString() : QString();
}

void WriteSetting(const QString &app, const QString &section, const QString &key, const QString &value)
{
    auto s = open(app, true);
    if (!s)
        return;
    s->setValue(keyPath(section, key), value);
    s->sync();
}

QStringList ReadSettingRun(const QString &app, const QString &section,
                           const std::function<QString(int)> &keyOf, int max)
{
    auto s = open(app);
    QStringList out;
    for (int i = 0; s && i < max; ++i) {
        QString value = s->value(keyPath(section, keyOf(i))).toString();
        if (value.isEmpty())
            break;
        out << value;
    }
    return out;
}

QStringList ReadSettings(const QString &app, const QString &section, const QStringList &keys)
{
    auto s = open(app);
    QStringList out;
    for (const QString &key : keys)
        out << (s ? s->value(keyPath(section, key)).toString() : QString());
    return out;
}

void WriteSettings(const QString &app, const QString &section, const QList<QPair<QString, QString>> &entries)
{
    auto s = open(app, true);
    if (!s)
        return;
    for (const auto &[key, value] : entries)
        s->setValue(keyPath(section, key), value);
    s->sync();
}

QString ReadProtectedSetting(const QString &app, const QString &section, const QString &key)
{
    const QString stored = ReadSetting(app, section, key);
    if (stored.startsWith(kSealedPrefix)) {
        bool ok = false;
        const QString plain = unseal(stored, ok);
        return ok ? plain : QString();
    }
    if (stored.startsWith(kKeychainPrefix)) {
        QString secret;
        return keychainRead(stored.mid(kKeychainPrefix.size()), secret) ? secret : QString();
    }
    // A value an older installation stored in the clear.
    return stored;
}

void WriteProtectedSetting(const QString &app, const QString &section, const QString &key,
                           const QString &value)
{
    if (value.isEmpty()) {
        WriteSetting(app, section, key, QString());
        return;
    }
    const QString name = app + QLatin1Char('/') + section + QLatin1Char('/') + key;
    if (keychainWrite(name, value)) {
        WriteSetting(app, section, key, kKeychainPrefix + name);
        return;
    }
    // Never fall back to the clear: an unsealable value is not remembered.
    WriteSetting(app, section, key, seal(value));
}
