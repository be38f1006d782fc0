/*
 * Keeps secrets as one JSON object in a file, rewritten whole at each change. The public read,
 * remove and add take the lock, then load the file afresh, so no copy of the items stays in memory
 * between calls. Loading also repairs: it tightens the mode, sets a damaged file aside and saves
 * what could be recovered. A refusal from load stops remove and add from writing.
 */
#include "platform/file_secret_store.h"

#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Made 0700 when missing, closed to others when found open.
void ownerOnlyFolder(const QString& folder) {
  // Only the parents are made here, with default modes; the last folder is left to mkdir, so that
  // it is closed to others from its creation.
  QDir().mkpath(QFileInfo(folder).absolutePath());
  const QByteArray name = QFile::encodeName(folder);
  ::mkdir(name.constData(), 0700);
  struct stat st {};
  // Only the owner's bits are kept: 0755 becomes 0700, and 0550 becomes 0500.
  if (::stat(name.constData(), &st) == 0 && (st.st_mode & 077)) ::chmod(name.constData(), st.st_mode & 0700);
}

}  // namespace

FileSecretStore::FileSecretStore(QString path) : path_(std::move(path)) {}

void FileSecretStore::setNotice(std::function<void()> notice) {
  std::lock_guard guard(lock_);
  notice_ = std::move(notice);
}

// Called with lock_ held, so the notice must not call back into this store. The flag is set even
// when no notice is installed: one installed later is then not called.
void FileSecretStore::noticeOnce() {
  if (noticed_) return;
  noticed_ = true;
  if (notice_) notice_();
}

void FileSecretStore::setLog(std::function<void(const QString&)> log) {
  std::lock_guard guard(lock_);
  log_ = std::move(log);
}

void FileSecretStore::log(const QString& text) {
  if (log_) log_(text);
}

// The caller holds lock_, which is not recursive; the log callback runs under it too.
FileSecretStore::Loaded FileSecretStore::load() {
  const QByteArray name = QFile::encodeName(path_);
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // A missing file is an empty store, not a refusal, so the first add can create it.
    if (error == ENOENT) return {};
    struct stat st {};
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
      log(QStringLiteral("Trousseau : « %1 » est un lien ; il n'est ni suivi ni remplacé, les secrets ne sont pas "
                         "gardés")
              .arg(path_));
      return {{}, ELOOP};
    }
    // A permission error goes on with no descriptor and ends in the setting aside below; another
    // error refuses writing and leaves the file where it is.
    if (error != EACCES && error != EPERM) return {{}, error};
  }
  QByteArray bytes;
  bool read = fd >= 0;
  struct stat st {};
  if (read && ::fstat(fd, &st) == 0) {
    if (!S_ISREG(st.st_mode))
      read = false;
    else if (st.st_mode & 077)
      ::fchmod(fd, st.st_mode & 0700);
  }
  if (read) {
    QFile file;
    // QFile only borrows the descriptor, which is closed once below.
    read = file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    if (read) bytes = file.readAll();
    read = read && file.error() == QFileDevice::NoError;
  }
  if (fd >= 0) ::close(fd);

  QJsonParseError error{};
  const QJsonDocument doc = read ? QJsonDocument::fromJson(bytes, &error) : QJsonDocument();
  bool whole = read && error.error == QJsonParseError::NoError && doc.isObject();
  Loaded loaded;
  const QJsonObject o = doc.object();
  // With {"a":"x","b":3}, "a" is kept and "b" makes the file count as damaged: it is set aside and
  // a new one holding only "a" is saved.
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (it.value().isString())
      loaded.items.insert(it.key(), it.value().toString());
    else
      whole = false;
  }
  if (whole) return loaded;
  // What it held may be the only copy of a peer's code: kept beside, never written over.
  const std::optional<QString> aside = FileIO::setAside(path_);
  log(QStringLiteral("Trousseau illisible : ") +
      (aside ? QStringLiteral("mis de côté sous ") + *aside
             : QStringLiteral("impossible à mettre de côté, il n'est pas remplacé")) +
      QStringLiteral(", %1 secret(s) gardé(s)").arg(loaded.items.size()));
  // The damaged file is still in place here: add returns EIO and remove does nothing, while read
  // still serves the items recovered.
  if (!aside)
    loaded.refused = EIO;
  else if (!loaded.items.isEmpty())
    save(loaded.items);
  return loaded;
}

// Returns 0 or an errno. The new file lies beside the target, so the rename stays on one file
// system and replaces the old file in one step; a failure before it leaves the old file untouched.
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
    // An interrupted write is tried again, and a short one goes on from where it stopped.
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) done += n;
  }
  // Flushed before the rename, so that the final name does not lead to unwritten data after a
  // crash.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(fresh.constData(), target.constData()) != 0) error = errno;
  if (error != 0) ::unlink(fresh.constData());
  return error;
}

std::optional<QByteArray> FileSecretStore::read(const QString& service) {
  std::lock_guard guard(lock_);
  const QHash<QString, QString> items = load().items;
  const auto it = items.constFind(service);
  if (it == items.cend()) return std::nullopt;
  noticeOnce();
  return it->toUtf8();
}

void FileSecretStore::remove(const QString& service) {
  std::lock_guard guard(lock_);
  Loaded loaded = load();
  if (loaded.refused == 0 && loaded.items.remove(service)) save(loaded.items);
}

int FileSecretStore::add(const QString& service, const QByteArray& value) {
  std::lock_guard guard(lock_);
  Loaded loaded = load();
  if (loaded.refused != 0) return loaded.refused;
  // The value must be UTF-8 text: read gives back the bytes of this string.
  loaded.items.insert(service, QString::fromUtf8(value));
  const int status = save(loaded.items);
  if (status == 0) noticeOnce();
  return status;
}
