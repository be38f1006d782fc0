#pragma once

// A local model server on loopback for the tests: each generate request is answered with the canned reply after the
// chosen delay; the model list names the model asked for. It lives on the test's main thread.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <memory>

namespace ai_test {

class FakeModelServer {
 public:
  QString description = QStringLiteral("Un couple danse sous des guirlandes.");
  QStringList keywords{QStringLiteral("danse"), QStringLiteral("fête")};
  int status = 200;
  int delayMs = 0;
  std::atomic<int> generated{0};  // generate requests received

  FakeModelServer() {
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
        const bool generate = head.split(' ').value(1).endsWith("api/generate");
        if (generate) ++generated;
        const QByteArray body = generate ? reply() : tags();
        const int code = generate ? status : 200;
        QPointer<QTcpSocket> socket(s);
        QTimer::singleShot(generate ? delayMs : 0, s, [socket, body, code] {
          if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
          socket->write("HTTP/1.1 " + QByteArray::number(code) +
                        " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
        buffer->clear();
      });
    });
  }
  QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

 private:
  QByteArray reply() const {
    const QJsonObject inner{{QStringLiteral("description"), description},
                            {QStringLiteral("mots_cles"), QJsonArray::fromStringList(keywords)}};
    const QString text = QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact));
    return QJsonDocument(QJsonObject{{QStringLiteral("response"), text}}).toJson(QJsonDocument::Compact);
  }
  static QByteArray tags() {
    return QJsonDocument(QJsonObject{{QStringLiteral("models"),
                                      QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("llava:7b")}}}}})
        .toJson(QJsonDocument::Compact);
  }
  QTcpServer server_;
};

}  // namespace ai_test
