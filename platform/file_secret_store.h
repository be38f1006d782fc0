#pragma once

#include "platform/secret_store.h"

#include <QHash>

#include <functional>
#include <mutex>

// The items in one JSON file (service name to text) that only its owner may read: the file 0600 in a folder 0700,
// written whole to a new file that then replaces the old one. Stands in where no Secret Service answers.
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(QString path);

  std::optional<QByteArray> read(const QString& service) override;
  void remove(const QString& service) override;
  int add(const QString& service, const QByteArray& value) override;

  const QString& path() const { return path_; }
  // Called once, the first time a secret is written to the file or found in it.
  void setNotice(std::function<void()> notice);

 private:
  QHash<QString, QString> load();
  int save(const QHash<QString, QString>& items);
  void noticeOnce();

  QString path_;
  std::mutex lock_;
  std::function<void()> notice_;
  bool noticed_ = false;
};
