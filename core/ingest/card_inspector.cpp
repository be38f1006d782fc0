#include "core/ingest/card_inspector.h"

#include "core/ingest/card_read_error.h"
#include "core/ingest/media_kind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CardInspector {

namespace {

struct Walk {
  QString urlPrefix;  // the root as given, with one "/" after it
  QList<CardFile> files;

  // Lists one open folder; takes ownership of `fd`. A folder that cannot be listed is passed over.
  void folder(int fd, const QString& relativePrefix) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return;
    }
    for (errno = 0; dirent* entry = ::readdir(dir); errno = 0) {
      const char* raw = entry->d_name;
      if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
      const QString name = QFile::decodeName(raw);
      if (MediaKinds::isIgnored(name)) continue;
      const QString relativePath = relativePrefix + name;
      struct stat st;
      if (::fstatat(::dirfd(dir), raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int code = errno;
        ::closedir(dir);
        throw CardReadError(relativePath, code);
      }
      if (S_ISDIR(st.st_mode)) {
        const int child = ::openat(::dirfd(dir), raw, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0) {
          try {
            folder(child, relativePath + QLatin1Char('/'));
          } catch (...) {
            ::closedir(dir);
            throw;
          }
        }
      } else if (S_ISREG(st.st_mode)) {
        const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        files.append(CardFile{urlPrefix + relativePath, relativePath, qint64(st.st_size),
                              QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()),
                              MediaKinds::kindForPath(relativePath)});
      }
    }
    ::closedir(dir);
  }
};

// Code points of the canonical (NFC) form: the order does not depend on how a name's accents were composed.
void sortByRelativePath(QList<CardFile>& files) {
  std::vector<std::pair<QList<uint>, qsizetype>> keys;
  keys.reserve(files.size());
  for (qsizetype i = 0; i < files.size(); ++i)
    keys.emplace_back(files[i].relativePath.normalized(QString::NormalizationForm_C).toUcs4(), i);
  std::sort(keys.begin(), keys.end());
  QList<CardFile> sorted;
  sorted.reserve(files.size());
  for (const auto& k : keys) sorted.append(files[k.second]);
  files = std::move(sorted);
}

}  // namespace

const CameraTable& defaultShortNames() {
  static const CameraTable table{
      {QStringLiteral("r5c"), QStringLiteral("R5C")},       {QStringLiteral("eosr7"), QStringLiteral("R7")},
      {QStringLiteral("ilce7m5"), QStringLiteral("A7V")},   {QStringLiteral("a7v"), QStringLiteral("A7V")},
      {QStringLiteral("x100vi"), QStringLiteral("X100VI")}, {QStringLiteral("dji"), QStringLiteral("DRONE")},
  };
  return table;
}

const QStringList& cameraFolders() {
  static const QStringList folders{QStringLiteral("DCIM"),           QStringLiteral("PRIVATE/M4ROOT"),
                                   QStringLiteral("PRIVATE/AVCHD"),  QStringLiteral("PRIVATE/XDROOT"),
                                   QStringLiteral("XDROOT"),         QStringLiteral("CLIP"),
                                   QStringLiteral("CONTENTS")};
  return folders;
}

bool hasCardFolders(const QString& root) {
  for (const QString& folder : cameraFolders()) {
    struct stat st;
    const QByteArray path = QFile::encodeName(root + QLatin1Char('/') + folder);
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  }
  return false;
}

CardInspection inspect(const QString& root, const MediaProbe& probe, const CameraTable& cameraTable) {
  CardInspection result;
  result.isCameraCard = hasCardFolders(root);

  Walk walk;
  walk.urlPrefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  const int fd = ::open(QFile::encodeName(QDir::cleanPath(root)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) walk.folder(fd, QString());
  sortByRelativePath(walk.files);
  result.files = std::move(walk.files);

  for (const CardFile& file : result.files) {
    if (file.kind != MediaKind::video && file.kind != MediaKind::photo) continue;
    std::optional<QString> model;
    try {
      model = probe.probe(file.url).cameraModel;
    } catch (const std::exception&) {
      continue;  // a file the tools cannot read does not stop the search
    }
    if (model) {
      result.suggestedCamera = shortCameraName(*model, cameraTable);
      break;
    }
  }
  return result;
}

std::optional<QString> shortCameraName(const QString& model, const CameraTable& table) {
  QString normalised;
  for (const QChar c : model.toLower())
    if (c.isLetterOrNumber()) normalised += c;
  for (const auto& [key, shortName] : table)
    if (normalised.contains(key)) return shortName;
  return std::nullopt;
}

}  // namespace CardInspector
