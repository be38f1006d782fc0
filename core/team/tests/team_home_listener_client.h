#pragma once

// A TLS client for the listener's tests, benchmark and daemon test: raw bytes to 127.0.0.1, the pin checked.

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QString>
#include <QThread>

#include <memory>

namespace listener_client {

struct Reply {
  bool pinned = false;    // the handshake ended with the expected certificate
  bool answered = false;  // a status line came back
  int status = 0;
  QByteArray head, body;
};

// A connected, encrypted socket, or nothing when the handshake failed or the pin differs. `from`, a loopback
// address, stands for another computer.
inline std::unique_ptr<QSslSocket> open(quint16 port, const QString& pin, int waitMs = 5000,
                                        const QHostAddress& from = {}) {
  auto socket = std::make_unique<QSslSocket>();
  if (!from.isNull() && !socket->bind(from)) return nullptr;
  auto config = QSslConfiguration::defaultConfiguration();
  config.setPeerVerifyMode(QSslSocket::VerifyNone);  // self-signed: the pin is the check
  socket->setSslConfiguration(config);
  socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
  if (!socket->waitForEncrypted(waitMs)) return nullptr;
  if (QString::fromLatin1(socket->peerCertificate().digest(QCryptographicHash::Sha256).toHex()) != pin) return nullptr;
  return socket;
}

// Reads until the server closes or `waitMs` passes.
inline Reply readReply(QSslSocket& socket, int waitMs = 5000) {
  Reply r;
  r.pinned = true;
  QByteArray all;
  QElapsedTimer clock;
  clock.start();
  while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < waitMs) {
    socket.waitForReadyRead(int(std::max<qint64>(1, waitMs - clock.elapsed())));
    all += socket.readAll();
  }
  all += socket.readAll();
  const qsizetype end = all.indexOf("\r\n\r\n");
  if (!all.startsWith("HTTP/1.1 ") || end < 0) return r;
  r.answered = true;
  r.head = all.left(end);
  r.body = all.mid(end + 4);
  r.status = all.mid(9, 3).toInt();
  return r;
}

inline Reply exchange(quint16 port, const QString& pin, const QByteArray& bytes, int waitMs = 5000,
                      const QHostAddress& from = {}) {
  auto socket = open(port, pin, waitMs, from);
  if (!socket) return {};
  socket->write(bytes);
  socket->flush();
  return readReply(*socket, waitMs);
}

// As a member far away: its handshake starts `awayMs` after the connection, its request `awayMs` after the
// handshake. `server` is where the listener is (127.0.0.1 unless given).
inline Reply farExchange(quint16 port, const QString& pin, const QByteArray& bytes, int awayMs,
                         const QHostAddress& from, const QHostAddress& server = QHostAddress::LocalHost,
                         int waitMs = 5000) {
  QSslSocket socket;
  if (!socket.bind(from)) return {};
  auto config = QSslConfiguration::defaultConfiguration();
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  socket.setSslConfiguration(config);
  socket.connectToHost(server, port);
  if (!socket.waitForConnected(waitMs)) return {};
  QThread::msleep(static_cast<unsigned long>(awayMs));
  socket.startClientEncryption();
  if (!socket.waitForEncrypted(waitMs)) return {};
  if (QString::fromLatin1(socket.peerCertificate().digest(QCryptographicHash::Sha256).toHex()) != pin) return {};
  QThread::msleep(static_cast<unsigned long>(awayMs));
  socket.write(bytes);
  socket.flush();
  return readReply(socket, waitMs);
}

inline QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                          const QByteArray& extra = {}) {
  QByteArray out = method + " " + target + " HTTP/1.1\r\nhost: 127.0.0.1\r\n" + extra;
  if (!body.isEmpty() || method == "POST") out += "content-length: " + QByteArray::number(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

}  // namespace listener_client
