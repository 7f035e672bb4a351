#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {
// What a later start sends, and the running program's answer.
constexpr char ShowRequest[] = "show\n";
constexpr char ShowAnswer[] = "ok\n";
// A socket address holds at most 108 bytes with its terminating zero.
constexpr qsizetype MaxSocketPathBytes = 107;

QString UserKey()
{
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

// A folder only this user may enter; false when it cannot be had.
bool PrivateFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    const QFileInfo fi(folder);
#ifdef Q_OS_UNIX
    if (fi.ownerId() != ::getuid())
        return false;
#endif
    return QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
}  // namespace

SingleInstance::SingleInstance(const QStringList &deploymentFiles, QObject *parent)
    : QObject(parent), path_(SocketPath(deploymentFiles))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::SocketPath(const QStringList &deploymentFiles)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(UserKey().toUtf8());
    for (const QString &f : deploymentFiles) {
        h.addData(QByteArrayView("\0", 1));
        h.addData(f.toUtf8());
    }
    const QString name = QStringLiteral("qingbu-") + QString::fromLatin1(h.result().toHex().left(16));
#ifdef Q_OS_UNIX
    // The runtime folder is the user's own; one that is not is passed over.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo rt(runtime);
    if (!runtime.isEmpty() && rt.isDir() && rt.ownerId() == ::getuid())
        return QDir(runtime).filePath(name);
    const QString own =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/qingbu/run");
    const QString path = own + QLatin1Char('/') + name;
    if (QFile::encodeName(path).size() <= MaxSocketPathBytes)
        return path;
    return QDir::tempPath() + QStringLiteral("/qingbu-") + UserKey() + QLatin1Char('/') + name;
#else
    return name;
#endif
}

SingleInstance::Role SingleInstance::claim()
{
#ifdef Q_OS_UNIX
    if (!PrivateFolder(QFileInfo(path_).absolutePath())) {
        problem_ = QStringLiteral("无法建立文件夹 %1").arg(QFileInfo(path_).absolutePath());
        return Role::Alone;
    }
#endif
    // Two programs started at once must not both take the socket: the check
    // and the listening happen under one lock.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    // A lock held longer than that by a hung start is not waited for.
    lock.tryLock(5000);

    QLocalSocket peer;
    peer.connectToServer(path_);
    if (peer.waitForConnected(2000)) {
        peer.write(ShowRequest);
        peer.waitForBytesWritten(2000);
        // The answer says the request was taken; a program inside a long
        // statement takes it when it is free again, so no answer is no error.
        peer.waitForReadyRead(3000);
        peer.disconnectFromServer();
        return Role::Forwarded;
    }
    // Nobody listens: a socket left by a killed program is taken over.
    QLocalServer::removeServer(path_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_)) {
        problem_ = server_->errorString();
        delete server_;
        server_ = nullptr;
        return Role::Alone;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, s, [this, s] {
                // Anything but the one short request is dropped.
                if (!s->canReadLine()) {
                    if (s->bytesAvailable() > 64)
                        s->abort();
                    return;
                }
                const QByteArray line = s->readLine(64);
                if (line == ShowRequest) {
                    s->write(ShowAnswer);
                    s->flush();
                    request();
                }
                s->disconnectFromServer();
            });
        }
    });
    return Role::First;
}

void SingleInstance::request()
{
    if (!handler_) {
        pending_ = true;
        return;
    }
    // Never inside the call that read the socket.
    QTimer::singleShot(0, this, [this] { handler_(); });
}

void SingleInstance::setHandler(std::function<void()> handler)
{
    handler_ = std::move(handler);
    if (pending_) {
        pending_ = false;
        request();
    }
}
