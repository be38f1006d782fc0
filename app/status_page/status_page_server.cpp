#include "app/status_page/status_page_server.h"

#include "platform/qr_image.h"

#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "common/connection_places.h"
#include "core/status/status_page.h"
#include "platform/async.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>

namespace status_page_detail {

// What the main thread hands the listener's thread: the key and the report source.
struct Shared {
  QMutex lock;
  QString key;
  std::function<QByteArray()> statusJson;

  QString currentKey() {
    const QMutexLocker guard(&lock);
    return key;
  }
};

// The listener and its connections, on their own thread. Calls from the server's object come as parcels built
// whole before the hand-over is marked: Qt's queue locks are invisible to the thread checker.
//
// Places (common/connection_places.h): a phone's address holds a few, the tunnel (every outside visitor arrives
// from 127.0.0.1) all of them. A connection is kept for its grace whatever arrives after it, so a phone at the far
// end of the Wi-Fi sends its request; past it, a silent connection gives its place to a newcomer with a clean
// record, so silent connections never fill the server. A request with the right key is answered whatever the
// count of those without it, which alone are limited per minute.
class Listener : public Async::detail::Courier {
  Q_OBJECT

 public:
  static constexpr int maxPlaces = StatusPageServer::places, placesPerAddress = 4;

  static constexpr int graceMs = 1500;

  Listener(std::shared_ptr<Shared> shared, double silentSeconds, int perMinute, std::function<void(const QString&)> log)
      : shared_(std::move(shared)),
        silentMs_(int(silentSeconds * 1000)),
        // A grace as long as the silence would keep every silent connection for its whole life: a flood of
        // addresses never seen before would then hold every place, and a phone would only get one by chance.
        places_(ConnectionPlaces::Rules{maxPlaces, {placesPerAddress, 0, 0}, std::min(graceMs, silentMs_ / 2)}),
        phoneGate_(perMinute),
        tunnelGate_(perMinute),
        log_(std::move(log)) {
    clock_.start();
  }

  // Bound or not, told back through listened() with the start it answers.
  void listen(quint16 port, quint64 start) {
    if (!server_) {
      server_ = new QTcpServer(this);
      // Queued, and a short queue: Qt's accept loop then yields to the connections between floods of newcomers.
      connect(server_, &QTcpServer::newConnection, this, &Listener::accept, Qt::QueuedConnection);
    }
    server_->setMaxPendingConnections(maxPlaces);
    if (!server_->listen(QHostAddress::Any, port)) {
      const bool inUse = server_->serverError() == QAbstractSocket::AddressInUseError;
      emit listened(false, 0, server_->errorString(), inUse, start);
      return;
    }
    emit listened(true, server_->serverPort(), QString(), false, start);
  }

  void close() {
    if (server_) server_->close();
  }

 signals:
  void listened(bool ok, quint16 port, const QString& error, bool addressInUse, quint64 start);

 private:
  // A request is read until its head ends (an empty line) or 8192 bytes, within the silence limit.
  static constexpr qsizetype maxRequest = 8192;

  // The tunnel's own connections: cloudflared and tailscale reach the page at 127.0.0.1.
  static bool fromTunnel(const QHostAddress& peer) {
    bool v4 = false;
    const quint32 ip = peer.toIPv4Address(&v4);
    if (v4) return ip == 0x7f000001u;
    return peer == QHostAddress(QHostAddress::LocalHostIPv6);
  }

  void accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      const bool tunnel = fromTunnel(socket->peerAddress());
      const QString address = tunnel ? QStringLiteral("?") : socket->peerAddress().toString();
      const ConnectionPlaces::Entry entry =
          places_.enter(ConnectionPlaces::Id(socket), socket->peerAddress(), clock_.elapsed(), tunnel);
      if (entry.full && log_)
        log_(QStringLiteral("Page de suivi : les %1 places sont prises ; les nouvelles connexions attendent qu'une "
                            "place se libère ou sont refusées.")
                 .arg(maxPlaces));
      if (entry.evicted) {
        // Its place is already the newcomer's.
        auto* victim = reinterpret_cast<QTcpSocket*>(*entry.evicted);
        victim->abort();
        victim->deleteLater();
      }
      if (!entry.admitted) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      serve(socket, address, tunnel);
    }
  }

  void serve(QTcpSocket* socket, const QString& address, bool tunnel) {
    auto over = std::make_shared<bool>(false);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QObject::destroyed, this,
            [this, socket] { places_.leave(ConnectionPlaces::Id(socket), clock_.elapsed()); });
    QTimer::singleShot(silentMs_, socket, [socket, over] {
      if (!*over) {
        *over = true;
        socket->abort();
      }
      socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, over, address, tunnel] {
      if (*over) return;
      buffer->append(socket->read(maxRequest - buffer->size()));
      if (!buffer->contains("\r\n\r\n") && buffer->size() < maxRequest) return;
      *over = true;
      places_.started(ConnectionPlaces::Id(socket), clock_.elapsed());
      answer(socket, *buffer, address, tunnel);
    });
    connect(socket, &QTcpSocket::disconnected, socket, [socket, over] {
      *over = true;
      socket->deleteLater();
    });
  }

  void answer(QTcpSocket* socket, const QByteArray& received, const QString& address, bool tunnel) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(received);
    if (utf8.hasError()) text.clear();
    const QString key = shared_->currentKey();
    // Through the tunnel every visitor shares one address: those without the key never use up the phones' turn.
    if (!StatusPage::carriesKey(text, key) &&
        !(tunnel ? tunnelGate_ : phoneGate_).allow(address, QDateTime::currentDateTimeUtc())) {
      socket->abort();
      socket->deleteLater();
      return;
    }
    std::function<QByteArray()> source;
    {
      const QMutexLocker guard(&shared_->lock);
      source = shared_->statusJson;
    }
    const std::function<QByteArray()> json = [source] { return source ? source() : QByteArrayLiteral("[]"); };
    const StatusPage::Response response = StatusPage::route(text, key, json);
    socket->write(response.bytes());
    // Once it has all left, the place goes to whoever needs one.
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
      if (socket->bytesToWrite() == 0) places_.answered(ConnectionPlaces::Id(socket));
    });
    socket->disconnectFromHost();
  }

  std::shared_ptr<Shared> shared_;
  int silentMs_;
  QTcpServer* server_ = nullptr;
  QElapsedTimer clock_;
  ConnectionPlaces places_;
  ConnectionGate phoneGate_;
  ConnectionGate tunnelGate_;
  std::function<void(const QString&)> log_;
};

}  // namespace status_page_detail

using status_page_detail::Listener;
using status_page_detail::Shared;

StatusPageServer::StatusPageServer(Parts parts, Services services, QObject* parent)
    : QObject(parent), parts_(parts), services_(std::move(services)), shared_(std::make_shared<Shared>()) {
  shared_->statusJson = services_.statusJson;
}

StatusPageServer::~StatusPageServer() {
  if (thread_) {
    QMetaObject::invokeMethod(listener_, &QObject::deleteLater);
    thread_->quit();
    thread_->wait();
  }
}

void StatusPageServer::apply() {
  if (!parts_.library.event() || parts_.settings.settings().eventRole == StationRole::monteur) {
    stop();
    return;
  }
  start();
}

void StatusPageServer::start() {
  loadKey();
  if (running_ || starting_) return;
  {
    const QMutexLocker guard(&shared_->lock);
    shared_->statusJson = services_.statusJson;
  }
  if (!thread_) {
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("Page de suivi"));
    listener_ = new Listener(shared_, services_.silentSeconds, services_.perMinute, services_.log);
    listener_->moveToThread(thread_);
    connect(thread_, &QThread::finished, listener_, &QObject::deleteLater);
    connect(listener_, &Listener::listened, this,
            [this](bool ok, quint16 port, const QString& error, bool inUse, quint64 start) {
              // A stop came after this start: its listener is already closed, or will be.
              if (start != starts_) return;
              starting_ = false;
              if (ok) {
                running_ = true;
                boundPort_ = port;
                problem_.reset();
              } else {
                running_ = false;
                boundPort_ = 0;
                problem_ = inUse ? QStringLiteral("Page indisponible (") + error +
                                       QStringLiteral(") : un autre logiciel utilise peut-être ce port.")
                                 : QStringLiteral("Page indisponible : ") + error;
              }
              emit changed();
            });
    thread_->start();
  }
  starting_ = true;
  const quint16 port = quint16(std::clamp<qint64>(parts_.settings.settings().statusPagePort, 0, 65535));
  Async::detail::postTo(listener_, [listener = listener_, port, start = ++starts_] { listener->listen(port, start); });
}

void StatusPageServer::stop() {
  ++starts_;
  if (listener_) Async::detail::postTo(listener_, [listener = listener_] { listener->close(); });
  const bool was = running_ || starting_;
  running_ = false;
  starting_ = false;
  boundPort_ = 0;
  if (was) emit changed();
}

void StatusPageServer::newKey() {
  setKey(StatusPage::newKey());
  keyKept_ = true;
  const QString stored = key_;
  const std::function<void(const QString&)> store = services_.storeKey;
  Async::run([store, stored] {
    if (store) store(stored);
  });
  parts_.settings.changeSettings([](AppSettings& s) { ++s.statusPageKeyVersion; });
}

QString StatusPageServer::url() const {
  const QString host = services_.hostName ? services_.hostName() : QSysInfo::machineHostName();
  return QStringLiteral("http://") + host + u':' + QString::number(boundPort_) + QStringLiteral("/?k=") + key_;
}

QImage StatusPageServer::qr(const QString& text) { return QrImage::make(text, 8); }

void StatusPageServer::shown() {
  if (key_.isEmpty()) {
    shownEarly_ = true;
    return;
  }
  if (keyKept_) return;
  keyKept_ = true;
  const QString kept = key_;
  const std::function<void(const QString&)> store = services_.storeKey;
  Async::run([store, kept] {
    if (store) store(kept);
  });
}

void StatusPageServer::loadKey() {
  if (!key_.isEmpty() || loadingKey_) return;
  loadingKey_ = true;
  const std::function<std::optional<QString>()> load = services_.loadKey;
  // A key made here is not stored yet: until its address is shown no phone can hold it, and a shoot that never
  // shows the page never asks the keychain to keep one.
  Async::run(
      this,
      [load]() -> std::pair<QString, bool> {
        const std::optional<QString> found = load ? load() : std::nullopt;
        if (found && !found->isEmpty()) return {*found, true};
        return {StatusPage::newKey(), false};
      },
      [this](const std::pair<QString, bool>& loaded) {
        loadingKey_ = false;
        if (!key_.isEmpty()) return;
        keyKept_ = loaded.second;
        setKey(loaded.first);
        if (shownEarly_) shown();
      });
}

void StatusPageServer::setKey(const QString& key) {
  {
    const QMutexLocker guard(&shared_->lock);
    shared_->key = key;
  }
  key_ = key;
  emit changed();
}

#include "status_page_server.moc"
