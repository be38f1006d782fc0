#pragma once

// Connections that hold a server's places without ever asking anything, from loopback addresses standing for
// other computers: silent TCP, and TLS hellos that stop after their first bytes. For the tests and benchmarks of
// the directory and the phone page, which count how an honest client fares meanwhile.

#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace loopback_flood {

class Flood {
 public:
  // `held` connections kept open from each of `addresses` (127.0.0.x), reopened as soon as the server drops one.
  Flood(quint16 port, const QList<QHostAddress>& addresses, int held) {
    for (const QHostAddress& from : addresses) {
      threads_.emplace_back(QThread::create([this, port, from, held] { hold(port, from, held); }));
      threads_.back()->start();
    }
  }
  ~Flood() {
    stop_ = true;
    for (auto& t : threads_) t->wait();
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;

  int opened() const { return opened_; }

 private:
  void hold(quint16 port, const QHostAddress& from, int held) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets(static_cast<size_t>(held));
    for (int round = 0; !stop_; ++round) {
      for (size_t i = 0; i < sockets.size() && !stop_; ++i) {
        auto& s = sockets[i];
        if (s) s->waitForReadyRead(1);
        if (s && s->state() == QAbstractSocket::ConnectedState) continue;
        s = std::make_unique<QTcpSocket>();
        if (!s->bind(from)) continue;
        s->connectToHost(QHostAddress::LocalHost, port);
        if (!s->waitForConnected(500)) continue;
        ++opened_;
        // Half of them start a TLS hello and stall: the slow handshake.
        if (i % 2) {
          s->write(QByteArray::fromHex("1603010200010001fc0303"));
          s->flush();
        }
      }
      QThread::msleep(10);
    }
  }

  std::atomic<bool> stop_ = false;
  std::atomic<int> opened_ = 0;
  std::vector<std::unique_ptr<QThread>> threads_;
};

// The loopback addresses 127.0.0.<first> to 127.0.0.<first + n - 1>.
inline QList<QHostAddress> addresses(int first, int n) {
  QList<QHostAddress> out;
  for (int i = 0; i < n; ++i) out.append(QHostAddress(QStringLiteral("127.0.0.%1").arg(first + i)));
  return out;
}

}  // namespace loopback_flood
