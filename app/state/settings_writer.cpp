#include "app/state/settings_writer.h"

#include "app/state/error_log.h"
#include "platform/async.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsWriter {

// The settings file and its folder are the user's alone. The file is made before the store first writes it,
// since the store keeps the mode of the file it replaces; a file or folder found open to others is closed again.
void keepToOwner(const QSettings& store) {
  const QString file = store.fileName();
  const QString folder = QFileInfo(file).absolutePath();
  QDir().mkpath(QFileInfo(folder).absolutePath());
  const QByteArray folderName = QFile::encodeName(folder);
  const QByteArray fileName = QFile::encodeName(file);
  ::mkdir(folderName.constData(), 0700);  // fails when it is there already
  struct stat st {};
  if (::stat(folderName.constData(), &st) == 0 && (st.st_mode & 077))
    ::chmod(folderName.constData(), st.st_mode & 0700);
  if (const int fd = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  if (::stat(fileName.constData(), &st) == 0 && (st.st_mode & 077)) ::chmod(fileName.constData(), st.st_mode & 0700);
}

// The written value's quotes and escapes take at most twice its size more than the file holds now.
std::optional<QString> noRoomFor(const QString& file, qint64 grownBy) {
  const QString trial = file + QStringLiteral(".essai");
  QString why;
  const bool fits = FileIO::replaceWhole(trial, QByteArray(QFileInfo(file).size() + 2 * grownBy, ' '), &why);
  QFile::remove(trial);
  if (fits) return std::nullopt;
  return why.isEmpty() ? QStringLiteral("écriture refusée") : why;
}

namespace {

qint64 storedSize(const QString& key, const QVariant& value) {
  const qint64 data =
      value.typeId() == QMetaType::QByteArray ? value.toByteArray().size() : value.toString().toUtf8().size();
  return key.toUtf8().size() + data + 64;  // the type's mark and the line's
}

// One line per key while its writes are refused, not one per click.
bool firstRefusal(const QString& key, bool refused) {
  static QMutex mutex;
  static QSet<QString> told;
  QMutexLocker lock(&mutex);
  if (!refused) {
    told.remove(key);
    return false;
  }
  if (told.contains(key)) return false;
  told.insert(key);
  return true;
}

bool write(const QString& key, const std::optional<QVariant>& value) {
  QSettings store;
  keepToOwner(store);
  const std::optional<QString> refused = noRoomFor(store.fileName(), storedSize(key, value.value_or(QVariant())));
  if (firstRefusal(key, bool(refused)))
    ErrorLog::append(
        QStringLiteral("Réglage « %1 » non enregistré : le fichier des réglages ne peut pas être écrit (%2)")
            .arg(key, *refused));
  if (refused) return false;
  if (value)
    store.setValue(key, *value);
  else
    store.remove(key);
  store.sync();
  return store.status() == QSettings::NoError;
}

// What readers are given while writes wait: per key the last value asked (nullopt: removed), and the settings'
// values as they were when the first of them was asked. Otherwise they read `memory`: one store of the file, read
// once and kept for the whole process. Qt shares what a file's stores hold within a process, so the writes made
// through other stores (the writer's, the record's saves) show in it at once, and reading it never touches the
// disk. It is not read while a write runs: the writer's store may then be waiting for the disk under Qt's lock.
struct Waiting {
  QMutex mutex;
  int count = 0;
  QHash<QString, std::optional<QVariant>> asked;
  QHash<QString, QVariant> before;
  QSettings* memory = nullptr;

  const QSettings& read() {
    if (!memory) memory = new QSettings;  // kept for the whole process, as the writer's thread
    return *memory;
  }
};

Waiting& waiting() {
  static auto* w = new Waiting;  // kept for the whole process, as the writer's thread
  return *w;
}

Async::Serial& writer() {
  static auto* serial = new Async::Serial;  // kept for the whole process: a last write may run as it ends
  return *serial;
}

void queue(const std::optional<QString>& key, const std::optional<QVariant>& value, std::function<void()> work) {
  Waiting& w = waiting();
  {
    QMutexLocker lock(&w.mutex);
    if (w.count == 0) {
      // Nothing is writing: the settings are kept as readers would have read them.
      const QSettings& store = w.read();
      w.before.clear();
      for (const QString& k : store.allKeys()) w.before.insert(k, store.value(k));
    }
    ++w.count;
    if (key) w.asked.insert(*key, value);
  }
  writer().run([work = std::move(work)] {
    work();
    Waiting& w = waiting();
    QMutexLocker lock(&w.mutex);
    // Until the last one is done, an earlier write's value stays in memory: the later ones may hold other keys.
    if (--w.count == 0) {
      w.asked.clear();
      w.before.clear();
    }
  });
}

}  // namespace

bool set(const QString& key, const QVariant& value) {
  waitForWrites();
  return write(key, value);
}

bool remove(const QString& key) {
  waitForWrites();
  return write(key, std::nullopt);
}

void setInBackground(const QString& key, const QVariant& value) {
  queue(key, value, [key, value] { write(key, value); });
}

void removeInBackground(const QString& key) {
  queue(key, std::nullopt, [key] { write(key, std::nullopt); });
}

void inTurn(std::function<void()> work) { queue(std::nullopt, std::nullopt, std::move(work)); }

void waitForWrites() { writer().waitForDone(); }

QVariant value(const QString& key, const QVariant& fallback) {
  Waiting& w = waiting();
  QMutexLocker lock(&w.mutex);
  if (w.count > 0) {
    if (const auto it = w.asked.constFind(key); it != w.asked.constEnd()) return it->value_or(fallback);
    return w.before.value(key, fallback);
  }
  return w.read().value(key, fallback);
}

void load() {
  Waiting& w = waiting();
  QMutexLocker lock(&w.mutex);
  w.read();
}

}  // namespace SettingsWriter
