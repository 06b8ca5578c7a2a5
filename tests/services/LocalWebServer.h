// A tiny HTTP server on 127.0.0.1 for the browser tests: a page per path, and a
// record of every path asked for.
#pragma once

#include <QHostAddress>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace testing {

class LocalWebServer final : public QObject
{
public:
    /// Answers a request (path with query) with a page, or an empty text for 404.
    using Pages = std::function<QByteArray(const QString &pathAndQuery)>;

    explicit LocalWebServer(Pages pages)
        : m_pages(std::move(pages))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { answer(socket); });
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QStringList requests;

private:
    void answer(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        m_buffers.remove(socket);
        const QString path = QString::fromLatin1(requestLine.value(1));
        requests << path;
        const QByteArray body = m_pages(path);
        const QByteArray status = body.isEmpty() ? "404 Not Found" : "200 OK";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Pages m_pages;
    QMap<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace testing
