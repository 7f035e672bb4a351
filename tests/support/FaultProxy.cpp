#include "support/FaultProxy.h"

#include "core/AppState.h"
#include "core/Gateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One client connection and its connection to the server.
struct Pair {
    int client = -1;
    int server = -1;
    bool dropReply = false;     // the armed statement went through: swallow the answer
    bool cutOnExecute = false;  // the statement was only prepared: wait for its execution
    bool dropping = false;      // the completion came: drop up to "ready"
    QByteArray swallowed;       // server bytes not yet relayed or dropped
    QByteArray held;            // client bytes held by a stall, passed on after it
};

void CloseFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int ConnectTo(const QString &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *res = nullptr;
    if (::getaddrinfo(host.toLocal8Bit().constData(), QByteArray::number(port).constData(), &hints, &res) !=
        0)
        return -1;
    int fd = -1;
    for (addrinfo *a = res; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        CloseFd(fd);
    }
    ::freeaddrinfo(res);
    return fd;
}

// Writes all of data; false when the peer is gone.
bool WriteAll(int fd, const char *data, ssize_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

}  // namespace

struct FaultProxy::State {
    QString host;
    int targetPort = 0;
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    int port = 0;
    std::thread thread;

    std::mutex mutex;  // guards everything below
    bool stop = false;
    bool stalled = false;
    Clock::time_point stallEnd = Clock::time_point::max();
    bool refusing = false;
    bool cutAll = false;
    QByteArray armedText;
    int armedSkip = 0;
    bool refuseAfterCut = false;
    QByteArray stallText;  // a stall starts at the statement holding it
    bool stallDelivered = false;
    std::vector<Pair> pairs;

    std::atomic<int> seen{0};
    std::atomic<int> open{0};
    std::atomic<int> cuts{0};
    std::atomic<int> replyDelayMs{0};
    std::atomic<qint64> toClients{0};

    void wake()
    {
        const char c = 0;
        (void)!::write(wakeWrite, &c, 1);
    }

    bool stallActive()
    {
        if (stalled && Clock::now() >= stallEnd)
            stalled = false;
        return stalled;
    }

    void closePair(Pair &p)
    {
        CloseFd(p.client);
        CloseFd(p.server);
    }

    // Client bytes on their way to the server: is this the armed statement?
    void watchClient(Pair &p, const QByteArray &chunk)
    {
        if (p.cutOnExecute) {
            if (chunk.contains("EXECUTE ")) {
                p.cutOnExecute = false;
                p.dropReply = true;
            }
            return;
        }
        if (armedText.isEmpty())
            return;
        const qsizetype at = chunk.indexOf(armedText);
        if (at < 0)
            return;
        if (armedSkip > 0) {
            --armedSkip;
            return;
        }
        armedText.clear();
        // A driver that prepares by name first sends the text alone and runs
        // it with a later EXECUTE: the answer to drop is that one's.
        const qsizetype prepare = chunk.lastIndexOf("PREPARE ", at);
        if (prepare >= 0)
            p.cutOnExecute = true;
        else
            p.dropReply = true;
    }

    // The server's messages after the armed statement: what comes before its
    // completion passes (a driver may ask the server to parse the statement
    // first), the completion and everything after it up to "ready" is
    // dropped, and then the pair is cut. The server is idle when the
    // statement is sent, so its answer starts at a message boundary.
    bool relayAnswer(Pair &p, const char *data, ssize_t n)
    {
        p.swallowed.append(data, qsizetype(n));
        for (;;) {
            if (p.swallowed.size() < 5)
                return true;
            const auto *b = reinterpret_cast<const unsigned char *>(p.swallowed.constData());
            const qsizetype len = 1 + ((qsizetype(b[1]) << 24) | (qsizetype(b[2]) << 16) |
                                       (qsizetype(b[3]) << 8) | qsizetype(b[4]));
            if (p.swallowed.size() < len)
                return true;
            const char type = char(b[0]);
            if (type == 'C' || type == 'E')
                p.dropping = true;
            if (p.dropping && type == 'Z') {
                if (refuseAfterCut)
                    refusing = true;
                ++cuts;
                return false;
            }
            if (!p.dropping && !WriteAll(p.client, p.swallowed.constData(), len))
                return false;
            p.swallowed.remove(0, len);
        }
    }

    // Moves what one side sent to the other; false when the pair is done.
    bool forward(Pair &p, bool fromClient)
    {
        char buf[65536];
        const int from = fromClient ? p.client : p.server;
        const int to = fromClient ? p.server : p.client;
        const int slow = fromClient ? 0 : replyDelayMs.load();
        const ssize_t n = ::recv(from, buf, slow > 0 ? 4096 : sizeof buf, 0);
        if (slow > 0 && n > 0) {
            // The caller holds the lock: let go of it while the block is on
            // its way, or a stall asked for meanwhile would wait for the
            // whole answer. Only this thread changes the pairs.
            mutex.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(slow));
            mutex.lock();
        }
        if (n <= 0)
            return false;
        if (fromClient) {
            const QByteArray chunk = QByteArray::fromRawData(buf, qsizetype(n));
            watchClient(p, chunk);
            if (!stallText.isEmpty() && chunk.contains(stallText)) {
                stallText.clear();
                stalled = true;
                stallEnd = Clock::time_point::max();
                if (!stallDelivered) {
                    p.held.append(buf, qsizetype(n));
                    return true;
                }
            }
        } else if (p.dropReply) {
            return relayAnswer(p, buf, n);
        } else {
            toClients += n;
        }
        return WriteAll(to, buf, n);
    }

    // What a stall held on its way to the server, once the stall is over.
    void passHeld()
    {
        for (Pair &p : pairs) {
            if (p.held.isEmpty())
                continue;
            if (!WriteAll(p.server, p.held.constData(), p.held.size()))
                closePair(p);
            p.held.clear();
        }
        pairs.erase(std::remove_if(pairs.begin(), pairs.end(), [](const Pair &p) { return p.client < 0; }),
                    pairs.end());
    }

    void acceptOne()
    {
        const int c = ::accept(listenFd, nullptr, nullptr);
        if (c < 0)
            return;
        ++seen;
        bool refuseNow = false;
        {
            std::lock_guard lock(mutex);
            refuseNow = refusing;
        }
        if (refuseNow) {
            ::close(c);
            return;
        }
        Pair p;
        p.client = c;
        p.server = ConnectTo(host, targetPort);
        if (p.server < 0) {
            ::close(c);
            return;
        }
        std::lock_guard lock(mutex);
        pairs.push_back(std::move(p));
    }

    void run()
    {
        for (;;) {
            std::vector<pollfd> fds;
            int timeoutMs = -1;
            {
                std::lock_guard lock(mutex);
                if (stop)
                    break;
                if (cutAll) {
                    for (Pair &p : pairs)
                        closePair(p);
                    pairs.clear();
                    cutAll = false;
                }
                fds.push_back({wakeRead, POLLIN, 0});
                fds.push_back({listenFd, POLLIN, 0});
                if (stallActive()) {
                    if (stallEnd != Clock::time_point::max())
                        timeoutMs =
                            int(std::chrono::duration_cast<std::chrono::milliseconds>(stallEnd - Clock::now())
                                    .count()) +
                            1;
                } else {
                    for (const Pair &p : pairs) {
                        fds.push_back({p.client, POLLIN, 0});
                        fds.push_back({p.server, POLLIN, 0});
                    }
                }
                open = int(pairs.size());
            }
            if (::poll(fds.data(), nfds_t(fds.size()), timeoutMs) < 0)
                continue;
            if (fds[0].revents & POLLIN) {
                char drain[64];
                (void)!::read(wakeRead, drain, sizeof drain);
            }
            if (fds[1].revents & POLLIN)
                acceptOne();
            std::lock_guard lock(mutex);
            if (stallActive())
                continue;
            passHeld();
            for (size_t i = 2; i + 1 < fds.size(); i += 2) {
                // A stall that began at a statement holds the rest too.
                if (stallActive())
                    break;
                const int client = fds[i].fd;
                auto it = std::find_if(pairs.begin(), pairs.end(),
                                       [&](const Pair &p) { return p.client == client; });
                if (it == pairs.end())
                    continue;
                bool alive = true;
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    alive = forward(*it, true);
                if (alive && !stallActive() && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                    alive = forward(*it, false);
                if (!alive) {
                    closePair(*it);
                    pairs.erase(it);
                }
            }
            open = int(pairs.size());
        }
        std::lock_guard lock(mutex);
        for (Pair &p : pairs)
            closePair(p);
        pairs.clear();
    }
};

FaultProxy::FaultProxy(const QString &targetHost, int targetPort) : state_(std::make_shared<State>())
{
    State &s = *state_;
    s.host = targetHost;
    s.targetPort = targetPort;
    s.listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s.listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s.listenFd, reinterpret_cast<sockaddr *>(&a), &len);
    s.port = ntohs(a.sin_port);
    ::listen(s.listenFd, 64);
    int wake[2];
    if (::pipe(wake) == 0) {
        s.wakeRead = wake[0];
        s.wakeWrite = wake[1];
    }
    s.thread = std::thread([st = state_] { st->run(); });
}

FaultProxy::~FaultProxy()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake();
    state_->thread.join();
    CloseFd(state_->listenFd);
    CloseFd(state_->wakeRead);
    CloseFd(state_->wakeWrite);
}

int FaultProxy::port() const
{
    return state_->port;
}

QString FaultProxy::address() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(state_->port);
}

void FaultProxy::cutAfterReplyTo(const QByteArray &text, int skip, bool thenRefuse)
{
    std::lock_guard lock(state_->mutex);
    state_->armedText = text;
    state_->armedSkip = skip;
    state_->refuseAfterCut = thenRefuse;
}

int FaultProxy::cutsDone() const
{
    return state_->cuts;
}

void FaultProxy::slowReplies(int ms)
{
    state_->replyDelayMs = ms;
}

void FaultProxy::stall(int ms)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stalled = true;
        state_->stallEnd = ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
    }
    state_->wake();
}

void FaultProxy::stallAt(const QByteArray &text, bool delivered)
{
    std::lock_guard lock(state_->mutex);
    state_->stallText = text;
    state_->stallDelivered = delivered;
}

void FaultProxy::cutNow()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->cutAll = true;
    }
    state_->wake();
}

void FaultProxy::refuse(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->refusing = on;
}

void FaultProxy::heal()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stalled = false;
        state_->refusing = false;
        state_->armedText.clear();
        state_->armedSkip = 0;
        state_->refuseAfterCut = false;
        state_->stallText.clear();
    }
    state_->replyDelayMs = 0;
    state_->wake();
}

int FaultProxy::connectionsSeen() const
{
    return state_->seen;
}

qint64 FaultProxy::bytesToClients() const
{
    return state_->toClients;
}

int FaultProxy::connectionsOpen() const
{
    return state_->open;
}

void RouteThrough(const FaultProxy &proxy)
{
    AppState &a = App();
    if (a.Db.backend == QLatin1String("odbc")) {
        static const QRegularExpression server(QStringLiteral("SERVER=[^;]*;PORT=[0-9]+"),
                                               QRegularExpression::CaseInsensitiveOption);
        a.Db.odbcConnectString.replace(
            server, QStringLiteral("SERVER=127.0.0.1;PORT=") + QString::number(proxy.port()));
    } else {
        a.ServerAddress = proxy.address();
    }
    ResetConnection();
}
