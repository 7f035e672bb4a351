#include "support/MitmProxy.h"

#include "support/Sockets.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr quint32 kSslRequest = 80877103;
constexpr quint32 kGssRequest = 80877104;
constexpr quint32 kCancelRequest = 80877102;

quint32 Be32(const char *p)
{
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

void PutBe32(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// One typed message: its type byte, then the length of itself and the body.
QByteArray Message(char type, const QByteArray &body)
{
    QByteArray m(1, type);
    PutBe32(m, quint32(body.size() + 4));
    return m + body;
}

struct SslFree {
    void operator()(SSL *s) const { SSL_free(s); }
};

// One side of a relayed connection: a blocking socket, in the clear or
// under TLS.
struct Link {
    int fd = -1;
    std::unique_ptr<SSL, SslFree> ssl;

    // Reads what is there (blocking until something is): bytes read, 0 when
    // only a TLS record without data came (a session ticket), -1 when closed.
    qsizetype readSome(char *buf, int n)
    {
        if (!ssl) {
            const ssize_t r = ::recv(fd, buf, size_t(n), 0);
            return r > 0 ? r : -1;
        }
        const int r = SSL_read(ssl.get(), buf, n);
        if (r > 0)
            return r;
        const int e = SSL_get_error(ssl.get(), r);
        return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? 0 : -1;
    }
    bool readExact(char *buf, qsizetype n)
    {
        while (n > 0) {
            const qsizetype r = readSome(buf, int(n));
            if (r < 0)
                return false;
            buf += r;
            n -= r;
        }
        return true;
    }
    bool write(const QByteArray &data)
    {
        if (!ssl)
            return Sockets::WriteAll(fd, data.constData(), data.size());
        return data.isEmpty() || SSL_write(ssl.get(), data.constData(), int(data.size())) == data.size();
    }
    bool pending() const { return ssl && SSL_pending(ssl.get()) > 0; }
    // Puts the link under TLS; false when the handshake failed.
    bool startTls(SSL_CTX *ctx, bool asServer)
    {
        ssl.reset(SSL_new(ctx));
        if (!ssl)
            return false;
        // A session ticket must not block a read that waits for data.
        SSL_clear_mode(ssl.get(), SSL_MODE_AUTO_RETRY);
        SSL_set_fd(ssl.get(), fd);
        const int r = asServer ? SSL_accept(ssl.get()) : SSL_connect(ssl.get());
        ERR_clear_error();
        return r == 1;
    }
};

// Reads an untyped start-up packet (length first): the whole packet.
bool ReadPacket(Link &l, QByteArray &packet)
{
    char head[4];
    if (!l.readExact(head, 4))
        return false;
    const quint32 len = Be32(head);
    if (len < 8 || len > 10000)
        return false;
    packet = QByteArray(head, 4) + QByteArray(qsizetype(len - 4), '\0');
    return l.readExact(packet.data() + 4, len - 4);
}

// Takes the complete typed messages off the front of buf.
QList<QByteArray> TakeMessages(QByteArray &buf)
{
    QList<QByteArray> out;
    while (buf.size() >= 5) {
        const qsizetype len = 1 + qsizetype(Be32(buf.constData() + 1));
        if (buf.size() < len)
            break;
        out << buf.left(len);
        buf.remove(0, len);
    }
    return out;
}

}  // namespace

struct MitmProxy::State {
    QString host;
    int targetPort = 0;
    Setup setup;
    int listenFd = -1;
    int port = 0;
    int wakeRead = -1;
    int wakeWrite = -1;
    SSL_CTX *serverCtx = nullptr;  // towards the client
    SSL_CTX *clientCtx = nullptr;  // towards the real server
    std::thread acceptor;
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::atomic<int> handshakes{0};

    mutable std::mutex mutex;  // guards everything below
    std::vector<std::thread> workers;
    std::set<int> liveFds;
    QStringList statements;
    QList<QByteArray> passwords;

    void track(int fd)
    {
        std::lock_guard lock(mutex);
        liveFds.insert(fd);
    }
    void release(Link &l)
    {
        std::lock_guard lock(mutex);
        if (l.fd >= 0)
            liveFds.erase(l.fd);
        l.ssl.reset();
        Sockets::Close(l.fd);
    }

    // A client message on its way to the server: note statements and
    // passwords. lastAuth is the last authentication request the client saw.
    void watchClient(const QByteArray &m, quint32 lastAuth)
    {
        std::lock_guard lock(mutex);
        const char type = m.at(0);
        const QByteArray body = m.mid(5);
        if (type == 'Q') {
            statements << QString::fromUtf8(body.constData());
        } else if (type == 'P') {
            const qsizetype nameEnd = body.indexOf('\0');
            statements << QString::fromUtf8(body.constData() + nameEnd + 1);
        } else if (type == 'p' && (lastAuth == 3 || lastAuth == 5)) {
            passwords << body.left(body.indexOf('\0'));
        }
    }

    // A server message on its way to the client, rewritten as the setup says.
    QByteArray fromServer(const QByteArray &m, quint32 &lastAuth)
    {
        if (m.at(0) != 'R' || m.size() < 9)
            return m;
        lastAuth = Be32(m.constData() + 5);
        // A client in the clear refuses an offer of channel binding, which
        // only a TLS connection has: stripping TLS cuts the offer too.
        const bool cut = setup.auth == Auth::ScramWithoutPlus || setup.clientTls == ClientTls::Strip;
        if (lastAuth != 10 || !cut)
            return m;
        QByteArray body;
        PutBe32(body, 10);
        body.append("SCRAM-SHA-256", 14).append('\0');
        return Message('R', body);
    }

    // The client's side up to its start-up message; false to hang up.
    bool greet(Link &c, QByteArray &startup)
    {
        for (;;) {
            if (!ReadPacket(c, startup))
                return false;
            const quint32 code = Be32(startup.constData() + 4);
            if (code == kCancelRequest)
                return false;
            if (code != kSslRequest && code != kGssRequest)
                return true;
            const bool own = code == kSslRequest && setup.clientTls == ClientTls::OwnCertificate;
            if (!c.write(QByteArray(1, own ? 'S' : 'N')))
                return false;
            if (own) {
                if (!c.startTls(serverCtx, true))
                    return false;
                ++handshakes;
            }
        }
    }

    // Asks for the password itself, reads it and refuses.
    void askPassword(Link &c)
    {
        const bool md5 = setup.auth == Auth::AskMd5;
        QByteArray body;
        PutBe32(body, md5 ? 5 : 3);
        if (md5)
            body.append("salt", 4);
        if (!c.write(Message('R', body)))
            return;
        char head[5];
        if (!c.readExact(head, 5))
            return;
        const quint32 len = Be32(head + 1);
        if (len < 4 || len > 10000)
            return;
        QByteArray m = QByteArray(head, 5) + QByteArray(qsizetype(len - 4), '\0');
        if (!c.readExact(m.data() + 5, len - 4))
            return;
        watchClient(m, md5 ? 5 : 3);
        static const char refusal[] = "SFATAL\0C28P01\0Mpassword authentication failed\0";
        c.write(Message('E', QByteArray(refusal, sizeof refusal)));
    }

    void relay(Link &c, Link &s)
    {
        QByteArray fromClient;
        QByteArray fromServerBuf;
        quint32 lastAuth = 0;
        char buf[65536];
        while (!stop) {
            pollfd fds[2] = {{c.fd, POLLIN, 0}, {s.fd, POLLIN, 0}};
            const bool ready = c.pending() || s.pending();
            if (!ready && ::poll(fds, 2, 500) < 0)
                return;
            for (int side = 0; side < 2; ++side) {
                Link &from = side == 0 ? c : s;
                if (!from.pending() && !(fds[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const qsizetype n = from.readSome(buf, sizeof buf);
                if (n < 0)
                    return;
                QByteArray out;
                if (side == 0) {
                    fromClient.append(buf, n);
                    for (const QByteArray &m : TakeMessages(fromClient)) {
                        watchClient(m, lastAuth);
                        out += m;
                    }
                    if (!s.write(out))
                        return;
                } else {
                    fromServerBuf.append(buf, n);
                    for (const QByteArray &m : TakeMessages(fromServerBuf))
                        out += fromServer(m, lastAuth);
                    if (!c.write(out))
                        return;
                }
            }
        }
    }

    void serve(int clientFd)
    {
        // OpenSSL writes with write(): a peer that hung up must give EPIPE
        // here, not end the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        Link c;
        c.fd = clientFd;
        Link s;
        QByteArray startup;
        if (greet(c, startup)) {
            if (setup.auth == Auth::AskCleartext || setup.auth == Auth::AskMd5) {
                askPassword(c);
            } else if ((s.fd = Sockets::ConnectTo(host, targetPort)) >= 0) {
                track(s.fd);
                bool ok = true;
                if (setup.serverTls) {
                    QByteArray request;
                    PutBe32(request, 8);
                    PutBe32(request, kSslRequest);
                    char answer = 0;
                    ok = s.write(request) && s.readExact(&answer, 1) && answer == 'S' &&
                         s.startTls(clientCtx, false);
                }
                if (ok && s.write(startup))
                    relay(c, s);
            }
        }
        release(s);
        release(c);
    }

    void acceptLoop()
    {
        while (!stop) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || stop)
                continue;
            if (!(fds[0].revents & POLLIN))
                continue;
            const int c = ::accept(listenFd, nullptr, nullptr);
            if (c < 0)
                continue;
            ++seen;
            const int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            track(c);
            std::lock_guard lock(mutex);
            workers.emplace_back([this, c] { serve(c); });
        }
    }
};

MitmProxy::MitmProxy(const QString &targetHost, int targetPort, const Setup &setup)
    : state_(std::make_shared<State>())
{
    State &s = *state_;
    s.host = targetHost;
    s.targetPort = targetPort;
    s.setup = setup;
    s.serverCtx = SSL_CTX_new(TLS_server_method());
    s.clientCtx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_verify(s.clientCtx, SSL_VERIFY_NONE, nullptr);
    if (setup.clientTls == ClientTls::OwnCertificate &&
        (SSL_CTX_use_certificate_chain_file(s.serverCtx, setup.certFile.toLocal8Bit().constData()) != 1 ||
         SSL_CTX_use_PrivateKey_file(s.serverCtx, setup.keyFile.toLocal8Bit().constData(),
                                     SSL_FILETYPE_PEM) != 1))
        qWarning("man in the middle: cannot load %s / %s", qPrintable(setup.certFile),
                 qPrintable(setup.keyFile));
    s.listenFd = Sockets::Listen(setup.listenAddress, s.port);
    if (s.listenFd < 0)
        qWarning("man in the middle: cannot listen on %s", qPrintable(setup.listenAddress));
    int wake[2];
    if (::pipe(wake) == 0) {
        s.wakeRead = wake[0];
        s.wakeWrite = wake[1];
    }
    s.acceptor = std::thread([&s] { s.acceptLoop(); });
}

MitmProxy::~MitmProxy()
{
    State &s = *state_;
    s.stop = true;
    const char c = 0;
    (void)!::write(s.wakeWrite, &c, 1);
    s.acceptor.join();
    std::vector<std::thread> workers;
    {
        // Unblocks the workers' reads; each closes its own sockets.
        std::lock_guard lock(s.mutex);
        for (const int fd : s.liveFds)
            ::shutdown(fd, SHUT_RDWR);
        workers.swap(s.workers);
    }
    for (std::thread &t : workers)
        t.join();
    Sockets::Close(s.listenFd);
    Sockets::Close(s.wakeRead);
    Sockets::Close(s.wakeWrite);
    SSL_CTX_free(s.serverCtx);
    SSL_CTX_free(s.clientCtx);
}

int MitmProxy::port() const
{
    return state_->port;
}

QString MitmProxy::address() const
{
    return state_->setup.listenAddress + QLatin1Char(':') + QString::number(state_->port);
}

QStringList MitmProxy::statements() const
{
    std::lock_guard lock(state_->mutex);
    return state_->statements;
}

QList<QByteArray> MitmProxy::passwords() const
{
    std::lock_guard lock(state_->mutex);
    return state_->passwords;
}

int MitmProxy::connectionsSeen() const
{
    return state_->seen;
}

int MitmProxy::clientHandshakes() const
{
    return state_->handshakes;
}
