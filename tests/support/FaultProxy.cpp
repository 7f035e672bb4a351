#include "support/FaultProxy.h"

#include "core/AppState.h"
#include "core/Gateway.h"
#include "support/Sockets.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes held back on a far link, and when they arrive.
struct Held {
    Clock::time_point due;
    QByteArray bytes;
};

// One client connection and its connection to the server.
struct Pair {
    int client = -1;
    int server = -1;
    bool dropReply = false;      // the armed statement went through: swallow the answer
    bool cutOnExecute = false;   // the statement was only prepared: wait for its execution
    bool dropping = false;       // the completion came: drop up to "ready"
    QByteArray swallowed;        // server bytes not yet relayed or dropped
    bool lastFromServer = true;  // what went last: the client's next send is a new round trip
    bool ended = false;          // one side closed: pass on what is held, then close
    std::deque<Held> toServer;   // on a far link, what is on its way
    std::deque<Held> toClient;
    bool silent = false;  // dropped by a router: nothing passes, nothing is closed
    QByteArray held;      // client bytes held by a stall, passed on after it
};

using Sockets::WriteAll;

void CloseFd(int &fd)
{
    Sockets::Close(fd);
}

}  // namespace

struct FaultProxy::State {
    QString host;
    int targetPort = 0;
    QString listenAddress;
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    int port = 0;
    std::thread thread;

    std::mutex mutex;  // guards everything below
    bool stop = false;
    bool stalled = false;
    Clock::time_point stallEnd = Clock::time_point::max();
    QByteArray stallText;  // a stall starts at the statement holding it
    bool stallDelivered = false;
    bool refusing = false;
    bool cutAll = false;
    QByteArray armedText;
    int armedSkip = 0;
    bool refuseAfterCut = false;
    std::vector<Pair> pairs;

    std::atomic<int> seen{0};
    std::atomic<int> open{0};
    std::atomic<int> cuts{0};
    std::atomic<int> replyDelayMs{0};
    std::atomic<int> oneWayMs{0};
    std::atomic<int> roundTrips{0};
    std::atomic<qint64> toClients{0};

    // The byte has no meaning; it only makes poll return, so that the worker looks at the flags
    // again.
    void wake()
    {
        const char c = 0;
        (void)!::write(wakeWrite, &c, 1);
    }

    // A timed stall ends here, when somebody asks after its end has passed. The caller must hold
    // the mutex.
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
        // The statement is already prepared on this connection, so only its EXECUTE matters now
        // and the armed text is not looked for.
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
        // Each chunk with the text uses up one skip: with a skip of 1 the first passes and the
        // second is taken.
        if (armedSkip > 0) {
            --armedSkip;
            return;
        }
        // Disarms the proxy for all connections, so one call leads to at most one cut.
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
            if (!p.dropping && !send(p, false, p.swallowed.constData(), len))
                return false;
            p.swallowed.remove(0, len);
        }
    }

    // Passes bytes on towards the server or the client: at once, or on a far
    // link after the one-way time, behind whatever is still on its way.
    bool send(Pair &p, bool toServer, const char *data, qsizetype n)
    {
        std::deque<Held> &queue = toServer ? p.toServer : p.toClient;
        const int oneWay = oneWayMs;
        if (oneWay <= 0 && queue.empty())
            return WriteAll(toServer ? p.server : p.client, data, n);
        queue.push_back({Clock::now() + std::chrono::milliseconds(std::max(oneWay, 0)), QByteArray(data, n)});
        return true;
    }

    // Writes what has arrived at the far end; false when a peer is gone.
    bool deliver(Pair &p, Clock::time_point now)
    {
        for (const bool toServer : {true, false}) {
            std::deque<Held> &queue = toServer ? p.toServer : p.toClient;
            while (!queue.empty() && queue.front().due <= now) {
                if (!WriteAll(toServer ? p.server : p.client, queue.front().bytes.constData(),
                              queue.front().bytes.size()))
                    return false;
                queue.pop_front();
            }
        }
        return !(p.ended && p.toServer.empty() && p.toClient.empty());
    }

    // Moves what one side sent to the other; false when the pair is done.
    bool forward(Pair &p, bool fromClient)
    {
        char buf[65536];
        const int from = fromClient ? p.client : p.server;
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
        if (n <= 0) {
            // What is still on its way arrives before the close does.
            p.ended = true;
            return !p.toServer.empty() || !p.toClient.empty();
        }
        if (fromClient) {
            if (p.lastFromServer)
                ++roundTrips;
            p.lastFromServer = false;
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
        } else {
            p.lastFromServer = true;
            if (p.dropReply)
                return relayAnswer(p, buf, n);
            toClients += n;
        }
        return send(p, fromClient, buf, n);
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
        const int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        p.server = Sockets::ConnectTo(host, targetPort);
        if (p.server < 0) {
            ::close(c);
            return;
        }
        ++roundTrips;  // the TCP handshake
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
                    Clock::time_point next = Clock::time_point::max();
                    for (const Pair &p : pairs) {
                        if (p.silent)
                            continue;
                        // An ended pair is only drained: its fds stay out of
                        // the poll (negated), as one of them reads as closed
                        // for ever.
                        fds.push_back({p.ended ? -1 - p.client : p.client, POLLIN, 0});
                        fds.push_back({p.ended ? -1 - p.server : p.server, POLLIN, 0});
                        for (const std::deque<Held> *q : {&p.toServer, &p.toClient})
                            if (!q->empty())
                                next = std::min(next, q->front().due);
                    }
                    if (next != Clock::time_point::max())
                        timeoutMs = std::max<int>(
                            0,
                            int(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count()));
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
                const int client = fds[i].fd < 0 ? -1 - fds[i].fd : fds[i].fd;
                auto it = std::find_if(pairs.begin(), pairs.end(),
                                       [&](const Pair &p) { return p.client == client; });
                if (it == pairs.end())
                    continue;
                bool alive = true;
                if (!it->ended && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    alive = forward(*it, true);
                if (alive && !it->ended && !stallActive() &&
                    (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                    alive = forward(*it, false);
                if (alive)
                    alive = deliver(*it, Clock::now());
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

FaultProxy::FaultProxy(const QString &targetHost, int targetPort, const QString &listenAddress)
    : state_(std::make_shared<State>())
{
    State &s = *state_;
    s.host = targetHost;
    s.targetPort = targetPort;
    s.listenAddress = listenAddress;
    s.listenFd = Sockets::Listen(listenAddress, s.port);
    if (s.listenFd < 0)
        qWarning("relay: cannot listen on %s", qPrintable(listenAddress));
    int wake[2];
    if (::pipe(wake) == 0) {
        s.wakeRead = wake[0];
        s.wakeWrite = wake[1];
    }
    s.thread = std::thread([st = state_] { st->run(); });
}

// The order matters: the flag first, then the wake-up that makes the worker see it, then the join.
// The descriptors are closed last because the worker polls them until it ends.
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
    return state_->listenAddress + QLatin1Char(':') + QString::number(state_->port);
}

// Needs no wake-up, since the flags are read when the next client bytes arrive. An empty text
// disarms the proxy.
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

void FaultProxy::dropSilently()
{
    {
        std::lock_guard lock(state_->mutex);
        for (Pair &p : state_->pairs)
            p.silent = true;
    }
    state_->wake();
}

void FaultProxy::delay(int rttMs)
{
    state_->oneWayMs = std::max(rttMs, 0) / 2;
    state_->wake();
}

int FaultProxy::roundTrips() const
{
    return state_->roundTrips;
}

void FaultProxy::resetCounts()
{
    state_->roundTrips = 0;
}

void FaultProxy::stallAt(const QByteArray &text, bool delivered)
{
    std::lock_guard lock(state_->mutex);
    state_->stallText = text;
    state_->stallDelivered = delivered;
}

// A negative ms stalls until heal(). The wake-up gets the worker out of a poll that still watches
// the pairs and would have no timeout.
void FaultProxy::stall(int ms)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stalled = true;
        state_->stallEnd = ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
    }
    state_->wake();
}

// Returns before the cut is done; the worker closes the pairs at the start of its next round.
void FaultProxy::cutNow()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->cutAll = true;
    }
    state_->wake();
}

// Concerns new connections only; open pairs go on working.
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
        state_->stallText.clear();
        state_->armedSkip = 0;
        state_->refuseAfterCut = false;
    }
    state_->replyDelayMs = 0;
    state_->oneWayMs = 0;
    state_->wake();
}

int FaultProxy::connectionsSeen() const
{
    return state_->seen;
}

// The number as of the worker's last update, so it can lag briefly behind a call such as cutNow().
int FaultProxy::connectionsOpen() const
{
    return state_->open;
}

qint64 FaultProxy::bytesToClients() const
{
    return state_->toClients;
}

void RouteThrough(const FaultProxy &proxy)
{
    AppState &a = App();
    if (a.Db.backend == QLatin1String("odbc")) {
        // Matches the server and port settings in any letter case, provided that the port follows
        // directly, and replaces both together.
        static const QRegularExpression server(QStringLiteral("SERVER=[^;]*;PORT=[0-9]+"),
                                               QRegularExpression::CaseInsensitiveOption);
        a.Db.odbcConnectString.replace(
            server, QStringLiteral("SERVER=127.0.0.1;PORT=") + QString::number(proxy.port()));
    } else {
        a.ServerAddress = proxy.address();
    }
    // Drops the present connection, which would otherwise go on bypassing the proxy.
    ResetConnection();
}
