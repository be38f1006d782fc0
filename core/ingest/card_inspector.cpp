#include "core/ingest/card_inspector.h"

#include "core/ingest/camera_search.h"
#include "core/ingest/card_read_error.h"
#include "core/ingest/detached_call.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/relative_path.h"
#include "platform/fs_name.h"

#include <QDir>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CardInspector {

namespace {

// One listing, shared with the thread that walks.
struct Listing : DetachedCall<CardInspection> {
  QString reading;  // the entry or folder being read, relative to the root
  quint64 steps = 0;

  void step(const QString& relativePath) {
    std::lock_guard guard(lock);
    reading = relativePath;
    ++steps;
  }
};

struct Walk {
  Listing* listing = nullptr;
  QString urlPrefix;  // the root as given, with one "/" after it
  QList<CardFile> files;
  QStringList unreadFolders;
  QStringList leftAside;
  bool fileSystemRoot = false;  // the walk starts at the root of a file system

  // `relativePrefix` ends with "/" except for the root.
  void unread(const QString& relativePrefix) {
    unreadFolders << (relativePrefix.isEmpty() ? relativePrefix : relativePrefix.chopped(1));
  }

  // Lists one open folder; takes ownership of `fd`. A folder that cannot be listed to its end is recorded.
  void folder(int fd, const QString& relativePrefix) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      unread(relativePrefix);
      return;
    }
    for (;;) {
      listing->step(relativePrefix.isEmpty() ? relativePrefix : relativePrefix.chopped(1));
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (!entry) {
        if (errno != 0) unread(relativePrefix);  // the listing broke off: what it did not reach is unknown
        break;
      }
      const char* raw = entry->d_name;
      if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) continue;
      const QString name = FsName::decode(raw);
      if (MediaKinds::isIgnored(name)) continue;
      const QString relativePath = RelativePath::concat(relativePrefix, name);
      listing->step(relativePath);
      struct stat st;
      if (::fstatat(::dirfd(dir), raw, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int code = errno;
        ::closedir(dir);
        throw CardReadError(relativePath, code);
      }
      if (S_ISDIR(st.st_mode)) {
        // The file system's own repair folder (ext2/3/4, UFS), readable by root only: nothing a camera wrote.
        if (fileSystemRoot && relativePrefix.isEmpty() && name == QLatin1String("lost+found")) continue;
        const int child = ::openat(::dirfd(dir), raw, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
          unread(relativePath + QLatin1Char('/'));
          continue;
        }
        try {
          folder(child, relativePath + QLatin1Char('/'));
        } catch (...) {
          ::closedir(dir);
          throw;
        }
      } else if (S_ISREG(st.st_mode)) {
        const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        // Qt::UTC rather than the UTC time zone object: the date then lives inside the QDateTime instead of in a
        // block of its own, for each of a card's tens of thousands of files.
        files.append(CardFile{RelativePath::concat(urlPrefix, relativePath), relativePath, qint64(st.st_size),
                              QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), MediaKinds::kindForPath(relativePath)});
      } else {
        leftAside << relativePath;  // a link, a pipe, a device or a socket: nothing a copy could take
      }
    }
    ::closedir(dir);
  }
};

// A mount point: its parent lies on another device, or is the folder itself (the system's root).
bool isFileSystemRoot(int fd) {
  struct stat self, parent;
  if (::fstat(fd, &self) != 0 || ::fstatat(fd, "..", &parent, 0) != 0) return false;
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// Code points of the canonical (NFC) form: the order does not depend on how a name's accents were composed. Names
// that differ only in bytes that are not UTF-8 come in the order of those bytes.
void sortByRelativePath(QList<CardFile>& files) {
  std::vector<std::tuple<QList<uint>, QString, qsizetype>> keys;
  keys.reserve(files.size());
  for (qsizetype i = 0; i < files.size(); ++i)
    keys.emplace_back(files[i].relativePath.normalized(QString::NormalizationForm_C).toUcs4(), files[i].relativePath,
                      i);
  std::sort(keys.begin(), keys.end());
  QList<CardFile> sorted;
  sorted.reserve(files.size());
  for (const auto& k : keys) sorted.append(files[std::get<2>(k)]);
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
  static const QStringList folders{QStringLiteral("DCIM"),          QStringLiteral("PRIVATE/M4ROOT"),
                                   QStringLiteral("PRIVATE/AVCHD"), QStringLiteral("PRIVATE/XDROOT"),
                                   QStringLiteral("XDROOT"),        QStringLiteral("CLIP"),
                                   QStringLiteral("CONTENTS")};
  return folders;
}

namespace {

// `looking` is told each folder before it is looked up.
bool lookForCardFolders(const QString& root, const std::function<void(const QString& folder)>& looking) {
  for (const QString& folder : cameraFolders()) {
    looking(folder);
    struct stat st;
    const QByteArray path = FsName::encode(root + QLatin1Char('/') + folder);
    if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  }
  return false;
}

}  // namespace

bool hasCardFolders(const QString& root) {
  return lookForCardFolders(root, [](const QString&) {});
}

namespace {

CardInspection listNow(const QString& root, Listing& listing) {
  CardInspection result;
  // A camera folder that does not answer is named as the one being read.
  result.isCameraCard = lookForCardFolders(root, [&listing](const QString& folder) { listing.step(folder); });

  Walk walk;
  walk.listing = &listing;
  walk.urlPrefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  const int fd = ::open(FsName::encode(QDir::cleanPath(root)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    walk.fileSystemRoot = isFileSystemRoot(fd);
    walk.folder(fd, QString());
  } else if (errno != ENOENT && errno != ENOTDIR)
    walk.unread(QString());  // there, but not readable
  sortByRelativePath(walk.files);
  result.files = std::move(walk.files);
  walk.unreadFolders.sort();
  walk.leftAside.sort();
  result.unreadFolders = std::move(walk.unreadFolders);
  result.leftAside = std::move(walk.leftAside);
  return result;
}

}  // namespace

CardInspection list(const QString& root, std::chrono::milliseconds stillness) {
  // A card or reader that stops answering holds a call for ever: the walk runs on a thread of its own, given up
  // once it has read nothing more for `stillness`; a slow card that still moves is waited for.
  auto listing = std::make_shared<Listing>();
  startDetached(listing, [root](Listing& l) { return listNow(root, l); });
  std::unique_lock guard(listing->lock);
  quint64 seen = listing->steps;
  auto moved = std::chrono::steady_clock::now();
  const auto look = std::min<std::chrono::milliseconds>(stillness, std::chrono::seconds(1));
  while (!listing->ended.wait_for(guard, look, [&listing] { return listing->done; })) {
    const auto now = std::chrono::steady_clock::now();
    if (listing->steps != seen) {
      seen = listing->steps;
      moved = now;
    } else if (now - moved >= stillness) {
      throw CardReadError(listing->reading, ETIMEDOUT);
    }
  }
  return listing->take();
}

CardInspection inspect(const QString& root, const MediaProbe& probe, const CameraTable& cameraTable) {
  CardInspection result = list(root);
  CameraSearch search(result.files, cameraTable);
  for (const QString& path : search.candidates()) {
    std::optional<MediaInfo> info;
    try {
      info = probe.probe(path);
    } catch (const std::exception&) {
      // a file the tools cannot read does not stop the search
    }
    if (search.probed(path, info ? &*info : nullptr)) break;
  }
  result.suggestedCamera = search.camera();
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
