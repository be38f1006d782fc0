#include "core/team/team_home_listener.h"

#include "common/connection_places.h"
#include "core/team/team_key.h"
#include "platform/async.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <mutex>

namespace {

// Runs the work on the object's thread and waits for it. Qt's locks are invisible to the thread checker, so the
// call travels through the application's thread bridge and comes back through a promise, whose hand-over is marked
// on the promise itself.
template <class Work>
void runOn(QObject* object, Work work) {
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  auto* hand = new Async::detail::Courier;
  hand->moveToThread(object->thread());
  Async::detail::postTo(hand, [&] {
    work();
    Async::detail::sent(&done);
    done.set_value();
  });
  finished.wait();
  Async::detail::received(&done);
  hand->deleteLater();
}

constexpr qint64 largestBody = TeamHomeServer::maxBody + 1;

TeamError badPacket() { return TeamError(TeamError::Kind::badPacket); }

// Writes `bytes` to `path` through a file of the same folder renamed over it, so a half-written key never stays.
bool writeFile(const QString& path, const QByteArray& bytes, mode_t mode) {
  const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".tmp"));
  ::unlink(tmp.constData());
  const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  for (qsizetype done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n <= 0)
      ok = false;
    else
      done += n;
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.constData(), QFile::encodeName(path).constData()) == 0;
  if (!ok) ::unlink(tmp.constData());
  return ok;
}

QByteArray bioBytes(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return QByteArray(data, qsizetype(n));
}

// A P-256 key and a ten-year self-signed certificate, both PEM.
bool makeIdentity(QByteArray& keyPem, QByteArray& certPem) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) return false;
  unsigned char serial[16];
  QByteArray random = QCryptographicHash::hash(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) +
                                                   QByteArray::number(qint64(::getpid())),
                                               QCryptographicHash::Sha256);
  std::memcpy(serial, random.constData(), sizeof serial);
  serial[0] &= 0x7f;
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
  X509_NAME* name = X509_get_subject_name(cert.get());
  const bool ok = bn && X509_set_version(cert.get(), 2) &&
                  BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get())) &&
                  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) &&
                  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 24 * 3600) &&
                  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                             reinterpret_cast<const unsigned char*>("vantel-serveur"), -1, -1, 0) &&
                  X509_set_issuer_name(cert.get(), name) && X509_set_pubkey(cert.get(), key.get()) &&
                  X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  if (!ok) return false;
  std::unique_ptr<BIO, decltype(&BIO_free)> k(BIO_new(BIO_s_mem()), BIO_free), c(BIO_new(BIO_s_mem()), BIO_free);
  if (!k || !c || !PEM_write_bio_PrivateKey(k.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
      !PEM_write_bio_X509(c.get(), cert.get()))
    return false;
  keyPem = bioBytes(k.get());
  certPem = bioBytes(c.get());
  return true;
}

struct Identity {
  QSslKey key;
  QSslCertificate cert;
};

// Made once; every later listener of the folder presents the same certificate, so the pin the team keeps holds.
Identity identity(const QString& folder) {
  const QString tls = folder + QStringLiteral("/tls");
  if (!QDir().mkpath(tls) || ::chmod(QFile::encodeName(tls).constData(), 0700) != 0) throw badPacket();
  const QString keyPath = tls + QStringLiteral("/key.pem"), certPath = tls + QStringLiteral("/cert.pem");
  if (!QFile::exists(keyPath) || !QFile::exists(certPath)) {
    QByteArray keyPem, certPem;
    // The certificate goes last: a key alone is remade, a certificate is never paired with another key.
    QFile::remove(certPath);
    if (!makeIdentity(keyPem, certPem) || !writeFile(keyPath, keyPem, 0600) || !writeFile(certPath, certPem, 0644))
      throw badPacket();
  }
  QFile k(keyPath), c(certPath);
  if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly)) throw badPacket();
  Identity id{QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem), QSslCertificate(c.readAll(), QSsl::Pem)};
  if (id.key.isNull() || id.cert.isNull()) throw badPacket();
  return id;
}

// The declared body length: nothing when it is not a plain decimal number.
std::optional<qint64> declaredLength(const QByteArray& head, bool post) {
  const auto value = TeamHomeListener::headerValue(head, QStringLiteral("content-length"));
  if (!value) {
    if (post) return std::nullopt;
    return 0;
  }
  if (value->isEmpty() ||
      !std::all_of(value->cbegin(), value->cend(), [](QChar ch) { return ch.isDigit() && ch.unicode() < 128; }))
    return std::nullopt;
  if (value->size() > 12) return largestBody + 1;
  return value->toLongLong();
}

QString peerIp(const QTcpSocket* socket) {
  QHostAddress a = socket->peerAddress();
  if (a.isNull()) return QStringLiteral("?");
  bool v4 = false;
  const quint32 ipv4 = a.toIPv4Address(&v4);
  if (v4) a = QHostAddress(ipv4);
  return a.toString();
}

// Closes the connection without an answer. Qt tells the end of its reading as it closes: what came of a request
// cut so is never handled, as it is when the peer itself stops sending.
constexpr char cutMark[] = "vantel.coupee";
void cut(QSslSocket* socket) {
  socket->setProperty(cutMark, true);
  socket->abort();
}

TeamHomeServer::Response failure(int status, const char* code) {
  return {status, QByteArray(R"({"erreur":")") + code + "\"}"};
}

}  // namespace

// ---- the two threads ----

// Lives on the socket thread: accepts, reads, answers, closes.
class Acceptor : public QTcpServer {
 public:
  Acceptor(TeamHomeListener::Impl& impl) : impl_(impl) {
    setMaxPendingConnections(16);
    QObject::connect(this, &QTcpServer::newConnection, this, &Acceptor::take, Qt::QueuedConnection);
  }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  void take();
  TeamHomeListener::Impl& impl_;
};

struct TeamHomeListener::Impl {
  TeamHomeServer& server;
  Limits limits;
  QSslConfiguration tls;
  QThread io, answering;
  QObject* handler = nullptr;  // on `answering`
  Acceptor* acceptor = nullptr;
  // Every connection alive, handshakes included, and what it waits for (socket thread only).
  ConnectionPlaces places;
  QElapsedTimer clock;
  mutable std::mutex lock;
  bool listening = false, failed = false, started = false;
  bool ending = false;  // socket thread only: the listener is being taken down, nothing more is answered

  Impl(TeamHomeServer& s, Limits l)
      : server(s),
        limits(l),
        places(
            ConnectionPlaces::Rules{l.maxConnections, {l.maxPerAddress, l.maxPerSubnet, l.maxPerNetwork}, l.graceMs}) {
    clock.start();
  }

  bool admit(QSslSocket* socket);
  void release(QSslSocket* socket) { places.leave(ConnectionPlaces::Id(socket), clock.elapsed()); }
  void spoke(QSslSocket* socket) { places.started(ConnectionPlaces::Id(socket), clock.elapsed()); }
  // The answer (or refusal) is written: once it has all left, the place goes to whoever needs one.
  void closing(QSslSocket* socket) {
    const auto sent = [this, socket] {
      if (socket->bytesToWrite() == 0 && socket->encryptedBytesToWrite() == 0)
        places.answered(ConnectionPlaces::Id(socket));
    };
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, socket, sent);
    sent();
  }
  void serve(QSslSocket* socket);
  void answer(QSslSocket* socket, QTimer* deadline, const TeamHomeServer::Request& request);
};

// Accepted sockets wait in Qt's queue, taken from it by a queued call: Qt's accept loop runs until the kernel has
// nothing more, which a flood never lets happen, and only a full queue ends it and lets the thread serve.
void Acceptor::incomingConnection(qintptr descriptor) {
  auto* socket = new QSslSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    delete socket;
    ::close(int(descriptor));
    return;
  }
  addPendingConnection(socket);
}

void Acceptor::take() {
  while (QTcpSocket* next = nextPendingConnection()) {
    auto* socket = static_cast<QSslSocket*>(next);
    if (!impl_.admit(socket)) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    QObject::connect(socket, &QObject::destroyed, this, [this, socket] { impl_.release(socket); });
    impl_.serve(socket);
  }
}

bool TeamHomeListener::Impl::admit(QSslSocket* socket) {
  const ConnectionPlaces::Entry entry =
      places.enter(ConnectionPlaces::Id(socket), socket->peerAddress(), clock.elapsed());
  if (entry.full && limits.log)
    limits.log(QStringLiteral("Annuaire : les %1 places sont prises ; les nouvelles connexions attendent qu'une "
                              "place se libère ou sont refusées.")
                   .arg(limits.maxConnections));
  if (entry.evicted) {
    // Its place is already the newcomer's.
    auto* victim = reinterpret_cast<QSslSocket*>(*entry.evicted);
    cut(victim);
    victim->deleteLater();
  }
  return entry.admitted;
}

void TeamHomeListener::Impl::serve(QSslSocket* socket) {
  // Decrypted bytes wait in Qt's buffer; bounding it stops reading from the kernel once it is full.
  socket->setReadBufferSize(qint64(64) * 1024);
  socket->setSslConfiguration(tls);
  auto* deadline = new QTimer(socket);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, socket, [socket] { cut(socket); });
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
    if (socket->state() != QAbstractSocket::ConnectedState) socket->deleteLater();
  });
  QObject::connect(socket, &QSslSocket::sslErrors, socket, [socket] { cut(socket); });

  auto buffer = std::make_shared<QByteArray>();
  auto headEnd = std::make_shared<qsizetype>(-1);
  auto wanted = std::make_shared<qint64>(0);
  auto done = std::make_shared<bool>(false);
  auto sinceHandshake = std::make_shared<QElapsedTimer>();

  auto finish = [this, socket, buffer, headEnd, wanted, done, deadline] {
    *done = true;
    deadline->stop();
    spoke(socket);
    const QByteArray head = buffer->left(*headEnd);
    const QByteArray body = buffer->mid(*headEnd + 4, *wanted);
    buffer->clear();
    answer(socket, deadline, parse(head, body, peerIp(socket)));
  };
  auto refuse = [this, socket, done, buffer, deadline](const TeamHomeServer::Response& r) {
    *done = true;
    deadline->stop();
    spoke(socket);
    buffer->clear();
    socket->write(response(r));
    closing(socket);
    socket->disconnectFromHost();
    deadline->start(limits.closeMs);
  };
  auto read = [this, socket, buffer, headEnd, wanted, done, finish, refuse, deadline, sinceHandshake] {
    // Past the request, what still comes is read and dropped: closing on unread bytes would reset the
    // connection before the peer reads its answer.
    if (*done) {
      socket->skip(socket->bytesAvailable());
      return;
    }
    while (!*done && socket->bytesAvailable() > 0) {
      if (*headEnd < 0) {
        const qsizetype before = buffer->size();
        buffer->append(socket->read(limits.maxHead + 4 - before));
        // The blank line may straddle two reads.
        const qsizetype at = buffer->indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
        if (at < 0) {
          if (buffer->size() >= limits.maxHead + 4) return refuse(failure(431, "en-tete-trop-gros"));
          continue;
        }
        if (at > limits.maxHead) return refuse(failure(431, "en-tete-trop-gros"));
        *headEnd = at;
        // The head came in time: the body has what is left of the whole request's time.
        deadline->start(int(std::max<qint64>(1, limits.readMs - sinceHandshake->elapsed())));
        const QByteArray head = buffer->left(at);
        const QString method = parse(head, {}, {}).method;
        const bool post = method == u"POST" || method == u"PUT" || method == u"PATCH";
        const auto length = declaredLength(head, post);
        if (!length) return refuse(failure(400, "json-invalide"));
        if (*length > largestBody) return refuse(failure(413, "requete-trop-grosse"));
        *wanted = *length;
      }
      const qint64 needed = *headEnd + 4 + *wanted - buffer->size();
      if (needed > 0) buffer->append(socket->read(needed));
      if (*headEnd + 4 + *wanted <= buffer->size()) return finish();
    }
    if (!*done && *headEnd >= 0 && *headEnd + 4 + *wanted <= buffer->size()) finish();
  };
  QObject::connect(socket, &QIODevice::readyRead, socket, read);
  // A peer that stops sending early has its request handled with what it sent, when its head came.
  QObject::connect(socket, &QIODevice::readChannelFinished, socket, [socket, done, headEnd, finish] {
    if (!*done && *headEnd >= 0 && !socket->property(cutMark).toBool()) finish();
  });
  QObject::connect(socket, &QSslSocket::encrypted, socket, [this, deadline, read, sinceHandshake] {
    sinceHandshake->start();
    deadline->start(std::min(limits.headMs, limits.readMs));
    read();
  });
  deadline->start(limits.handshakeMs);
  socket->startServerEncryption();
}

void TeamHomeListener::Impl::answer(QSslSocket* socket, QTimer* deadline, const TeamHomeServer::Request& request) {
  if (ending) return;
  QPointer<QSslSocket> target(socket);
  QPointer<QTimer> timer(deadline);
  QMetaObject::invokeMethod(
      handler,
      [this, target, timer, request] {
        const QByteArray bytes = response(server.handle(request));
        QMetaObject::invokeMethod(
            acceptor,
            [this, target, timer, bytes] {
              if (!target) return;
              target->write(bytes);
              closing(target);
              target->disconnectFromHost();
              if (timer) timer->start(limits.closeMs);
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

// ---- the listener ----

TeamHomeListener::TeamHomeListener(TeamHomeServer& server, const QString& folder)
    : TeamHomeListener(server, folder, Limits()) {}

TeamHomeListener::TeamHomeListener(TeamHomeServer& server, const QString& folder, Limits limits)
    : d_(std::make_unique<Impl>(server, limits)) {
  const Identity id = identity(folder);
  pin_ = QString::fromLatin1(id.cert.digest(QCryptographicHash::Sha256).toHex());
  d_->tls = QSslConfiguration::defaultConfiguration();
  d_->tls.setLocalCertificate(id.cert);
  d_->tls.setPrivateKey(id.key);
  d_->tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  d_->tls.setProtocol(QSsl::TlsV1_2OrLater);
  d_->io.setObjectName(QStringLiteral("vantel.annuaire"));
  d_->answering.setObjectName(QStringLiteral("vantel.annuaire.reponses"));
  d_->handler = new QObject;
  d_->handler->moveToThread(&d_->answering);
  d_->acceptor = new Acceptor(*d_);
  d_->acceptor->moveToThread(&d_->io);
  QObject::connect(d_->acceptor, &QTcpServer::acceptError, d_->acceptor, [impl = d_.get()] {
    std::lock_guard g(impl->lock);
    impl->failed = true;
  });
  d_->answering.start();
  d_->io.start();
}

TeamHomeListener::~TeamHomeListener() {
  // The connections are cut first, deaf to their own signals: a socket that goes with its head read would hand
  // its half request to the answering side as that side is taken down.
  runOn(d_->acceptor, [impl = d_.get()] {
    impl->ending = true;
    impl->acceptor->close();
    for (QSslSocket* socket : impl->acceptor->findChildren<QSslSocket*>(Qt::FindDirectChildrenOnly)) {
      QObject::disconnect(socket, nullptr, nullptr, nullptr);
      socket->abort();
    }
  });
  // The answering thread ends next (after the request it is in): nothing is then sent to the sockets' thread.
  d_->answering.quit();
  d_->answering.wait();
  delete d_->handler;
  runOn(d_->acceptor, [a = d_->acceptor] { delete a; });
  d_->io.quit();
  d_->io.wait();
}

quint16 TeamHomeListener::start(quint16 port) {
  {
    std::lock_guard g(d_->lock);
    if (d_->started) throw TeamError(TeamError::Kind::badAddress);
    d_->started = true;
  }
  quint16 bound = 0;
  runOn(d_->acceptor, [this, port, &bound] {
    // Room in the kernel's queue for a member's connection while a flood keeps it busy.
    d_->acceptor->setListenBacklogSize(256);
    if (d_->acceptor->listen(QHostAddress::Any, port)) bound = d_->acceptor->serverPort();
  });
  std::lock_guard g(d_->lock);
  if (bound == 0) {
    d_->failed = true;
    throw TeamError(TeamError::Kind::badAddress);
  }
  d_->listening = true;
  return bound;
}

void TeamHomeListener::stop() {
  runOn(d_->acceptor, [a = d_->acceptor] { a->close(); });
  std::lock_guard g(d_->lock);
  d_->listening = false;
}

bool TeamHomeListener::isAlive() const {
  std::lock_guard g(d_->lock);
  return d_->listening && !d_->failed;
}

bool TeamHomeListener::answers(quint16 port) {
  if (port == 0) return false;
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  const bool ok = socket.waitForConnected(3000);
  socket.abort();
  return ok;
}

// ---- the protocol's text ----

std::optional<QString> TeamHomeListener::headerValue(const QByteArray& head, const QString& name) {
  const QList<QByteArray> lines = head.split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    QByteArray line = lines[i];
    if (line.endsWith('\r')) line.chop(1);
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) continue;
    if (QString::fromUtf8(line.left(colon)).toLower() != name) continue;
    QByteArray value = line.mid(colon + 1);
    while (!value.isEmpty() && (value.front() == ' ' || value.front() == '\t')) value.remove(0, 1);
    while (!value.isEmpty() && (value.back() == ' ' || value.back() == '\t')) value.chop(1);
    if (value.isEmpty()) continue;
    return QString::fromUtf8(value);
  }
  return std::nullopt;
}

TeamHomeServer::Request TeamHomeListener::parse(const QByteArray& head, const QByteArray& body, const QString& ip) {
  TeamHomeServer::Request r;
  const qsizetype eol = head.indexOf("\r\n");
  const QString first = QString::fromUtf8(eol < 0 ? head : head.left(eol));
  const QStringList pieces = first.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  r.method = pieces.value(0);
  const QString target = pieces.size() > 1 ? pieces[1] : QStringLiteral("/");
  const QUrl url(target, QUrl::StrictMode);
  r.path = url.isValid() ? url.path(QUrl::FullyDecoded) : target;
  if (url.isValid() && url.hasQuery()) {
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
      if (!r.query.contains(key)) r.query.insert(key, value);
  }
  r.authorization = headerValue(head, QStringLiteral("authorization"));
  r.body = body;
  r.ip = ip;
  return r;
}

QByteArray TeamHomeListener::response(const TeamHomeServer::Response& answer) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + (answer.status == 200 ? " OK" : " Erreur");
  out += "\r\ncontent-type: application/json\r\ncache-control: no-store\r\ncontent-length: " +
         QByteArray::number(answer.body.size()) + "\r\nconnection: close\r\n\r\n";
  return out + answer.body;
}
