// The directory daemon's limits between real processes, in their short form (the full counts are in bench/): a member
// far away syncing with the project's own client while idle connections reconnect, an office behind one address, a
// head too large, a full daemon's one line, a hostile directory whose head never ends, and the flood of one IPv6 /64.
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_migrator.h"
#include "core/database/database_queue.h"
#include "core/database/schema.h"
#include "core/team/team_invitation.h"
#include "core/team/team_keyring.h"
#include "core/team/team_store.h"
#include "core/team/team_sync.h"
#include "core/team/tests/team_home_listener_client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/loopback_flood.h"
#include "tools/annuaire/tests/daemon.h"
#include "tools/annuaire/tests/team_library_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using annuaire_test::Daemon;
using annuaire_test::installCode;
using Clock = std::chrono::steady_clock;

// Set in the copy of this program that runs inside a network namespace of its own.
constexpr const char* insideNamespace = "VANTEL_LIMITS_NETNS";

using loopback_flood::socketAddress;

// A far member's road: listens on 127.0.0.1, reaches the daemon from the member's own address, and holds every
// connection, and every byte each way, `oneWayMs` before passing it on.
class Relay {
 public:
  Relay(const QHostAddress& server, quint16 port, const QHostAddress& from, int oneWayMs) : delay_(oneWayMs) {
    target_ = socketAddress(server, port, targetLength_);
    source_ = socketAddress(from, 0, sourceLength_);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_storage local = socketAddress(QHostAddress::LocalHost, 0, length);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&local), length) != 0 ||
        ::listen(listener_, 64) != 0)
      return;
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
    thread_.reset(QThread::create([this] { run(); }));
    thread_->start();
  }
  ~Relay() {
    stop_ = true;
    if (thread_) thread_->wait();
    if (listener_ >= 0) ::close(listener_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  quint16 port() const { return port_; }

 private:
  struct Chunk {
    Clock::time_point due;
    QByteArray bytes;  // empty: the sender's end
  };
  struct Way {
    std::deque<Chunk> queue;
    bool ended = false;  // the sender's end was read
  };
  struct Pair {
    int client = -1, server = -1;
    Clock::time_point connectAt;
    bool connected = false;
    Way up, down;  // client to server, server to client
    bool upShut = false, downShut = false, broken = false;
  };

  void run() {
    std::vector<std::unique_ptr<Pair>> pairs;
    std::vector<pollfd> polled;
    while (!stop_) {
      polled.clear();
      polled.push_back({listener_, POLLIN, 0});
      for (const auto& p : pairs) {
        polled.push_back({p->client, short(p->up.ended ? 0 : POLLIN), 0});
        polled.push_back(
            {p->server, short(p->server < 0 ? 0 : (p->connected ? (p->down.ended ? 0 : POLLIN) : POLLOUT)), 0});
      }
      ::poll(polled.data(), nfds_t(polled.size()), 2);
      const auto now = Clock::now();
      if (polled[0].revents & POLLIN)
        for (int fd; (fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
          auto p = std::make_unique<Pair>();
          p->client = fd;
          p->connectAt = now + std::chrono::milliseconds(delay_);
          pairs.push_back(std::move(p));
        }
      for (size_t i = 0; i < pairs.size() && 1 + 2 * i + 1 < polled.size(); ++i) {
        Pair& p = *pairs[i];
        if (!p.up.ended && (polled[1 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR)))
          take(p.client, p.up, now, p.broken);
        if (p.server >= 0 && !p.connected && (polled[2 + 2 * i].revents & (POLLOUT | POLLERR | POLLHUP))) {
          int error = 0;
          socklen_t size = sizeof error;
          ::getsockopt(p.server, SOL_SOCKET, SO_ERROR, &error, &size);
          if (error != 0) p.broken = true;
          p.connected = error == 0;
        } else if (p.connected && !p.down.ended && (polled[2 + 2 * i].revents & (POLLIN | POLLHUP | POLLERR))) {
          take(p.server, p.down, now, p.broken);
        }
      }
      for (auto& p : pairs) {
        if (p->server < 0 && now >= p->connectAt) open(*p);
        if (p->connected) {
          give(p->server, p->up, now, p->upShut, p->broken);
          give(p->client, p->down, now, p->downShut, p->broken);
        }
      }
      std::erase_if(pairs, [](const std::unique_ptr<Pair>& p) {
        if (!p->broken && !(p->upShut && p->downShut)) return false;
        ::close(p->client);
        if (p->server >= 0) ::close(p->server);
        return true;
      });
    }
    for (auto& p : pairs) {
      ::close(p->client);
      if (p->server >= 0) ::close(p->server);
    }
  }
  void open(Pair& p) {
    p.server = ::socket(target_.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (p.server < 0 || ::bind(p.server, reinterpret_cast<const sockaddr*>(&source_), sourceLength_) != 0 ||
        (::connect(p.server, reinterpret_cast<const sockaddr*>(&target_), targetLength_) != 0 && errno != EINPROGRESS))
      p.broken = true;
  }
  void take(int fd, Way& way, Clock::time_point now, bool& broken) const {
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n < 0) broken = true;
    if (n <= 0) way.ended = true;
    way.queue.push_back({now + std::chrono::milliseconds(delay_), QByteArray(buffer, n > 0 ? qsizetype(n) : 0)});
  }
  static void give(int fd, Way& way, Clock::time_point now, bool& shut, bool& broken) {
    while (!way.queue.empty() && way.queue.front().due <= now) {
      Chunk& c = way.queue.front();
      if (c.bytes.isEmpty()) {
        ::shutdown(fd, SHUT_WR);
        shut = true;
        way.queue.pop_front();
        continue;
      }
      const ssize_t n = ::send(fd, c.bytes.constData(), size_t(c.bytes.size()), MSG_NOSIGNAL);
      if (n < 0 && errno == EAGAIN) return;
      if (n < 0) {
        broken = true;
        return;
      }
      c.bytes.remove(0, qsizetype(n));
      if (c.bytes.isEmpty()) way.queue.pop_front();
    }
  }

  sockaddr_storage target_{}, source_{};
  socklen_t targetLength_ = 0, sourceLength_ = 0;
  int delay_ = 0;
  int listener_ = -1;
  quint16 port_ = 0;
  std::atomic<bool> stop_ = false;
  std::unique_ptr<QThread> thread_;
};

// One computer of the team: its library in a home of its own, its token, its key and what its cycles said.
struct Computer : annuaire_test::TeamHome {
  TeamKeyring ring;

  Computer(QString name, const TeamKey& key) : TeamHome(std::move(name)), ring{key, 0, {}, TeamSeal::newSecret()} {}
  void addDisk(const QString& uuid, const QString& name) {
    db->queue().write([&](DatabaseConnection& c) {
      c.prepare("INSERT INTO volume(uuid, name, lastScan) VALUES (?, ?, '2026-12-30 10:00:00.000')")
          .bind(uuid, name)
          .run();
    });
  }
  bool hasDisk(const QString& name) const { return annuaire_test::hasDiskNamed(*db, name); }
};

// Each request of a member with a deadline of its own: a call the daemon leaves hanging fails the sync in time.
TeamClient::Transport within(std::chrono::milliseconds deadline) {
  return [deadline](const TeamClient::Request& r, const std::optional<QString>& pin) {
    TeamClient::Request bounded = r;
    bounded.deadline = deadline;
    return TeamClient::networkTransport()(bounded, pin);
  };
}

// The i-th of the idle connections: from addresses of one /16, each in a /24 of its own, or each from a network of
// its own, where only the places and the grace keep a far member in.
QHostAddress oneNetwork(int i) { return QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + i % 200).arg(1 + i / 200)); }
QHostAddress ownNetworks(int i) { return QHostAddress(QStringLiteral("127.%1.0.1").arg(1 + i)); }

// The daemon with a team made by A, and B a member of it whose syncs may take a far road.
class DaemonLimits : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString folder = dir.filePath(QStringLiteral("annuaire"));
  Daemon daemon;
  QString team;
  TeamKey key = TeamKey::random();
  Computer a{QStringLiteral("ADMIN-0001"), key}, b{QStringLiteral("MEMBRE-B"), key};
  QByteArray said;  // the daemon's stderr so far

  void start() {
    ASSERT_FALSE(installCode(folder).isEmpty());
    ASSERT_TRUE(daemon.start(folder)) << daemon.out.constData();
  }
  void open() {
    const QString code = installCode(folder);
    ASSERT_FALSE(code.isEmpty());
    ASSERT_TRUE(daemon.start(folder)) << daemon.out.constData();
    team = client(a.token).createTeam(code, a.id, a.token).first;
    const auto made = TeamInvitation::make(key, false);
    client(a.token).invite(made.lookup, made.packet, TeamRole::membre, false);
    const auto joined = client(std::nullopt).join(TeamInvitation::keys(made.code)->lookup, b.id, b.token);
    ASSERT_EQ(TeamInvitation::read(joined.packet, made.code).key, key);
    for (Computer* m : {&a, &b}) cycle(*m, direct());
  }

  QUrl direct() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(daemon.port)); }
  TeamClient client(const std::optional<QString>& token, const QUrl& url = {}) const {
    return TeamClient(url.isEmpty() ? direct() : url, token, daemon.pin, within(std::chrono::seconds(10)));
  }
  TeamSync::Result cycle(Computer& m, const QUrl& url) const {
    const TeamSync sync{client(m.token, url), m.ring.current,  team,         m.id, [](const QString&) {},
                        m.ring.generation,    m.ring.previous, m.ring.secret};
    const TeamSync::Result r = sync.run(*m.db, m.since, QStringLiteral("Personne ") + m.id, m.id, {}, true,
                                        std::nullopt, true, {}, std::nullopt);
    m.since = r.last;
    return r;
  }

  // B, `oneWayMs` away from the daemon on the road from `from`, syncs `times` times, a new disk each time; the
  // disks whose sync went through, which A must then read.
  QStringList farSyncs(int times, int oneWayMs, const QHostAddress& from, const QHostAddress& server) {
    Relay road(server, daemon.port, from, oneWayMs);
    EXPECT_NE(road.port(), 0);
    const QUrl far(QStringLiteral("https://127.0.0.1:%1").arg(road.port()));
    QStringList through;
    for (int i = 0; i < times; ++i) {
      const QString name = QStringLiteral("Disque-B-%1").arg(QRandomGenerator::global()->generate());
      b.addDisk(QStringLiteral("UUID-") + name, name);
      try {
        if (cycle(b, far).sent > 0) through << name;
      } catch (const TeamError&) {
      }
    }
    return through;
  }
  void expectAReads(const QStringList& disks) {
    cycle(a, direct());
    for (const QString& d : disks) EXPECT_TRUE(a.hasDisk(d)) << d.toStdString();
  }

  // B behind an office's address that holds 8 reconnecting idle connections, with `elsewhere` more from other
  // networks: of `syncs` syncs near and as many 50 ms away, at least `least` each go through and A reads them.
  void officeBesideIdle(int elsewhere, int syncs, int least) {
    ASSERT_NO_FATAL_FAILURE(open());
    const QHostAddress office(QStringLiteral("127.0.0.2"));
    std::optional<loopback_flood::Reconnecting> others;
    if (elsewhere > 0) others.emplace(QHostAddress::LocalHost, daemon.port, elsewhere, ownNetworks);
    loopback_flood::Flood idle(daemon.port, {office}, 8);
    const auto held = [&] { return !others || others->held() >= elsewhere; };
    for (int i = 0; i < 300 && (idle.opened() < 8 || !held()); ++i) QThread::msleep(10);
    ASSERT_GE(idle.opened(), 8);
    ASSERT_TRUE(held());
    QThread::msleep(1600);
    for (const int oneWayMs : {0, 25}) {
      const QStringList through = farSyncs(syncs, oneWayMs, office, QHostAddress::LocalHost);
      EXPECT_GE(through.size(), least) << oneWayMs << " ms away";
      expectAReads(through);
    }
    EXPECT_TRUE(daemon.stop());
  }

  // What the daemon has said on stderr, waited for until `until` holds or `ms` pass.
  QString stderrText(int ms, const std::function<bool(const QString&)>& until = {}) {
    QElapsedTimer clock;
    clock.start();
    do {
      daemon.process.waitForReadyRead(50);
      said += daemon.process.readAllStandardError();
      if (until && until(QString::fromUtf8(said))) break;
    } while (clock.elapsed() < ms);
    return QString::fromUtf8(said);
  }
};

// B 25 ms away each way (a 50 ms round trip) syncs ten times while 200 idle connections reconnect as soon as they are
// dropped: at least nine of its syncs go through, and A reads their disks.
TEST_F(DaemonLimits, AFarMembersSyncsGoThroughWhileIdleConnectionsReconnect) {
  ASSERT_NO_FATAL_FAILURE(open());
  const struct {
    const char* name;
    QHostAddress (*from)(int);
  } floods[] = {{"200 addresses of one network", oneNetwork}, {"200 networks", ownNetworks}};
  for (const auto& f : floods) {
    loopback_flood::Reconnecting flood(QHostAddress::LocalHost, daemon.port, 200, f.from);
    // Past the grace of the flood's first connections, so that places turn over.
    QThread::msleep(1600);
    ASSERT_GE(flood.opened(), 64) << f.name;
    const QStringList through = farSyncs(10, 25, QHostAddress(QStringLiteral("127.0.0.2")), QHostAddress::LocalHost);
    EXPECT_GE(through.size(), 9) << f.name << ", " << flood.opened() << " connections opened";
    expectAReads(through);
  }
  EXPECT_TRUE(daemon.stop());
}

// An office behind one address: 8 idle connections from B's own, which reconnect as soon as they are dropped; B syncs
// from there, near and 50 ms away.
TEST_F(DaemonLimits, AMemberBehindAnAddressHoldingIdleConnectionsIsServed) { officeBesideIdle(0, 4, 4); }

// The same office while 40 idle connections from other networks hold places too (48 of 64): past half the places an
// address is held to its share, and its own idle connections, young again as they replace each other, no longer
// keep out the requests its member makes one after another.
TEST_F(DaemonLimits, AMemberBehindAnAddressHoldingIdleConnectionsIsServedPastHalfThePlaces) {
  officeBesideIdle(40, 20, 19);
}

// A head past 16 KiB, in one line or in lines that never end the head, is answered 431; one just under is read.
TEST_F(DaemonLimits, AHeadOver16KiBIsAnswered431) {
  ASSERT_NO_FATAL_FAILURE(start());
  using namespace listener_client;
  QByteArray lines;
  while (lines.size() < 20 * 1024) lines += "x-suite: " + QByteArray(1000, 'a') + "\r\n";
  const struct {
    const char* name;
    QByteArray bytes;
    int status;
  } heads[] = {
      {"a line of 17 KiB", request("GET", "/v1/ordinateurs", {}, "x-long: " + QByteArray(17 * 1024, 'a') + "\r\n"),
       431},
      {"20 KiB of lines, no end", "GET /v1/ordinateurs HTTP/1.1\r\nhost: 127.0.0.1\r\n" + lines, 431},
      {"a head of 15 KiB", request("GET", "/v1/ordinateurs", {}, "x-long: " + QByteArray(15 * 1024, 'a') + "\r\n"),
       401},
  };
  for (const auto& h : heads) {
    const Reply r = exchange(daemon.port, daemon.pin, h.bytes, 5000);
    EXPECT_TRUE(r.answered) << h.name;
    EXPECT_EQ(r.status, h.status) << h.name << ": " << r.body.constData();
    if (h.status == 431) {
      EXPECT_EQ(r.body, R"({"erreur":"en-tete-trop-gros"})") << h.name;
    }
  }
  EXPECT_TRUE(daemon.stop());
}

// Every place taken: the daemon says it once while the flood lasts, and once more at the next flood.
TEST_F(DaemonLimits, AFullDaemonSaysSoOnceEachTime) {
  ASSERT_NO_FATAL_FAILURE(start());
  const QString line = QStringLiteral("les 64 places sont prises");
  for (const int floods : {1, 2}) {
    {
      loopback_flood::Reconnecting flood(QHostAddress::LocalHost, daemon.port, 80, ownNetworks);
      ASSERT_TRUE(stderrText(5000, [&](const QString& t) { return t.count(line) >= floods; }).count(line) >= floods)
          << floods << ": " << said.constData();
      // The flood goes on turning over the places.
      EXPECT_EQ(stderrText(1500).count(line), floods) << said.constData();
      EXPECT_GE(flood.opened(), 80);
    }
    // Its connections gone, the places are free again.
    for (int i = 0; i < 100 && !listener_client::exchange(daemon.port, daemon.pin,
                                                          listener_client::request("GET", "/v1/ordinateurs"))
                                    .answered;
         ++i)
      QThread::msleep(50);
    QThread::msleep(300);
  }
  EXPECT_TRUE(daemon.stop());
}

// What the process holds, in KiB.
qint64 residentKiB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& l : status.readAll().split('\n'))
    if (l.startsWith("VmRSS:")) return l.mid(6).trimmed().split(' ').value(0).toLongLong();
  return 0;
}

// A directory with the daemon's own certificate (so the pin holds) whose answer's head never ends: 64 KiB header
// lines for as long as the member reads them, at most 20 s.
class EndlessHead {
 public:
  EndlessHead(const QString& folder) {
    QFile k(folder + QStringLiteral("/tls/key.pem")), c(folder + QStringLiteral("/tls/cert.pem"));
    if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly)) return;
    config_ = QSslConfiguration::defaultConfiguration();
    config_.setPrivateKey(QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem));
    config_.setLocalCertificate(QSslCertificate(c.readAll(), QSsl::Pem));
    config_.setPeerVerifyMode(QSslSocket::VerifyNone);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_storage local = socketAddress(QHostAddress::LocalHost, 0, length);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&local), length) != 0 ||
        ::listen(listener_, 4) != 0)
      return;
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
    before_ = residentKiB();
    thread_.reset(QThread::create([this] { serve(); }));
    thread_->start();
  }
  ~EndlessHead() {
    stop_ = true;
    if (thread_) thread_->wait();
    if (listener_ >= 0) ::close(listener_);
  }
  EndlessHead(const EndlessHead&) = delete;
  EndlessHead& operator=(const EndlessHead&) = delete;

  quint16 port() const { return port_; }
  qint64 sent() const { return sent_; }
  // The most the process held above what it held before, while the head was sent.
  qint64 growthKiB() const { return peak_ - before_; }

 private:
  void serve() {
    QElapsedTimer clock;
    clock.start();
    pollfd p{listener_, POLLIN, 0};
    while (!stop_ && clock.elapsed() < 20000 && ::poll(&p, 1, 50) == 0) {
    }
    const int fd = (p.revents & POLLIN) ? ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (fd < 0) return;
    QSslSocket socket;
    if (!socket.setSocketDescriptor(fd)) return;
    socket.setSslConfiguration(config_);
    socket.startServerEncryption();
    if (!socket.waitForEncrypted(5000)) return;
    // The request may have come with the handshake's last bytes.
    QByteArray request = socket.readAll();
    while (!request.contains("\r\n\r\n") && socket.waitForReadyRead(5000)) request += socket.readAll();
    socket.write("HTTP/1.1 200 OK\r\ncontent-type: application/json\r\n");
    const QByteArray line = "x-suite: " + QByteArray(64 * 1024, 'a') + "\r\n";
    qint64 sampled = 0;
    while (!stop_ && clock.elapsed() < 20000 && socket.state() == QAbstractSocket::ConnectedState) {
      // Only what the member takes is queued: the test's own buffers stay small.
      if (socket.bytesToWrite() + socket.encryptedBytesToWrite() < 4 * line.size()) {
        socket.write(line);
        sent_ += line.size();
      }
      socket.waitForBytesWritten(20);
      if (clock.elapsed() - sampled >= 20) {
        sampled = clock.elapsed();
        peak_ = std::max<qint64>(peak_, residentKiB());
      }
    }
    peak_ = std::max<qint64>(peak_, residentKiB());
  }

  QSslConfiguration config_;
  int listener_ = -1;
  quint16 port_ = 0;
  qint64 before_ = 0;
  std::atomic<qint64> sent_ = 0, peak_ = 0;
  std::atomic<bool> stop_ = false;
  std::unique_ptr<QThread> thread_;
};

// A member's sync against that directory is refused as a reply too large, at once rather than at its deadline, and
// the process stays small.
TEST(DaemonLimitsHostile, ADirectoryWhoseHeadNeverEndsIsRefusedAndHoldsLittle) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("annuaire"));
  ASSERT_FALSE(installCode(folder).isEmpty());
  QString pin;
  {
    // Started once for its certificate.
    Daemon daemon;
    ASSERT_TRUE(daemon.start(folder)) << daemon.out.constData();
    pin = daemon.pin;
    EXPECT_TRUE(daemon.stop());
  }
  const qint64 before = residentKiB();
  EndlessHead hostile(folder);
  ASSERT_NE(hostile.port(), 0);
  Computer m(QStringLiteral("MEMBRE-B"), TeamKey::random());
  const TeamSync sync{TeamClient(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(hostile.port())), m.token, pin),
                      m.ring.current, QStringLiteral("EQUIPE"), m.id, [](const QString&) {}};
  QElapsedTimer clock;
  clock.start();
  std::optional<TeamError> refused;
  try {
    sync.run(*m.db, 0, QStringLiteral("Personne B"), m.id, {}, true, std::nullopt, true, {}, std::nullopt);
  } catch (const TeamError& e) {
    refused = e;
  }
  const qint64 took = clock.elapsed();
  ASSERT_TRUE(refused.has_value()) << "the sync went through";
  EXPECT_EQ(*refused, TeamError::server(200, "reponse-trop-grosse")) << refused->code.constData();
  // Its call's own deadline is over a minute: the head's bound ends it long before.
  EXPECT_LT(took, 5000);
  EXPECT_LT(qint64(TeamClient::deadlineFor(TeamClient::maxReply).count()), 120000);
  EXPECT_GE(hostile.sent(), 64 * 1024);
  EXPECT_LT(std::max(hostile.growthKiB(), residentKiB() - before), 64 * 1024) << hostile.sent() / 1024 << " KiB sent";
}

// Run again as `unshare -rn <this program>`, where every address of two IPv6 /64 belongs to this computer: B, 50 ms
// away from its own /64, syncs while 200 idle connections reconnect from random addresses of another.
TEST_F(DaemonLimits, AFarMembersSyncsGoThroughWhileOneIpv6NetworkReconnects) {
  if (!qEnvironmentVariableIsSet(insideNamespace)) {
    QProcess inside;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(insideNamespace), QStringLiteral("1"));
    inside.setProcessEnvironment(env);
    inside.setProcessChannelMode(QProcess::MergedChannels);
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    inside.start(QStringLiteral("unshare"),
                 {QStringLiteral("-rn"), self,
                  QStringLiteral(
                      "--gtest_filter=DaemonLimits.AFarMembersSyncsGoThroughWhileOneIpv6NetworkReconnects")});
    if (!inside.waitForStarted(5000)) GTEST_SKIP() << "no unshare";
    if (!inside.waitForFinished(40000)) {
      inside.kill();
      inside.waitForFinished(5000);
      FAIL() << "the namespace's run did not end in 40 s";
    }
    const QByteArray out = inside.readAll();
    if (!out.contains("[==========] Running")) GTEST_SKIP() << "no network namespace of our own: " << out.constData();
    EXPECT_EQ(inside.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
    return;
  }
  const auto ip = [](const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    return p.waitForFinished(5000) && p.exitCode() == 0;
  };
  ASSERT_TRUE(ip({"link", "set", "lo", "up"}));
  ASSERT_TRUE(ip({"-6", "addr", "add", "2001:db8:7:7::1/64", "dev", "lo", "nodad"}));
  ASSERT_TRUE(ip({"-6", "route", "add", "local", "2001:db8:7:7::/64", "dev", "lo"}));
  ASSERT_TRUE(ip({"-6", "route", "add", "local", "2001:db8:9:9::/64", "dev", "lo"}));
  {
    QFile nonlocal(QStringLiteral("/proc/sys/net/ipv6/ip_nonlocal_bind"));
    ASSERT_TRUE(nonlocal.open(QIODevice::WriteOnly) && nonlocal.write("1") == 1);
  }
  ASSERT_NO_FATAL_FAILURE(open());
  const QHostAddress server(QStringLiteral("2001:db8:7:7::1"));
  loopback_flood::Reconnecting flood(server, daemon.port, 200, [](int) {
    Q_IPV6ADDR a = QHostAddress(QStringLiteral("2001:db8:7:7::")).toIPv6Address();
    for (int i = 8; i < 16; ++i) a[i] = quint8(QRandomGenerator::global()->bounded(256));
    return QHostAddress(a);
  });
  QThread::msleep(1600);
  ASSERT_GE(flood.opened(), 64);
  const QStringList through = farSyncs(10, 25, QHostAddress(QStringLiteral("2001:db8:9:9::2")), server);
  EXPECT_GE(through.size(), 9) << flood.opened() << " connections opened";
  expectAReads(through);
  EXPECT_TRUE(daemon.stop());
}

}  // namespace
