#include "app/state/settings_writer.h"

#include "app/state/error_log.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

}  // namespace

bool set(const QString& key, const QVariant& value) { return write(key, value); }
bool remove(const QString& key) { return write(key, std::nullopt); }

}  // namespace SettingsWriter
