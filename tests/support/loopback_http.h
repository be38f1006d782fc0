#pragma once

// An HTTP server on loopback for the tests: one request per connection, answered by the test's function after the
// delay it gives; it lives on the test's main thread, so the client under test must wait in an event loop.
#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

namespace vantel::test {

class LoopbackHttp {
 public:
  struct Reply {
    int status = 200;
    QByteArray body;
    int delayMs = 0;
  };
  using Answer = std::function<Reply(const QByteArray& path, const QByteArray& body)>;

  explicit LoopbackHttp(Answer answer) : answer_(std::move(answer)) {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      QTcpSocket* s = server_.nextPendingConnection();
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
        *buffer += s->readAll();
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = buffer->left(end);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
          if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        if (buffer->size() < end + 4 + length) return;
        const Reply r = answer_(head.split(' ').value(1), buffer->mid(end + 4, length));
        buffer->clear();
        QPointer<QTcpSocket> socket(s);
        QTimer::singleShot(r.delayMs, s, [socket, r] {
          if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
          socket->write("HTTP/1.1 " + QByteArray::number(r.status) +
                        " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(r.body.size()) +
                        "\r\nConnection: close\r\n\r\n" + r.body);
          socket->disconnectFromHost();
        });
      });
    });
  }
  QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

 private:
  Answer answer_;
  QTcpServer server_;
};

}  // namespace vantel::test
