#include "app/instance/SingleInstanceServer.h"

#include "app/instance/LaunchPayload.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <spdlog/spdlog.h>

namespace kx {

SingleInstanceServer::SingleInstanceServer(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{
}

SingleInstanceServer::~SingleInstanceServer() = default;

bool SingleInstanceServer::isListening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstanceServer::startListening()
{
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        QLocalServer::removeServer(m_socketPath);
        if (!m_server->listen(m_socketPath)) {
            SPDLOG_WARN("SingleInstanceServer: listen('{}') failed: {}", m_socketPath.toStdString(),
                m_server->errorString().toStdString());
            delete m_server;
            m_server = nullptr;
            return false;
        }
        SPDLOG_INFO("SingleInstanceServer: cleared stale socket and listening");
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceServer::onNewConnection);
    SPDLOG_INFO("SingleInstanceServer: listening on '{}'", m_socketPath.toStdString());
    return true;
}

void SingleInstanceServer::onNewConnection()
{
    // The line is read when it arrives instead of blocking the GUI thread on each connection; a
    // peer that sends no complete line within the time-out is dropped.
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // A peer that writes its line and leaves at once is still read before the socket goes.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readPayload(socket);
            socket->deleteLater();
        });
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [this, socket] { readPayload(socket); });
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (socket->canReadLine() || socket->bytesAvailable() > kMaxPayloadBytes)
                readPayload(socket);
        });
        timer->start(kReadTimeoutMs);
        if (socket->canReadLine())
            readPayload(socket);
    }
}

void SingleInstanceServer::readPayload(QLocalSocket* socket)
{
    if (socket->property("kxHandled").toBool())
        return;
    socket->setProperty("kxHandled", true);
    if (socket->bytesAvailable() <= 0) {
        SPDLOG_WARN("SingleInstanceServer: peer connected but sent nothing");
        socket->disconnectFromServer();
        return;
    }
    const QByteArray line = socket->readLine(kMaxPayloadBytes + 2);
    socket->disconnectFromServer();
    const bool complete = line.endsWith('\n');
    const QString payload = QString::fromUtf8(line).trimmed();
    if (payload.isEmpty()) {
        SPDLOG_WARN("SingleInstanceServer: ignoring empty payload");
        return;
    }
    // Only one complete line of at most 8192 bytes in a launch payload's form is used.
    if ((!complete && line.size() > kMaxPayloadBytes) || !isAcceptablePayload(payload)) {
        SPDLOG_WARN("SingleInstanceServer: dropping malformed payload ({} bytes)", line.size());
        return;
    }
    SPDLOG_INFO("SingleInstanceServer: received payload '{}'", payload.toStdString());
    emit payloadReceived(payload);
}

bool SingleInstanceServer::sendToRunningInstance(const QString& socketPath, const QString& payload, int timeoutMs)
{
    if (payload.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath, QIODevice::ReadWrite);
    if (!socket.waitForConnected(timeoutMs)) {
        SPDLOG_INFO(
            "SingleInstanceServer: no running instance accepted a connection ({})", socket.errorString().toStdString());
        return false;
    }
    const QByteArray bytes = payload.toUtf8() + '\n';
    const qint64 written = socket.write(bytes);
    if (written == bytes.size() && socket.waitForBytesWritten(timeoutMs)) {
        socket.disconnectFromServer();
        SPDLOG_INFO("SingleInstanceServer: forwarded payload to running instance");
        return true;
    }
    SPDLOG_WARN("SingleInstanceServer: failed to write payload: {}", socket.errorString().toStdString());
    return false;
}

} // namespace kx
