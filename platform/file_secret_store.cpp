#include "platform/file_secret_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Made 0700 when missing, closed to others when found open.
void ownerOnlyFolder(const QString& folder) {
  QDir().mkpath(QFileInfo(folder).absolutePath());
  const QByteArray name = QFile::encodeName(folder);
  ::mkdir(name.constData(), 0700);
  struct stat st {};
  if (::stat(name.constData(), &st) == 0 && (st.st_mode & 077)) ::chmod(name.constData(), st.st_mode & 0700);
}

}  // namespace

FileSecretStore::FileSecretStore(QString path) : path_(std::move(path)) {}

void FileSecretStore::setNotice(std::function<void()> notice) {
  std::lock_guard guard(lock_);
  notice_ = std::move(notice);
}

void FileSecretStore::noticeOnce() {
  if (noticed_) return;
  noticed_ = true;
  if (notice_) notice_();
}

QHash<QString, QString> FileSecretStore::load() {
  const QByteArray name = QFile::encodeName(path_);
  struct stat st {};
  if (::stat(name.constData(), &st) != 0) return {};
  if (st.st_mode & 077) ::chmod(name.constData(), st.st_mode & 0700);
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
  QHash<QString, QString> items;
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it.value().isString()) items.insert(it.key(), it.value().toString());
  return items;
}

int FileSecretStore::save(const QHash<QString, QString>& items) {
  ownerOnlyFolder(QFileInfo(path_).absolutePath());
  QJsonObject o;
  for (auto it = items.begin(); it != items.end(); ++it) o.insert(it.key(), it.value());
  const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Compact);
  const QByteArray target = QFile::encodeName(path_);
  const QByteArray fresh = target + ".nouveau";
  const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;  // a leftover file keeps its old mode through O_CREAT
  for (qsizetype done = 0; error == 0 && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += n;
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(fresh.constData(), target.constData()) != 0) error = errno;
  if (error != 0) ::unlink(fresh.constData());
  return error;
}

std::optional<QByteArray> FileSecretStore::read(const QString& service) {
  std::lock_guard guard(lock_);
  const QHash<QString, QString> items = load();
  const auto it = items.constFind(service);
  if (it == items.cend()) return std::nullopt;
  noticeOnce();
  return it->toUtf8();
}

void FileSecretStore::remove(const QString& service) {
  std::lock_guard guard(lock_);
  QHash<QString, QString> items = load();
  if (items.remove(service)) save(items);
}

int FileSecretStore::add(const QString& service, const QByteArray& value) {
  std::lock_guard guard(lock_);
  QHash<QString, QString> items = load();
  items.insert(service, QString::fromUtf8(value));
  const int status = save(items);
  if (status == 0) noticeOnce();
  return status;
}
