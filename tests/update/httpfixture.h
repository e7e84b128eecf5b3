// A tiny HTTP server on the loopback address (port 0) for the update check: it answers every
// GET with one fixed reply, or holds the connection without a word, and remembers the paths
// it was asked for. It runs on the test's thread: whoever waits for a check must keep the
// event loop turning.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace tillora::test {

class TLoopbackHttpServer : public QObject {
public:
    enum TMode { Answer, Silent };

    TLoopbackHttpServer(int status, QByteArray body, TMode mode = Answer)
        : FStatus(status), FBody(std::move(body)), FMode(mode)
    {
        FServer.listen(QHostAddress::LocalHost, 0);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = FServer.nextPendingConnection()) {
                FSockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
            }
        });
    }

    bool Listening() const { return FServer.isListening(); }
    quint16 Port() const { return FServer.serverPort(); }
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(Port()); }
    QStringList Paths;

private:
    void Serve(QTcpSocket *socket)
    {
        QByteArray &request = FRequests[socket];
        request += socket->readAll();
        const int end = request.indexOf("\r\n\r\n");
        if (end < 0 || FMode == Silent)
            return;
        Paths.append(QString::fromLatin1(request.split(' ').value(1)));
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(FStatus) + (FStatus == 200 ? " OK" : " Not Found")
            + "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(FBody.size())
            + "\r\nConnection: close\r\n\r\n" + FBody;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    int FStatus;
    QByteArray FBody;
    TMode FMode;
    QTcpServer FServer;
    QList<QPointer<QTcpSocket>> FSockets;
    QHash<QTcpSocket *, QByteArray> FRequests;
};

// A loopback address where nothing listens: a server is opened on port 0 and closed again.
inline QString RefusingAddress()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace tillora::test
