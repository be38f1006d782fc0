#pragma once

// Connections that hold a server's places without ever asking anything, from loopback addresses standing for
// other computers: silent TCP, and TLS hellos that stop after their first bytes. For the tests and benchmarks of
// the directory and the phone page, which count how an honest client fares meanwhile.

#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace loopback_flood {

// An address and port as the socket calls take them, and the length they are to be given.
inline sockaddr_storage socketAddress(const QHostAddress& a, quint16 port, socklen_t& length) {
  sockaddr_storage out{};
  bool v4 = false;
  const quint32 ip = a.toIPv4Address(&v4);
  if (v4) {
    auto* in = reinterpret_cast<sockaddr_in*>(&out);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(ip);
    length = sizeof(sockaddr_in);
  } else {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&out);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    const Q_IPV6ADDR bytes = a.toIPv6Address();
    std::memcpy(&in6->sin6_addr, &bytes, 16);
    length = sizeof(sockaddr_in6);
  }
  return out;
}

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

// `count` idle connections on one thread, the i-th from `from(i)`, each opened again within 10 ms of the server
// dropping or refusing it: what many computers that reconnect at once do. Every other one sends the first bytes
// of a TLS hello and stalls. Raw sockets, so a thousand of them cost one thread.
class Reconnecting {
 public:
  Reconnecting(const QHostAddress& server, quint16 port, int count, std::function<QHostAddress(int)> from) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
      files.rlim_cur = files.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &files);
    }
    std::vector<sockaddr_storage> sources(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) sources[size_t(i)] = address(from(i), 0);
    thread_.reset(QThread::create([this, target = address(server, port), sources] { run(target, sources); }));
    thread_->start();
  }
  ~Reconnecting() {
    stop_ = true;
    thread_->wait();
  }
  Reconnecting(const Reconnecting&) = delete;
  Reconnecting& operator=(const Reconnecting&) = delete;

  int opened() const { return opened_; }
  int held() const { return held_; }

 private:
  static sockaddr_storage address(const QHostAddress& a, quint16 port) {
    socklen_t length = 0;
    return socketAddress(a, port, length);
  }

  void run(const sockaddr_storage& target, const std::vector<sockaddr_storage>& sources) {
    struct Slot {
      int fd = -1;
      bool connected = false;
      std::chrono::steady_clock::time_point retry{};
    };
    const socklen_t length = target.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    std::vector<Slot> links(sources.size());
    std::vector<pollfd> polled;
    std::vector<size_t> which;
    const QByteArray hello = QByteArray::fromHex("1603010200010001fc0303");
    while (!stop_) {
      const auto now = std::chrono::steady_clock::now();
      for (size_t i = 0; i < links.size(); ++i) {
        Slot& s = links[i];
        if (s.fd >= 0 || now < s.retry) continue;
        s.fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s.fd < 0) continue;
        const int one = 1;
        ::setsockopt(s.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        if (::bind(s.fd, reinterpret_cast<const sockaddr*>(&sources[i]), length) != 0 ||
            (::connect(s.fd, reinterpret_cast<const sockaddr*>(&target), length) != 0 && errno != EINPROGRESS)) {
          ::close(s.fd);
          s.fd = -1;
          s.retry = now + std::chrono::milliseconds(10);
        }
        s.connected = false;
      }
      polled.clear();
      which.clear();
      for (size_t i = 0; i < links.size(); ++i) {
        if (links[i].fd < 0) continue;
        polled.push_back({links[i].fd, short(links[i].connected ? POLLIN : POLLOUT), 0});
        which.push_back(i);
      }
      ::poll(polled.data(), nfds_t(polled.size()), 5);
      int holding = 0;
      for (size_t k = 0; k < polled.size(); ++k) {
        Slot& s = links[which[k]];
        bool drop = false;
        if (!s.connected && (polled[k].revents & (POLLOUT | POLLERR | POLLHUP))) {
          int error = 0;
          socklen_t size = sizeof error;
          ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size);
          if (error != 0) {
            drop = true;
          } else {
            s.connected = true;
            ++opened_;
            if (which[k] % 2) [[maybe_unused]]
              const auto sent = ::send(s.fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL);
          }
        } else if (s.connected && (polled[k].revents & (POLLIN | POLLERR | POLLHUP))) {
          char sink[4096];
          const ssize_t n = ::recv(s.fd, sink, sizeof sink, 0);
          drop = n <= 0;
        }
        if (drop) {
          ::close(s.fd);
          s.fd = -1;
          s.retry = std::chrono::steady_clock::now() + std::chrono::milliseconds(10);
        } else if (s.connected) {
          ++holding;
        }
      }
      held_ = holding;
    }
    for (Slot& s : links)
      if (s.fd >= 0) ::close(s.fd);
  }

  std::atomic<bool> stop_ = false;
  std::atomic<int> opened_ = 0, held_ = 0;
  std::unique_ptr<QThread> thread_;
};

// The i-th of as many addresses of the network 127.<network>.0.0/16, spread over its subnets.
inline QHostAddress spread(int network, int i) {
  return QHostAddress(QStringLiteral("127.%1.%2.%3").arg(network).arg(i / 250 % 256).arg(i % 250 + 1));
}

// The loopback addresses 127.0.0.<first> to 127.0.0.<first + n - 1>.
inline QList<QHostAddress> addresses(int first, int n) {
  QList<QHostAddress> out;
  for (int i = 0; i < n; ++i) out.append(QHostAddress(QStringLiteral("127.0.0.%1").arg(first + i)));
  return out;
}

}  // namespace loopback_flood
