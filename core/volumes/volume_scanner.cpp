#include "core/volumes/volume_scanner.h"

#include "core/ingest/blackmagic_raw.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/media_probe.h"
#include "platform/fs_name.h"

#include <QStringList>
#include <QStringTokenizer>

#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Files whose probe failed in this run of the application, as uuid + "/" + relative path: a second failure gives up.
std::mutex probeLock;
QSet<QString> probeFailures;

const QSet<QByteArray>& skippedPackages() {
  static const QSet<QByteArray> names{"cocatalog", "cosessiondb", "photoslibrary", "fcpbundle",
                                      "lrdata",    "lrcat-data",  "cache"};
  return names;
}

const QSet<QByteArray>& skippedFolders() {
  static const QSet<QByteArray> names{"CacheClip", ".gallery",   "OptimizedMedia", "8-PROXY",
                                      "Proxy",     "ProxyMedia", "$RECYCLE.BIN"};
  return names;
}

// The systems' clutter as the file system's bytes: the one list the card walk leaves out too.
const QList<std::pair<QByteArray, bool>>& clutter() {
  static const QList<std::pair<QByteArray, bool>> names = [] {
    QList<std::pair<QByteArray, bool>> out;
    for (const MediaKinds::ClutterName& c : MediaKinds::clutter()) out.append({FsName::encode(c.text), c.prefix});
    return out;
  }();
  return names;
}

// The dot that opens a hidden name (".cache") starts no extension.
QByteArray lowerExtension(const char* name, size_t length) {
  const void* dot = ::memrchr(name, '.', length);
  if (!dot || dot == name) return {};
  const char* start = static_cast<const char*>(dot) + 1;
  QByteArray extension(start, qsizetype(name + length - start));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return extension;
}

MediaKind kindOf(const char* name, size_t length) {
  const QByteArray extension = lowerExtension(name, length);
  if (extension.isEmpty()) return MediaKind::ignored;
  return MediaKinds::kindForExtension(QString::fromLatin1(extension));
}

bool isMedia(MediaKind kind) {
  return kind == MediaKind::video || kind == MediaKind::photo || kind == MediaKind::audio;
}

QDateTime modifiedOf(const struct stat& st) {
  return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000,
                                        QTimeZone::utc());
}

// Whether a file's date on its disk is still the date the library holds. A copy takes its card file's date, but a
// disk keeps it only as finely as its file system can: FAT to the even second, exFAT to 10 ms or the second, so a
// date the disk rounded (a multiple of 10 ms, within 2 s) is the same one. FAT also keeps local time without its
// offset: read under another time zone (another computer, the kernel's zone changed), an even second off by whole
// quarters of an hour, up to 14 hours, is the same date too. A disk that keeps fine dates gets none of this: a file
// rewritten there a second later is another file.
bool sameDate(const QDateTime& stored, const QDateTime& onDisk, bool fineDates) {
  const qint64 apart = stored.msecsTo(onDisk);
  if (std::abs(apart) < 2) return true;
  if (fineDates) return false;
  const qint64 disk = onDisk.toMSecsSinceEpoch();
  if (disk % 10 != 0) return false;
  if (std::abs(apart) < 2000) return true;
  if (disk % 2000 != 0) return false;
  constexpr qint64 quarter = 15 * 60 * 1000;
  const qint64 quarters = (std::abs(apart) + quarter / 2) / quarter;
  return quarters <= 14 * 4 && std::abs(std::abs(apart) - quarters * quarter) < 2000;
}

// The file systems that keep a file's date to the microsecond or finer, in UTC: Linux's own (an overlay keeps its
// lower one's) and NTFS.
bool keepsFineDates(const QString& root) {
  constexpr long ext4 = 0xEF53, xfs = 0x58465342, btrfs = 0x9123683E, f2fs = 0xF2F52010, tmpfs = 0x01021994,
                 overlay = 0x794C7630, ntfs3 = 0x7366746E;
  struct statfs fs;
  if (::statfs(FsName::encode(root).constData(), &fs) != 0) return false;
  const long type = long(fs.f_type);
  for (const long fine : {ext4, xfs, btrfs, f2fs, tmpfs, overlay, ntfs3})
    if (type == fine) return true;
  return false;
}

// The code points of a name, lone surrogates (escaped bytes) kept as they are.
QList<char32_t> codePoints(const QString& text) {
  QList<char32_t> points;
  points.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      points.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
      ++i;
    } else {
      points.append(c.unicode());
    }
  }
  return points;
}

QString normalised(const QString& name) {
  // Normalising would turn an escaped byte into U+FFFD; such a name is compared as it is.
  return FsName::hasEscapes(name) ? name : name.normalized(QString::NormalizationForm_C);
}

bool exists(const QString& path) {
  struct stat st;
  return ::stat(FsName::encode(path).constData(), &st) == 0;
}

// The recursive walk: one descriptor per level, names read as bytes, only media files asked for their properties.
// Folders are read by several threads at once, which keeps the disk's queue full where one reader waits on each
// block in turn; each folder's findings keep their place, so the listing comes out in the order one reader gives.
class Walker {
 public:
  Walker(VolumeScanner::Listing& out, const std::stop_token& stop) : out_(out), stop_(stop) {}

  void walk(int fd, const QString& prefix) {
    Level top;
    {
      std::lock_guard<std::mutex> hold(lock_);
      queue_.push_back({fd, prefix, &top});
    }
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) helpers.emplace_back([this] { work(); });
    work();
    for (std::thread& helper : helpers) helper.join();
    flatten(top);
  }

 private:
  struct Level;
  // What one folder holds, in the order it was read.
  struct Entry {
    enum Kind { file, unreadableFolder, unreadableFile, folder } kind;
    VolumeScanner::Found found;
    QString path;
    std::unique_ptr<Level> below;  // a folder's own findings
  };
  struct Level {
    std::vector<Entry> entries;
  };
  struct Task {
    int fd;
    QString prefix;
    Level* level;
  };
  static constexpr int threads = 8;
  static constexpr size_t queuedAtMost = 64;  // open descriptors waiting for a thread, well below the limit

  void work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      changed_.wait(hold, [this] { return !queue_.empty() || busy_ == 0; });
      if (queue_.empty()) return;  // nothing queued and nobody left to queue more
      Task task = std::move(queue_.back());
      queue_.pop_back();
      ++busy_;
      hold.unlock();
      folder(task.fd, task.prefix, *task.level);
      hold.lock();
      --busy_;
      if (busy_ == 0 && queue_.empty()) changed_.notify_all();
    }
  }

  // Hands a sub-folder to another thread, or reads it here when enough are waiting.
  void below(int fd, const QString& prefix, Level& level) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (queue_.size() < queuedAtMost) {
        queue_.push_back({fd, prefix, &level});
        changed_.notify_one();
        return;
      }
    }
    folder(fd, prefix, level);
  }

  void folder(int fd, const QString& prefix, Level& level) {
    auto& entries = level.entries;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      entries.push_back({Entry::unreadableFolder, {}, prefix, {}});
      return;
    }
    const int dfd = ::dirfd(dir);
    for (;;) {
      if (stop_.stop_requested()) break;
      errno = 0;
      const dirent* e = ::readdir(dir);
      if (!e) {
        if (errno != 0) entries.push_back({Entry::unreadableFolder, {}, prefix, {}});  // the listing broke off
        break;
      }
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      const size_t length = std::strlen(name);
      if (VolumeScanner::skipped(QByteArray::fromRawData(name, qsizetype(length)))) continue;
      unsigned char type = e->d_type;
      struct stat st;
      bool statted = false;
      if (type == DT_UNKNOWN) {
        if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
          // Folder or file, nothing below this name can be judged.
          const QString path = prefix + FsName::decode(name);
          entries.push_back({Entry::unreadableFolder, {}, path + QLatin1Char('/'), {}});
          entries.push_back({Entry::unreadableFile, {}, path, {}});
          continue;
        }
        statted = true;
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
      }
      if (type == DT_DIR) {
        const QString path = prefix + FsName::decode(name) + QLatin1Char('/');
        const int sub = ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
          entries.push_back({Entry::unreadableFolder, {}, path, {}});
        } else {
          entries.push_back({Entry::folder, {}, {}, std::make_unique<Level>()});
          below(sub, path, *entries.back().below);
        }
        continue;
      }
      if (type != DT_REG) continue;
      const MediaKind kind = kindOf(name, length);
      if (!isMedia(kind)) continue;
      const QString path = prefix + FsName::decode(name);
      if (!statted && ::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        entries.push_back({Entry::unreadableFile, {}, path, {}});
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;
      entries.push_back({Entry::file, {path, qint64(st.st_size), modifiedOf(st), kind}, {}, {}});
    }
    ::closedir(dir);
  }

  void flatten(Level& level) {
    for (Entry& e : level.entries) {
      switch (e.kind) {
        case Entry::file: out_.files.append(std::move(e.found)); break;
        case Entry::unreadableFolder: out_.unreadableFolders.append(std::move(e.path)); break;
        case Entry::unreadableFile: out_.unreadableFiles.append(std::move(e.path)); break;
        case Entry::folder: flatten(*e.below); break;
      }
    }
    level.entries.clear();
  }

  VolumeScanner::Listing& out_;
  const std::stop_token& stop_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Task> queue_;
  int busy_ = 0;
};

struct RootEntry {
  QString name;
  QByteArray bytes;
  bool folder = false;
};

// The root's direct entries, skipped ones left out, in name order; throws when the root cannot be listed.
QList<RootEntry> rootEntries(const QString& root) {
  DIR* dir = ::opendir(FsName::encode(root).constData());
  if (!dir)
    throw VantelError(QStringLiteral("Le disque « %1 » ne peut pas être lu : %2.")
                          .arg(FsName::display(root), QString::fromLocal8Bit(std::strerror(errno))));
  QList<RootEntry> entries;
  const int dfd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      const int error = errno;
      ::closedir(dir);
      if (error != 0)
        throw VantelError(QStringLiteral("Le disque « %1 » ne peut pas être lu : %2.")
                              .arg(FsName::display(root), QString::fromLocal8Bit(std::strerror(error))));
      break;
    }
    const QByteArray name(e->d_name);
    if (name == "." || name == ".." || VolumeScanner::skipped(name)) continue;
    bool folder = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      folder = ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    entries.append({FsName::decode(name), name, folder});
  }
  std::sort(entries.begin(), entries.end(),
            [](const RootEntry& a, const RootEntry& b) { return VolumeScanner::compareNames(a.name, b.name) < 0; });
  return entries;
}

}  // namespace

bool VolumeScanner::Listing::covers(const QString& relativePath) const {
  for (const QString& folder : unreadableFolders)
    if (relativePath.startsWith(folder)) return true;
  return unreadableFiles.contains(relativePath);
}

VolumeScanner::VolumeScanner(ScanLibrary& library, const MediaProbe& probe) : library_(library), probe_(probe) {}

bool VolumeScanner::skipped(const QByteArray& name) {
  // A hidden name is the disk's like any other: only the systems' own clutter is left out.
  for (const auto& [text, prefix] : clutter())
    if (prefix ? name.startsWith(text) : name == text) return true;
  if (skippedFolders().contains(name)) return true;
  const QByteArray extension = lowerExtension(name.constData(), size_t(name.size()));
  return !extension.isEmpty() && skippedPackages().contains(extension);
}

int VolumeScanner::compareNames(const QString& a, const QString& b) {
  const QList<char32_t> x = codePoints(normalised(a));
  const QList<char32_t> y = codePoints(normalised(b));
  const auto [i, j] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
  if (i == x.end()) return j == y.end() ? 0 : -1;
  if (j == y.end()) return 1;
  return *i < *j ? -1 : 1;
}

VolumeScanner::Listing VolumeScanner::listFiles(const QString& root, const QString& folder,
                                                const std::stop_token& stop) {
  Listing listing;
  QString base = root;
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  const QString prefix = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
  const int fd = ::open(FsName::encode(base + folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    listing.unreadableFolders.append(prefix);
    return listing;
  }
  Walker(listing, stop).walk(fd, prefix);
  return listing;
}

QList<ScanLibrary::Row> VolumeScanner::plannedWrites(const QList<Found>& found,
                                                     const QHash<QString, ScanLibrary::Row>& existing, bool quickOnly,
                                                     bool rawReader, bool fineDates) {
  QList<ScanLibrary::Row> writes;
  for (const Found& f : found) {
    const auto it = existing.constFind(f.path);
    if (it == existing.constEnd()) {
      ScanLibrary::Row row;
      row.file.relativePath = f.path;
      row.file.kind = f.kind;
      row.file.size = f.size;
      row.file.modified = f.modified;
      writes.append(row);
      continue;
    }
    ScanLibrary::Row row = *it;
    if (rawReader && row.file.probed && row.file.codec != QStringLiteral("Blackmagic RAW") &&
        f.path.section(QLatin1Char('.'), -1).toLower() == QLatin1String("braw"))
      row.file.probed = false;
    const bool sameContent = row.file.size == f.size && sameDate(row.file.modified, f.modified, fineDates);
    if (!sameContent) {
      row.file.size = f.size;
      row.file.modified = f.modified;
      row.file.probed = false;
      row.file.xxh64.reset();
      row.file.missing = false;
      writes.append(row);
    } else if (row.file.missing || (!quickOnly && !row.file.probed)) {
      row.file.missing = false;
      writes.append(row);
    }
  }
  return writes;
}

void VolumeScanner::scan(const QString& volume, std::optional<VolumeIdentity> identity, bool quickOnly,
                         const Progress& progress, std::stop_token stop) {
  sink_ = progress;
  struct Clear {
    Progress& sink;
    ~Clear() { sink = nullptr; }
  } clear{sink_};
  const VolumeIdentity id = identity ? *identity : VolumeIdentity::identify(volume);
  fineDates_ = keepsFineDates(volume);

  std::optional<qint64> capacity;
  struct statvfs fs;
  if (::statvfs(FsName::encode(volume).constData(), &fs) == 0) capacity = qint64(fs.f_blocks) * qint64(fs.f_frsize);
  library_.upsertVolume(id, capacity);

  lastScanFileWrites_ = 0;
  unread_ = {};
  const QDateTime started = QDateTime::currentDateTimeUtc();
  const QList<RootEntry> entries = rootEntries(volume);
  const std::optional<QString> resume = library_.resumePoint(id.uuid);

  QStringList folders;
  Listing rootFiles;
  for (const RootEntry& e : entries) {
    if (e.folder) {
      folders.append(e.name);
      continue;
    }
    const MediaKind kind = kindOf(e.bytes.constData(), size_t(e.bytes.size()));
    if (!isMedia(kind)) continue;
    // A link is no file of the disk, here as in its folders: it may name a file of the computer itself.
    struct stat st;
    if (::lstat(FsName::encode(volume + QLatin1Char('/') + e.name).constData(), &st) != 0) {
      rootFiles.unreadableFiles.append(e.name);
      continue;
    }
    if (S_ISREG(st.st_mode)) rootFiles.files.append({e.name, qint64(st.st_size), modifiedOf(st), kind});
  }

  qint64 seen = 0;
  if (!resume) index(rootFiles, QString(), id, volume, quickOnly, seen, stop);
  QStringList left;
  for (const QString& name : folders)
    if (!resume || compareNames(name, *resume) > 0) left.append(name);
  // The next folder is read from the disk while the library takes in the one before it.
  const auto listed = [&](qsizetype i) {
    return std::async(std::launch::async, [&volume, name = left[i], stop] { return listFiles(volume, name, stop); });
  };
  std::future<Listing> next = left.isEmpty() ? std::future<Listing>() : listed(0);
  for (qsizetype i = 0; i < left.size(); ++i) {
    if (stop.stop_requested()) throw Cancelled();
    const QString& name = left[i];
    if (sink_) sink_({seen, name, false});
    const Listing listing = next.get();
    if (i + 1 < left.size()) next = listed(i + 1);
    index(listing, name, id, volume, quickOnly, seen, stop);
    library_.saveResumePoint(id.uuid, name);
  }
  if (stop.stop_requested()) throw Cancelled();
  if (!exists(volume)) throw DiskGone();
  lastScanFileWrites_ +=
      library_.close(id.uuid, folders, started, [this](const QString& path) { return unread_.covers(path); });
  if (sink_) sink_({seen, QString(), true});
}

void VolumeScanner::index(const Listing& listing, const QString& folder, const VolumeIdentity& volume,
                          const QString& base, bool quickOnly, qint64& seen, const std::stop_token& stop) {
  // A walk cut short by a stop request must not call the files it did not reach gone.
  if (stop.stop_requested()) throw Cancelled();
  seen += listing.files.size();
  QHash<QString, ScanLibrary::Row> existing;
  for (const ScanLibrary::Row& row : library_.folderRows(volume.uuid, folder))
    if (!existing.contains(row.file.relativePath)) existing.insert(row.file.relativePath, row);
  QList<ScanLibrary::Row> writes =
      plannedWrites(listing.files, existing, quickOnly, !quickOnly && BlackmagicRaw::available(), fineDates_);
  if (!quickOnly)
    probeUnread(writes, existing, folder, volume, base, seen - listing.files.size(), listing.files.size(), stop);
  if (!exists(folder.isEmpty() ? base : base + QLatin1Char('/') + folder)) throw DiskGone();

  QSet<QString> present;
  present.reserve(listing.files.size());
  for (const Found& f : listing.files) present.insert(f.path);
  QList<ScanLibrary::Row> gone;
  for (const ScanLibrary::Row& row : std::as_const(existing)) {
    if (row.file.missing || present.contains(row.file.relativePath)) continue;
    if (listing.covers(row.file.relativePath)) continue;  // unseen, not gone
    ScanLibrary::Row marked = row;
    marked.file.missing = true;
    gone.append(marked);
  }
  unread_.unreadableFolders += listing.unreadableFolders;
  unread_.unreadableFiles += listing.unreadableFiles;
  if (writes.isEmpty() && gone.isEmpty()) return;
  library_.writeFolder(volume.uuid, writes, gone);
  lastScanFileWrites_ += int(writes.size() + gone.size());
}

void VolumeScanner::probeUnread(QList<ScanLibrary::Row>& writes, const QHash<QString, ScanLibrary::Row>& existing,
                                const QString& folder, const VolumeIdentity& volume, const QString& base, qint64 before,
                                qint64 foundCount, const std::stop_token& stop) {
  const qsizetype n = writes.size();
  // Each probe starts the media tools: a disk pulled out (or unmounted, its mount point then on another device) is
  // noticed at the next file, not once they have been asked about every file of the folder.
  const QByteArray root = FsName::encode(base);
  const QByteArray here = FsName::encode(folder.isEmpty() ? base : base + QLatin1Char('/') + folder);
  struct stat started;
  const bool rootKnown = ::stat(root.constData(), &started) == 0;
  const auto stillThere = [&] {
    struct stat st;
    if (::stat(here.constData(), &st) != 0) return false;
    return !rootKnown || (::stat(root.constData(), &st) == 0 && st.st_dev == started.st_dev);
  };
  for (qsizetype i = 0; i < n; ++i) {
    FileRecord& file = writes[i].file;
    if (file.probed) continue;
    if (stop.stop_requested()) throw Cancelled();
    if (sink_) {
      const QString name = file.relativePath.section(QLatin1Char('/'), -1);
      sink_({before + qint64(double(foundCount) * double(i) / double(n)),
             folder.isEmpty() ? name : folder + QStringLiteral(" · ") + name, false});
    }
    if (!stillThere()) throw DiskGone();
    try {
      const MediaInfo info = probe_.probe(base + QLatin1Char('/') + file.relativePath);
      // The same bytes keep what the library knew of them (a peer's or an import's facts) where the tools now
      // find nothing, one of them missing or failing; a file written again takes only what its probe finds.
      // A date they held stays even when the tools find one: the import may have corrected the camera's clock,
      // which the file itself does not know.
      const auto stored = existing.constFind(file.relativePath);
      const bool sameBytes =
          stored != existing.constEnd() && stored->file.size == file.size && stored->file.modified == file.modified;
      const auto take = [sameBytes](auto& fact, const auto& found) {
        if (found || !sameBytes) fact = found;
      };
      std::optional<QString> camera;
      if (info.cameraModel)
        camera = CardInspector::shortCameraName(*info.cameraModel, CardInspector::defaultShortNames())
                     .value_or(*info.cameraModel);
      if (!sameBytes || !stored->file.captureDate) file.captureDate = info.captureDate;
      take(file.camera, camera);
      take(file.duration, info.duration);
      take(file.width, info.width);
      take(file.height, info.height);
      take(file.fps, info.fps);
      take(file.codec, info.codec);
      file.probed = true;
    } catch (const ProbeNotRun&) {
      // No tool read the file: no failure of its own to give up on, it is read once a tool is there.
    } catch (const std::exception&) {
      const QString key = volume.uuid + QLatin1Char('/') + file.relativePath;
      std::lock_guard<std::mutex> hold(probeLock);
      if (probeFailures.contains(key))
        file.probed = true;
      else
        probeFailures.insert(key);
    }
  }
}

std::optional<QString> VolumeScanner::projectFolder(const QString& relativePath) {
  // The folders are the parts before the last one, read in place: this runs for every file indexed.
  const QStringView path(relativePath);
  qsizetype end = path.size();
  while (end > 0 && path[end - 1] == QLatin1Char('/')) --end;
  const qsizetype last = end > 0 ? path.first(end).lastIndexOf(QLatin1Char('/')) : -1;
  if (last < 0) return std::nullopt;
  std::optional<QStringView> unnumbered;
  for (const QStringView folder : QStringTokenizer(path.first(last), QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (folder.startsWith(QLatin1String("P-"))) return folder.toString();
    if (!unnumbered && !isNumbered(folder)) unnumbered = folder;
  }
  if (unnumbered) return unnumbered->toString();
  return std::nullopt;
}

bool VolumeScanner::isNumbered(QStringView name) {
  const qsizetype dash = name.indexOf(QLatin1Char('-'));
  if (dash <= 0) return false;
  for (qsizetype i = 0; i < dash; ++i)
    if (!name.at(i).isNumber()) return false;
  return true;
}
