#include "app/updates/update_transfer.h"

#include "platform/async.h"
#include "platform/private_file.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace {

const QString siteText = QStringLiteral("Le site n'a pas donné le fichier.");

// Takes no cookie and gives none.
class NoCookies : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}  // namespace

class TransferWorker : public QObject {
  Q_OBJECT
 public:
  // `owner` (of the main thread) receives each result there, until it leaves.
  TransferWorker(QString host, QList<QSslCertificate> authorities, int stallSeconds, UpdateTransfer* owner)
      : host_(std::move(host)), authorities_(std::move(authorities)), stallSeconds_(stallSeconds), owner_(owner) {}

  // From the main thread, as the owner goes: no result reaches it any more, and a download under way stops at its
  // next piece.
  void leave() {
    std::lock_guard guard(ownerLock_);
    owner_ = nullptr;
    leaving_ = true;
  }

  void start(quint64 id, const QUrl& url, const QString& folder, qint64 limit) {
    if (!manager_) {
      manager_ = new QNetworkAccessManager(this);
      manager_->setCookieJar(new NoCookies(manager_));
      manager_->setStrictTransportSecurityEnabled(false);
    }
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (!authorities_.isEmpty()) ssl.addCaCertificates(authorities_);
    req.setSslConfiguration(ssl);

    auto state = std::make_shared<State>();
    state->limit = limit;
    UpdateTransfer::Result result;
    if (!folder.isEmpty()) {
      // A folder of the user's own: in a shared one, another account could read the package or put its own there.
      if (!PrivateFile::folder(folder)) {
        result.error = QStringLiteral("le dossier %1 n'est pas à toi seul").arg(QDir::toNativeSeparators(folder));
        deliver(id, std::move(result));
        return;
      }
      state->file = std::make_unique<QFile>(folder + QStringLiteral("/Vantel-maj-") +
                                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                            QStringLiteral(".tar"));
      if (!state->file->open(QIODevice::WriteOnly)) {
        result.error = state->file->errorString();
        deliver(id, std::move(result));
        return;
      }
    }
    // Bad hosts are refused before a connection is made to them; an unencrypted hop as well.
    if (url.scheme() != u"https" || url.host() != host_) {
      finish(id, *state, siteText, {});
      return;
    }
    QNetworkReply* reply = manager_->get(req);
    // Silence is not the only stall: a site that sends a few bytes now and then would hold the request for days.
    auto* stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->setInterval(stallSeconds_ * 1000);
    connect(stall, &QTimer::timeout, reply, [reply, state] {
      state->tooSlow = true;
      reply->abort();
    });
    stall->start();
    connect(reply, &QNetworkReply::redirected, reply, [this, reply, state](const QUrl& to) {
      state->redirection = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (to.scheme() == u"https" && to.host() == host_) {
        emit reply->redirectAllowed();
      } else {
        state->wrongHost = true;
        reply->abort();
      }
    });
    // A length above the limit is refused as soon as the headers say it, before a byte is written.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state] {
      if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > state->limit) {
        state->tooBig = true;
        reply->abort();
      }
    });
    connect(reply, &QNetworkReply::readyRead, reply, [this, reply, state, stall, id] {
      if (state->tooBig) return;
      state->buffer += reply->readAll();
      if (state->written + state->buffer.size() > state->limit) {
        state->tooBig = true;
        reply->abort();
        return;
      }
      if (!state->file) return;
      if (state->total == 0) {
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        state->total = length >= 2 ? length : 1;
      }
      constexpr qsizetype piece = 1 << 20;
      while (state->buffer.size() >= piece) {
        if (leaving_) {
          reply->abort();
          return;
        }
        if (state->file->write(state->buffer.constData(), piece) != piece) {
          state->writeError = state->file->errorString();
          reply->abort();
          return;
        }
        state->buffer.remove(0, piece);
        state->written += piece;
        stall->start();
        emit progress(id, double(state->written) / double(state->total));
      }
    });
    connect(reply, &QNetworkReply::finished, reply, [this, reply, state, id] {
      reply->deleteLater();
      if (reply->isOpen() && !state->tooBig) state->buffer += reply->readAll();
      if (state->written + state->buffer.size() > state->limit) state->tooBig = true;
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      // A redirection back to an address already seen ends with no answer of its own (an interim code): the site's
      // answer is that redirection.
      const int code = status.toInt() < 200 && state->redirection != 0 ? state->redirection : status.toInt();
      if (!state->writeError.isEmpty()) return finish(id, *state, {}, state->writeError);
      if (state->tooSlow)
        return finish(
            id, *state, {},
            QStringLiteral("le site envoie trop lentement (moins de 1 Mo en %1 secondes)").arg(stallSeconds_));
      if (state->wrongHost || reply->url().host() != host_ || reply->url().scheme() != u"https")
        return finish(id, *state, siteText, {});
      if (state->tooBig && state->file)
        return finish(id, *state, {},
                      QStringLiteral("le fichier du site fait plus de %1 Mo, bien trop pour une mise à jour")
                          .arg(state->limit / (1 << 20)));
      // Any answer but the file (an error page however long, no content, a redirection that leads nowhere) is the
      // site's failure and not a file to judge.
      if (code != 0 && code != 200) return finish(id, *state, siteText, {}, code);
      if (state->tooBig) return finish(id, *state, siteText, {});
      if (reply->error() != QNetworkReply::NoError) return finish(id, *state, {}, reply->errorString());
      if (!status.isValid()) return finish(id, *state, siteText, {});
      if (state->file) {
        // The last bytes may still wait in the file's buffer: a full disk refuses them only when they are flushed.
        if (state->file->write(state->buffer) != state->buffer.size() || !state->file->flush())
          return finish(id, *state, {}, state->file->errorString());
        state->written += state->buffer.size();
        state->buffer.clear();
        if (state->written <= 1000000)
          return finish(id, *state, QStringLiteral("Le fichier téléchargé est trop petit."), {});
      }
      finish(id, *state, {}, {});
    });
  }

 signals:
  void progress(quint64 id, double fraction);

 private:
  struct State {
    // A download that never came to its end (the application quit meanwhile) leaves no part of the package.
    ~State() {
      if (file && file->isOpen()) {
        file->close();
        file->remove();
      }
    }
    std::unique_ptr<QFile> file;
    QByteArray buffer;
    qint64 limit = 0;
    qint64 total = 0;
    qint64 written = 0;
    bool wrongHost = false;
    bool tooBig = false;
    bool tooSlow = false;
    int redirection = 0;  // the code of the last redirection followed
    QString writeError;
  };

  void finish(quint64 id, State& state, const QString& failText, const QString& error, int status = 0) {
    UpdateTransfer::Result result;
    result.failText = failText;
    result.error = error;
    result.status = status;
    if (state.file) {
      state.file->close();
      // Its owner gone, a package that came whole is no one's: it would stay on the user's disk for good.
      if (result.ok() && !leaving_) {
        result.file = state.file->fileName();
      } else {
        state.file->remove();
      }
    } else if (result.ok()) {
      result.body = std::exchange(state.buffer, QByteArray());
    }
    deliver(id, std::move(result));
  }

  // Carried whole to the main thread by the one hand-over of the application, which the thread checker follows.
  void deliver(quint64 id, UpdateTransfer::Result result) {
    std::lock_guard guard(ownerLock_);
    UpdateTransfer* owner = owner_;
    if (!owner) return;
    Async::fromWorker(owner, [owner, id, result = std::move(result)] { emit owner->finished(id, result); });
  }

  QString host_;
  QList<QSslCertificate> authorities_;
  int stallSeconds_;
  QNetworkAccessManager* manager_ = nullptr;
  std::mutex ownerLock_;
  UpdateTransfer* owner_;
  std::atomic<bool> leaving_ = false;
};

UpdateTransfer::UpdateTransfer(const QString& host, const QList<QSslCertificate>& authorities, int stallSeconds,
                               QObject* parent)
    : QObject(parent), thread_(new QThread), worker_(new TransferWorker(host, authorities, stallSeconds, this)) {
  qRegisterMetaType<UpdateTransfer::Result>("UpdateTransfer::Result");
  thread_->setObjectName(QStringLiteral("vantel-maj"));
  worker_->moveToThread(thread_);
  // The worker goes with its thread's end, and with it a part of the package still open.
  connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
  connect(this, &UpdateTransfer::request, worker_, &TransferWorker::start, Qt::QueuedConnection);
  thread_->start();
}

UpdateTransfer::~UpdateTransfer() {
  worker_->leave();
  thread_->quit();
  // A quit never waits on the user's cache disk past the limit: a thread still held there deletes itself later.
  if (thread_->wait(QDeadlineTimer(endWaitMs))) delete thread_;
}

void UpdateTransfer::fetch(const QUrl& url, qint64 limit, std::function<void(Result)> done) {
  const quint64 id = ++next_;
  auto* link = new QObject(this);
  connect(this, &UpdateTransfer::finished, link, [link, id, done = std::move(done)](quint64 got, const Result& r) {
    if (got != id) return;
    link->deleteLater();
    done(r);
  });
  emit request(id, url, {}, limit);
}

void UpdateTransfer::download(const QUrl& url, const QString& folder, qint64 limit,
                              std::function<void(double)> progress, std::function<void(Result)> done) {
  const quint64 id = ++next_;
  auto* link = new QObject(this);
  connect(worker_, &TransferWorker::progress, link, [id, progress = std::move(progress)](quint64 got, double f) {
    if (got == id) progress(f);
  });
  connect(this, &UpdateTransfer::finished, link, [link, id, done = std::move(done)](quint64 got, const Result& r) {
    if (got != id) return;
    link->deleteLater();
    done(r);
  });
  emit request(id, url, folder, limit);
}

#include "update_transfer.moc"
