#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

// A TCP relay between the client and a real server (the test
// PostgreSQL), running on a thread of its own because the client blocks the
// test's thread while it waits for an answer. It passes bytes through until
// told to misbehave:
//   - cutAfterReplyTo(text): the server runs the next statement whose text
//     contains `text`, and its answer is dropped: both sides are closed once
//     the server has said it is ready for the next statement;
//   - stall(ms): nothing is forwarded either way, for ms milliseconds or for
//     ever (ms < 0) until heal(); the sockets stay open and the kernel keeps
//     acknowledging, as on a network that holds packets;
//   - stallAt(text, delivered): the same, from the next statement whose text
//     contains `text` on: with delivered it reaches the server and its
//     answer is held, without it the statement itself is held (and passed on
//     after heal(), as a network that recovers delivers what it held);
//   - slowReplies(ms): the server's answers crawl, a small block at a time;
//   - dropSilently(): the open connections go dead without a word, as when
//     a router forgot them; new ones pass;
//   - delay(rttMs): a far link: everything arrives rttMs / 2 late each way,
//     in order, at full speed;
//   - cutNow(): every open connection is closed at once;
//   - refuse(true): new connections are closed as soon as they arrive, as
//     when the server is away.
// Point the client at address() (App().ServerAddress for the postgresql
// backend).
class FaultProxy {
public:
    // Listens on listenAddress (an IPv4 address of this machine).
    FaultProxy(const QString &targetHost, int targetPort,
               const QString &listenAddress = QStringLiteral("127.0.0.1"));
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // The relay's port, and "listenAddress:port".
    int port() const;
    QString address() const;

    // Drops the answer to the (skip + 1)-th statement from now whose text
    // contains `text` (a plain substring of what the client sends). With
    // thenRefuse, new connections are refused from the moment of the cut (in
    // the relay's own thread, so no connection slips in between).
    void cutAfterReplyTo(const QByteArray &text, int skip = 0, bool thenRefuse = false);
    // How many armed cuts have been carried out.
    int cutsDone() const;
    void stall(int ms = -1);
    // The connections open now pass nothing more, for good, and stay open,
    // as when a router forgets their mapping; new connections work.
    void dropSilently();
    void stallAt(const QByteArray &text, bool delivered);
    // Holds each block of the server's answers for ms milliseconds (blocks of
    // at most 4 KB), as a slow or far link does; 0 ends it.
    void slowReplies(int ms);
    // Holds every block in each direction rttMs / 2 before passing it on, in
    // order and without limiting throughput; 0 ends it (what is held still
    // arrives on time).
    void delay(int rttMs);
    void cutNow();
    void refuse(bool on);
    // Back to passing everything through (ends a stall, a delay and slow
    // replies, disarms a cut, stops refusing).
    void heal();

    // Connections accepted since the relay started.
    int connectionsSeen() const;
    // Bytes of the server's answers passed on to the clients so far.
    qint64 bytesToClients() const;
    // Connections open right now.
    int connectionsOpen() const;
    // Round trips the client waited for, summed over the connections: one for
    // each TCP handshake, and one each time the client sends after the last
    // thing on its connection came from the server (its first send too).
    // A libpq connection with sslmode=prefer takes 5 to a server without TLS
    // (TCP, SSLRequest, start-up, two SCRAM messages), 6 with TLS 1.3.
    int roundTrips() const;
    // Starts the round trip count afresh.
    void resetCounts();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Points the gateway's PostgreSQL connection settings (the postgresql backend
// or psqlODBC) at the relay and drops the pooled connection.
void RouteThrough(const FaultProxy &proxy);
