#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// A man in the middle between a PostgreSQL client and the real server: a TCP
// relay that reads the wire protocol and tries what an attacker on the
// client's link would.
//   - clientTls Strip: answers the client's SSLRequest with 'N' itself, so
//     the session it relays is in the clear on the client's side (and
//     drops SCRAM-SHA-256-PLUS from the server's offer, which a client in
//     the clear refuses);
//   - clientTls OwnCertificate: answers 'S' and ends TLS with the
//     certificate and key files given (self-signed, another CA's, the right
//     CA's for the wrong host), then relays to the server on a connection
//     of its own;
//   - auth ScramWithoutPlus: the server's offer of SASL mechanisms is cut
//     down to SCRAM-SHA-256, so no channel binding can be chosen;
//   - auth AskCleartext / AskMd5: answers the start-up itself with a request
//     for the password in the clear or as MD5, reads the answer and refuses.
// It records every statement (a Query or Parse message) and every password
// message it read in the clear, for the test to check.
class MitmProxy {
public:
    enum class ClientTls { Strip, OwnCertificate };
    enum class Auth { PassThrough, ScramWithoutPlus, AskCleartext, AskMd5 };
    struct Setup {
        ClientTls clientTls = ClientTls::Strip;
        QString certFile;  // PEM files for OwnCertificate
        QString keyFile;
        Auth auth = Auth::PassThrough;
        bool serverTls = false;  // its own connection to the server over TLS (unverified)
        QString listenAddress = QStringLiteral("127.0.0.1");
    };

    MitmProxy(const QString &targetHost, int targetPort, const Setup &setup);
    ~MitmProxy();
    MitmProxy(const MitmProxy &) = delete;
    MitmProxy &operator=(const MitmProxy &) = delete;

    int port() const;
    // "listenAddress:port".
    QString address() const;
    // Statement texts read from the client, in order.
    QStringList statements() const;
    bool readStatement() const { return !statements().isEmpty(); }
    // The payloads of the password messages read after a request for a
    // cleartext or MD5 password (the password itself, or "md5..." ).
    QList<QByteArray> passwords() const;
    bool readPassword() const { return !passwords().isEmpty(); }
    // Connections accepted, and TLS handshakes with the client completed.
    int connectionsSeen() const;
    int clientHandshakes() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
