#include "app/status_page/status_page_server.h"

#include "platform/qr_image.h"

#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "core/status/status_page.h"
#include "platform/async.h"

#include <QDateTime>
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
class Listener : public Async::detail::Courier {
  Q_OBJECT

 public:
  Listener(std::shared_ptr<Shared> shared, double silentSeconds, int perMinute)
      : shared_(std::move(shared)),
        silentMs_(int(silentSeconds * 1000)),
        phoneGate_(perMinute, 16),
        tunnelGate_(perMinute, 16) {}

  // Bound or not, told back through listened().
  void listen(quint16 port) {
    if (!server_) {
      server_ = new QTcpServer(this);
      connect(server_, &QTcpServer::newConnection, this, &Listener::accept);
    }
    server_->setMaxPendingConnections(64);
    if (!server_->listen(QHostAddress::Any, port)) {
      const bool inUse = server_->serverError() == QAbstractSocket::AddressInUseError;
      emit listened(false, 0, server_->errorString(), inUse);
      return;
    }
    emit listened(true, server_->serverPort(), QString(), false);
  }

  void close() {
    if (server_) server_->close();
  }

 signals:
  void listened(bool ok, quint16 port, const QString& error, bool addressInUse);

 private:
  // A request is read until its head ends (an empty line) or 8192 bytes, within the silence limit.
  static constexpr qsizetype maxRequest = 8192;

  void accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      // Requests through the public tunnel all come from this computer: they get their own admissions, so that
      // visitors without the key cannot use up the phones' budget.
      const bool local = socket->peerAddress().isLoopback();
      ConnectionGate& gate = local ? tunnelGate_ : phoneGate_;
      const QString address = local ? QStringLiteral("?") : socket->peerAddress().toString();
      if (!gate.allow(address, QDateTime::currentDateTimeUtc())) {
        socket->abort();
        socket->deleteLater();
        continue;
      }
      serve(socket, gate);
    }
  }

  void serve(QTcpSocket* socket, ConnectionGate& gate) {
    auto over = std::make_shared<bool>(false);
    auto buffer = std::make_shared<QByteArray>();
    auto end = [socket, over, &gate] {
      if (*over) return false;
      *over = true;
      gate.finished();
      return true;
    };
    QTimer::singleShot(silentMs_, socket, [socket, end] {
      if (end()) socket->abort();
      socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, end] {
      buffer->append(socket->read(maxRequest - buffer->size()));
      if (!buffer->contains("\r\n\r\n") && buffer->size() < maxRequest) return;
      if (!end()) return;
      answer(socket, *buffer);
    });
    connect(socket, &QTcpSocket::disconnected, socket, [socket, end] {
      end();
      socket->deleteLater();
    });
  }

  void answer(QTcpSocket* socket, const QByteArray& received) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(received);
    if (utf8.hasError()) text.clear();
    std::function<QByteArray()> source;
    {
      const QMutexLocker guard(&shared_->lock);
      source = shared_->statusJson;
    }
    const std::function<QByteArray()> json = [source] { return source ? source() : QByteArrayLiteral("[]"); };
    const StatusPage::Response response = StatusPage::route(text, shared_->currentKey(), json);
    socket->write(response.bytes());
    socket->disconnectFromHost();
  }

  std::shared_ptr<Shared> shared_;
  int silentMs_;
  QTcpServer* server_ = nullptr;
  ConnectionGate phoneGate_;
  ConnectionGate tunnelGate_;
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
    listener_ = new Listener(shared_, services_.silentSeconds, services_.perMinute);
    listener_->moveToThread(thread_);
    connect(thread_, &QThread::finished, listener_, &QObject::deleteLater);
    connect(listener_, &Listener::listened, this, [this](bool ok, quint16 port, const QString& error, bool inUse) {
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
  Async::detail::postTo(listener_, [listener = listener_, port] { listener->listen(port); });
}

void StatusPageServer::stop() {
  if (listener_) Async::detail::postTo(listener_, [listener = listener_] { listener->close(); });
  const bool was = running_ || starting_;
  running_ = false;
  starting_ = false;
  boundPort_ = 0;
  if (was) emit changed();
}

void StatusPageServer::newKey() {
  setKey(StatusPage::newKey());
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

void StatusPageServer::loadKey() {
  if (!key_.isEmpty() || loadingKey_) return;
  loadingKey_ = true;
  const std::function<std::optional<QString>()> load = services_.loadKey;
  const std::function<void(const QString&)> store = services_.storeKey;
  Async::run(
      this,
      [load, store]() -> QString {
        const std::optional<QString> found = load ? load() : std::nullopt;
        if (found && !found->isEmpty()) return *found;
        QString made = StatusPage::newKey();
        if (store) store(made);
        return made;
      },
      [this](const QString& key) {
        loadingKey_ = false;
        if (key_.isEmpty()) setKey(key);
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
