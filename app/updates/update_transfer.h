#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <QUrl>

#include <functional>

class TransferWorker;

// The update site's requests, on a thread of their own: the network session keeps no cookie and no cache, follows a
// redirection only to the same host over HTTPS, and writes the package to its file off the main thread. Results
// and progress come back to the main thread.
class UpdateTransfer : public QObject {
  Q_OBJECT
 public:
  struct Result {
    QByteArray body;   // a fetch's bytes
    QString file;      // a download's file
    QString failText;  // a sentence for the user, shown as is
    QString error;     // another error's description
    int status = 0;    // the code of the site's answer when it is not 200
    bool ok() const { return failText.isEmpty() && error.isEmpty(); }
  };

  // Nothing comes in whole within `stallSeconds` (the small file, or the package's next MiB): the request fails.
  UpdateTransfer(const QString& host, const QList<QSslCertificate>& authorities, int stallSeconds,
                 QObject* parent = nullptr);
  // Waits for the requests' thread at most endWaitMs: one held by a write to a disk that no longer answers is left
  // to end alone, its result dropped and its part of the package removed once the write returns.
  ~UpdateTransfer() override;
  static constexpr int endWaitMs = 2'000;

  // A small file (the announcement) into memory, at most `limit` bytes.
  void fetch(const QUrl& url, qint64 limit, std::function<void(Result)> done);
  // The package, at most `limit` bytes, into "Vantel-maj-<UUID>.tar" of `folder`; progress is written ÷ announced
  // length, per MiB.
  void download(const QUrl& url, const QString& folder, qint64 limit, std::function<void(double)> progress,
                std::function<void(Result)> done);

 signals:
  void request(quint64 id, const QUrl& url, const QString& folder, qint64 limit);
  // On the main thread: the result of the request `id`.
  void finished(quint64 id, const UpdateTransfer::Result& result);

 private:
  QThread* thread_;  // deleted here, or by itself once it ends when it outlives the transfer
  TransferWorker* worker_;
  quint64 next_ = 0;
};
