#pragma once
// The running instance's end of the hand-over: a user-only local socket on which each later start
// sends its launch payload as one UTF-8 line (at most 8192 bytes, line feed terminated; no reply).
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace kx {

class SingleInstanceServer : public QObject {
    Q_OBJECT
public:
    // `socketPath` is the full path of the socket (platform::instanceSocketPath).
    explicit SingleInstanceServer(QString socketPath, QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // Listens, clearing a stale socket left by a crashed instance once; true when listening.
    bool startListening();
    bool isListening() const;

    // Sends `payload` to the instance listening on `socketPath`; true when delivered. Blocks the
    // calling thread for up to `timeoutMs` twice (connect, write). Used before the event loop.
    static bool sendToRunningInstance(const QString& socketPath, const QString& payload, int timeoutMs);

    // How long a peer may take to send its line.
    static constexpr int kReadTimeoutMs = 1000;

signals:
    void payloadReceived(const QString& payload);

public slots:
    void onNewConnection();

private:
    void readPayload(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
};

} // namespace kx
