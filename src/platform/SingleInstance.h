#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

// One program per user and deployment. The first program listens on a local
// socket named by a hash of the user and the deployment files; a later start
// asks it to show its window and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        First,      // listening: this is the program
        Forwarded,  // a running program was asked to show itself: end now
        Alone,      // no socket could be had: run without one (problem() says why)
    };

    explicit SingleInstance(const QStringList &deploymentFiles, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket for these deployment files: in XDG_RUNTIME_DIR, else in a
    // 0700 folder under the user's data folder (else, when that path would
    // be too long for a socket, in a 0700 folder of the temporary folder).
    static QString SocketPath(const QStringList &deploymentFiles);

    // Asks a running program to show its window; when none answers (none
    // runs, or a killed one left its socket behind) starts listening.
    Role claim();
    QString socketPath() const { return path_; }
    QString problem() const { return problem_; }

    // Show requests are handed to handler once it is set; those that came
    // earlier (during start-up) are handed on then, once.
    void setHandler(std::function<void()> handler);

private:
    void request();
    QString path_;
    QString problem_;
    QLocalServer *server_ = nullptr;
    std::function<void()> handler_;
    bool pending_ = false;
};
