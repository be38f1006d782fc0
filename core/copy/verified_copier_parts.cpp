#include "core/copy/verified_copier_parts.h"

#include "core/copy/verified_copier.h"
#include "core/copy/xxh64.h"
#include "platform/fs_name.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// "~" and 16 hex digits before ".part": the end of a shortened partial copy's name.
constexpr qsizetype shortMark = 22;

bool isShortenedPart(const QString& path) {
  if (!path.endsWith(QLatin1String(".part")) || path.size() < shortMark) return false;
  if (path[path.size() - shortMark] != QLatin1Char('~')) return false;
  for (qsizetype i = path.size() - shortMark + 1; i < path.size() - 5; ++i) {
    const char16_t c = path[i].unicode();
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

// Only a partial copy marked by this build is ours for certain: older builds left their mark on the copies they
// moved into place, so one of those whose own name ends in ".part" (a card's « notes.part ») looks like a partial
// copy in every other way. Such a file is kept, whatever its age.
bool surelyOwnPart(const QString& path) { return FileIO::ownPartMark(path) == FileIO::OwnPartMark::current; }

// Calls `visit` with each ".part" regular file below `folder`, hidden ones too, links neither followed nor given. By
// the names' bytes: Qt's listing leaves out a name that is not UTF-8, and the partial copy of a card file named in
// Latin-1 would stay on the disk for good.
void eachPart(const QString& folder, const std::function<void(const QString& path)>& visit) {
  DIR* dir = ::opendir(FsName::encode(folder).constData());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const char* raw = entry->d_name;
    if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir), raw, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const QString path = folder + QLatin1Char('/') + FsName::decode(raw);
    if (S_ISDIR(st.st_mode))
      eachPart(path, visit);
    else if (S_ISREG(st.st_mode) && path.endsWith(QLatin1String(".part")))
      visit(path);
  }
  ::closedir(dir);
}

}  // namespace

void Copying::cleanParts(const QStringList& parts) {
  for (const QString& p : parts) {
    if (QFileInfo(p).suffix() != QLatin1String("part")) continue;
    if (FileIO::removeFile(p)) FileIO::forgetOwnPart(p);
  }
}

void Copying::deletePart(const QString& part) { cleanParts({part}); }

FileHandle Copying::freshPart(const QString& part) {
  FileHandle h;
  try {
    h = FileHandle::create(part);
  } catch (const FileError&) {
    if (!FileIO::exists(part) || !FileIO::removeFile(part)) throw;
    FileIO::forgetOwnPart(part);
    h = FileHandle::createNew(part);
  }
  FileIO::markOwnPart(h);
  return h;
}

FileHandle Copying::createPart(const QString& root, const QString& part, const std::function<bool()>& stillMounted) {
  try {
    return freshPart(part);
  } catch (const FileError& e) {
    if (e.code() != ENOENT || !stillMounted()) throw;
    FileIO::makeFoldersBelow(root, QFileInfo(part).path());
    return freshPart(part);
  }
}

QString VerifiedCopier::partOf(const QString& finalPath) {
  const qsizetype slash = finalPath.lastIndexOf(QLatin1Char('/'));
  const QString name = finalPath.mid(slash + 1);
  if (FileIO::nativePath(name).size() + 5 <= FsName::maxNameBytes) return finalPath + QStringLiteral(".part");
  XXH64Hasher hasher;
  hasher.update(FileIO::nativePath(name));
  const QString mark = QLatin1Char('~') + xxh64Hex(hasher.finalize()) + QStringLiteral(".part");
  return finalPath.left(slash + 1) + FsName::cutToBytes(name, FsName::maxNameBytes - shortMark) + mark;
}

bool VerifiedCopier::prefixMatches(FileHandle& src, const QStringList& parts, qint64 length, qint64 chunk,
                                   XXH64Hasher& hasher) {
  std::vector<FileHandle> handles;
  try {
    for (const QString& p : parts) handles.push_back(FileHandle::openRead(p));
  } catch (const FileError&) {
    return false;
  }
  if (length < 1) return true;
  QByteArray block(chunk, Qt::Uninitialized), other(chunk, Qt::Uninitialized);
  try {
    for (qint64 offset = 0; offset < length;) {
      const qint64 n = qMin(length - offset, chunk);
      if (src.read(block.data(), n) != n) return false;
      for (FileHandle& h : handles) {
        if (h.read(other.data(), n) != n || std::memcmp(block.constData(), other.constData(), size_t(n)) != 0)
          return false;
      }
      hasher.update(block.constData(), size_t(n));
      offset += n;
    }
  } catch (const FileError&) {
    return false;
  }
  return true;
}

int VerifiedCopier::cleanLeftParts(const QString& folder, const QSet<QString>& names, const QDateTime& before) {
  int count = 0;
  const QString base = QDir::cleanPath(folder);
  if (names.isEmpty() || !FileIO::isDirectory(base)) return 0;
  eachPart(base, [&](const QString& entry) {
    if (!names.contains(entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1).chopped(5))) return;
    {
      std::lock_guard lock(reserving());
      if (shared().reserved.contains(FsName::encode(entry.chopped(5)))) return;
    }
    if (!surelyOwnPart(entry)) return;
    const auto modified = FileIO::modificationDate(entry);
    if (!modified || *modified >= before) return;
    if (FileIO::removeFile(entry)) {
      FileIO::forgetOwnPart(entry);
      ++count;
    }
  });
  return count;
}

int VerifiedCopier::cleanStaleParts(const QString& folder, double olderThan, const QDateTime& now) {
  int count = 0;
  const QString base = QDir::cleanPath(folder);
  if (!FileIO::isDirectory(base)) return 0;
  eachPart(base, [&](const QString& entry) {
    {
      std::lock_guard lock(reserving());
      if (shared().reserved.contains(FsName::encode(entry.chopped(5)))) return;
      // A shortened name does not give its final path back: look for a reserved path of the same folder that has it.
      if (isShortenedPart(entry)) {
        const QByteArray folderOf = FsName::encode(entry.left(entry.lastIndexOf(QLatin1Char('/')) + 1));
        bool owned = false;
        for (auto r = shared().reserved.cbegin(); r != shared().reserved.cend() && !owned; ++r)
          owned = r.key().startsWith(folderOf) && partOf(FsName::decode(r.key())) == entry;
        if (owned) return;
      }
    }
    if (!surelyOwnPart(entry)) return;
    const auto modified = FileIO::modificationDate(entry);
    if (!modified) return;
    if (double(modified->msecsTo(now)) / 1000.0 > olderThan && FileIO::removeFile(entry)) {
      FileIO::forgetOwnPart(entry);
      ++count;
    }
  });
  return count;
}
