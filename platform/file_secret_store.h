#pragma once

#include "platform/secret_store.h"

#include <QHash>

#include <functional>
#include <mutex>

// The items in one JSON file (service name to text) that only its owner may read: the file 0600 in a folder 0700,
// written whole to a new file that then replaces the old one. Stands in where no Secret Service answers. A file
// that cannot be read whole is set aside once under "<name>-illisible-<date>.json" before anything replaces it,
// and a link in its place is never followed nor replaced.
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(QString path);

  std::optional<QByteArray> read(const QString& service) override;
  void remove(const QString& service) override;
  int add(const QString& service, const QByteArray& value) override;

  const QString& path() const { return path_; }
  // Called once, the first time a secret is written to the file or found in it.
  void setNotice(std::function<void()> notice);
  // Told what the user never sees otherwise: a file set aside, a link refused.
  void setLog(std::function<void(const QString&)> log);

 private:
  // The items, or the errno that forbids writing the file (a link in its place, an unreadable file that could
  // not be set aside): what it holds must not be replaced.
  struct Loaded {
    QHash<QString, QString> items;
    int refused = 0;
  };
  Loaded load();
  void log(const QString& text);
  int save(const QHash<QString, QString>& items);
  void noticeOnce();

  QString path_;
  std::mutex lock_;
  std::function<void()> notice_;
  std::function<void(const QString&)> log_;
  bool noticed_ = false;
};
