/*
 * Packs files and folders into a zip and extracts one, using libarchive. Packing writes through a
 * descriptor that this code opens and closes itself, and removes the archive if a step fails.
 * Extraction reads the zip twice: inspect() checks every header against the limits and lists the
 * entries, then unpack() follows that list while writing. Errors surface as VantelError with a
 * message for the user.
 */
#include "core/database/zip_archive.h"

#include "common/vantel_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 chunk = 1 << 20;

using Writer = std::unique_ptr<archive, int (*)(archive*)>;
using Entry = std::unique_ptr<archive_entry, void (*)(archive_entry*)>;

QString shown(const QString& path) { return QStringLiteral("« %1 »").arg(QDir::toNativeSeparators(path)); }

// The library's own text is added when there is one; a null archive or an absent text leaves the
// message alone. The text is copied into the exception before the archive is freed.
[[noreturn]] void fail(archive* a, const QString& what) {
  const char* detail = a ? archive_error_string(a) : nullptr;
  throw VantelError(detail ? what + QStringLiteral(" : ") + QString::fromUtf8(detail) : what);
}

// Warnings pass, since libarchive's codes grow more negative with severity; only results below
// ARCHIVE_WARN throw.
void ensure(archive* a, int result, const QString& what) {
  if (result < ARCHIVE_WARN) fail(a, what);
}

// With ownerOnly the modes on disk are ignored. Otherwise they are copied, with 0755 or 0644 as a
// fallback when the entry can't be read.
mode_t permissions(const QFileInfo& info, bool folder, ZipArchive::Modes modes) {
  if (modes == ZipArchive::Modes::ownerOnly) return folder ? 0700 : 0600;
  struct stat st {};
  if (::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) != 0) return folder ? 0755 : 0644;
  return st.st_mode & 07777;
}

void addOne(archive* a, const QFileInfo& info, const QString& name, ZipArchive::Modes modes, const QString& zip) {
  // QFileInfo follows links in isDir() and isFile(), so links are ruled out explicitly; they are
  // refused, as are sockets and devices.
  const bool folder = info.isDir() && !info.isSymLink();
  if (!folder && (!info.isFile() || info.isSymLink()))
    throw VantelError(shown(info.absoluteFilePath()) +
                      QStringLiteral(" n'est ni un fichier ni un dossier : il n'a pas "
                                     "été mis dans ") +
                      shown(zip));
  Entry entry(archive_entry_new(), archive_entry_free);
  // The trailing slash is how a zip marks a folder.
  archive_entry_set_pathname_utf8(entry.get(), (folder ? name + QLatin1Char('/') : name).toUtf8().constData());
  archive_entry_set_filetype(entry.get(), folder ? AE_IFDIR : AE_IFREG);
  archive_entry_set_perm(entry.get(), permissions(info, folder, modes));
  archive_entry_set_size(entry.get(), folder ? 0 : info.size());
  archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
  ensure(a, archive_write_header(a, entry.get()),
         QStringLiteral("Écriture de ") + shown(zip) + QStringLiteral(" impossible"));
  if (folder) return;
  QFile file(info.absoluteFilePath());
  if (!file.open(QIODevice::ReadOnly))
    throw VantelError(QStringLiteral("Lecture de ") + shown(info.absoluteFilePath()) +
                      QStringLiteral(" impossible : ") + file.errorString());
  qint64 written = 0;
  // Read one chunk at a time to bound memory: a file of 2.5 MiB takes three reads.
  while (!file.atEnd()) {
    const QByteArray bytes = file.read(chunk);
    if (bytes.isEmpty() && file.error() != QFileDevice::NoError)
      throw VantelError(QStringLiteral("Lecture de ") + shown(info.absoluteFilePath()) +
                        QStringLiteral(" impossible : ") + file.errorString());
    if (archive_write_data(a, bytes.constData(), size_t(bytes.size())) < 0)
      fail(a, QStringLiteral("Écriture de ") + shown(zip) + QStringLiteral(" impossible"));
    written += bytes.size();
  }
  // A file that changed size while it was read would leave an entry that lies about its length.
  if (written != info.size())
    throw VantelError(shown(info.absoluteFilePath()) + QStringLiteral(" a changé pendant sa mise en archive"));
}

// A name from an archive, kept only when every component is a plain name.
bool plainRelative(const QString& name) {
  // A backslash is refused too, because some systems take it as a separator.
  if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)) ||
      name.contains(QLatin1Char('\\')))
    return false;
  QString trimmed = name;
  // One final slash is allowed, as folders carry it: "a/b/" passes, while "a//b", "./a" and
  // "a/../b" fail on a component.
  if (trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  const QStringList parts = trimmed.split(QLatin1Char('/'));
  for (const QString& part : parts)
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
  return true;
}

// What the first pass keeps of an entry; the second pass takes the mode and the size limit from
// here.
struct Unpacked {
  QString name;
  bool folder;
  mode_t mode;
  qint64 size;
};

using Reader = std::unique_ptr<archive, int (*)(archive*)>;

Reader openReader(const QString& zip) {
  Reader r(archive_read_new(), archive_read_free);
  archive_read_support_format_zip(r.get());
  if (archive_read_open_filename(r.get(), QFile::encodeName(zip).constData(), size_t(64) * 1024) != ARCHIVE_OK)
    fail(r.get(), QStringLiteral("Lecture de ") + shown(zip) + QStringLiteral(" impossible"));
  return r;
}

// Falls back to the raw bytes when the name can't be converted to UTF-8. Both passes must use this
// function, as their names are compared.
QString entryName(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  return utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(archive_entry_pathname(entry));
}

}  // namespace

void ZipArchive::pack(const QString& zip, const QStringList& items, Modes modes, const QStringList& leaveOut) {
  QFile::remove(zip);
  // O_EXCL makes the call fail if something took the name after the removal, a link included.
  const int fd = ::open(QFile::encodeName(zip).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw VantelError(QStringLiteral("Création de ") + shown(zip) + QStringLiteral(" impossible"));
  // Owner-only whatever the umask, before anything is written into it.
  ::fchmod(fd, 0600);
  Writer a(archive_write_new(), archive_write_free);
  try {
    ensure(a.get(), archive_write_set_format_zip(a.get()), QStringLiteral("Archive ") + shown(zip));
    ensure(a.get(), archive_write_open_fd(a.get(), fd),
           QStringLiteral("Écriture de ") + shown(zip) + QStringLiteral(" impossible"));
    for (const QString& item : items) {
      const QFileInfo top(item);
      // exists() is false for a dangling link; letting it through gives the more exact refusal of
      // addOne.
      if (!top.exists() && !top.isSymLink())
        throw VantelError(shown(item) + QStringLiteral(" n'existe pas : il n'a pas été mis dans ") + shown(zip));
      addOne(a.get(), top, top.fileName(), modes, zip);
      if (!top.isDir() || top.isSymLink()) continue;
      const QString base = top.absoluteFilePath();
      // Links to folders are listed but not entered, and addOne then refuses them, which fails the
      // whole archive.
      QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
      QStringList inside;
      while (it.hasNext()) {
        const QString path = it.next();
        // Only the parts below the item are compared: leaving out "Cache" drops "Cache" and
        // "Cache/a.bin" at any depth, but not an item that is itself named "Cache".
        const QStringList parts = path.mid(base.size() + 1).split(QLatin1Char('/'));
        if (std::any_of(parts.begin(), parts.end(), [&](const QString& p) { return leaveOut.contains(p); })) continue;
        inside << path;
      }
      // Sorting puts a folder ahead of its contents and makes the order independent of the disk.
      inside.sort();
      for (const QString& path : inside)
        addOne(a.get(), QFileInfo(path), top.fileName() + path.mid(base.size()), modes, zip);
    }
    // Closing writes the zip's directory, so its result has to be checked; the deleter of Writer
    // discards it.
    ensure(a.get(), archive_write_close(a.get()),
           QStringLiteral("Écriture de ") + shown(zip) + QStringLiteral(" impossible"));
  } catch (...) {
    // Freed before the descriptor is closed, because freeing an unfinished archive may still write
    // to it.
    a.reset();
    ::close(fd);
    QFile::remove(zip);
    throw;
  }
  a.reset();
  // Success is reported only once the data has been flushed to the disk and the descriptor closed
  // without error.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    QFile::remove(zip);
    throw VantelError(QStringLiteral("Écriture de ") + shown(zip) + QStringLiteral(" impossible"));
  }
}

namespace {

// Binary units with one decimal: 1610612736 bytes give "1.5 Gio".
QString gigabytes(qint64 bytes) {
  return QString::number(double(bytes) / double(qint64(1) << 30), 'f', 1) + QStringLiteral(" Gio");
}

// Reads headers only and writes nothing. An empty folder skips the free-space check, and total may
// be null.
QList<Unpacked> inspect(const QString& zip, const QString& into, const ZipArchive::Limits& limits, qint64* total) {
  QList<Unpacked> entries;
  qint64 declared = 0;
  Reader r = openReader(zip);
  archive_entry* entry = nullptr;
  int next = ARCHIVE_OK;
  while ((next = archive_read_next_header(r.get(), &entry)) == ARCHIVE_OK) {
    const QString name = entryName(entry);
    const mode_t type = archive_entry_filetype(entry);
    // Only plain files and folders pass, so links of both kinds are refused with the whole
    // archive.
    if (!plainRelative(name) || (type != AE_IFDIR && type != AE_IFREG) || archive_entry_hardlink(entry))
      throw VantelError(shown(zip) + QStringLiteral(" contient une entrée refusée : ") + name);
    const bool folder = type == AE_IFDIR;
    if (!folder && !archive_entry_size_is_set(entry))
      throw VantelError(shown(zip) + QStringLiteral(" ne dit pas la taille de ") + name);
    const qint64 size = folder ? 0 : qint64(archive_entry_size(entry));
    // Comparing with what is left avoids an overflow in the sum: with a limit of 10 and 8
    // declared, a size of 3 exceeds the remaining 2.
    if (size < 0 || size > limits.maxBytes - declared)
      throw VantelError(shown(zip) + QStringLiteral(" déclare plus de ") + gigabytes(limits.maxBytes) +
                        QStringLiteral(" à extraire"));
    declared += size;
    // The mask drops the setuid, setgid and sticky bits.
    entries << Unpacked{name, folder, mode_t(archive_entry_perm(entry) & 0777), size};
  }
  if (next != ARCHIVE_EOF) fail(r.get(), QStringLiteral("Lecture de ") + shown(zip) + QStringLiteral(" impossible"));
  // At least 1, as it is used as a divisor.
  const qint64 packed = std::max<qint64>(QFileInfo(zip).size(), 1);
  // Small totals, up to freeAll, pass whatever their ratio. Beyond it the division is whole: 250
  // MiB declared in a 1 MiB zip gives 250, refused if maxRatio is 250 or less.
  if (declared > limits.freeAll && declared / packed >= limits.maxRatio)
    throw VantelError(shown(zip) +
                      QStringLiteral(" déclare %1 fois sa taille à extraire : il est refusé").arg(declared / packed));
  if (!into.isEmpty()) {
    const std::optional<qint64> free = limits.freeSpace ? limits.freeSpace(into) : std::nullopt;
    // Keeps a margin of 64 MiB beyond the declared size. When the free space is unknown the check
    // is skipped.
    if (free && *free < declared + (qint64(64) << 20))
      throw VantelError(QStringLiteral("Pas assez de place dans ") + shown(into) + QStringLiteral(" pour extraire ") +
                        shown(zip) + QStringLiteral(" (") + gigabytes(declared) + QStringLiteral(")"));
  }
  if (total) *total = declared;
  return entries;
}

}  // namespace

std::optional<qint64> ZipLimits::systemFreeSpace(const QString& folder) {
  struct statvfs fs {};
  if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0) return std::nullopt;
  // Counts the blocks available to ordinary users: 1000 blocks of 4096 bytes give 4096000.
  return qint64(fs.f_bavail) * qint64(fs.f_frsize);
}

qint64 ZipArchive::check(const QString& zip, const QString& into, const Limits& limits) {
  qint64 total = 0;
  inspect(zip, into, limits, &total);
  return total;
}

void ZipArchive::unpack(const QString& zip, const QString& into, bool keepExisting, const Limits& limits) {
  // A first pass checks every entry, so a refused archive writes nothing.
  const QList<Unpacked> entries = inspect(zip, into, limits, nullptr);

  const QDir target(into);
  // Decided before anything is written, so a folder created by this extraction isn't taken for an
  // existing one. The first component decides: "Mariage/a/b.txt" is skipped as soon as "Mariage"
  // exists, even as a dangling link.
  QSet<QString> kept;
  if (keepExisting)
    for (const Unpacked& e : entries) {
      const QString top = e.name.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
      if (QFileInfo(target.filePath(top)).exists() || QFileInfo(target.filePath(top)).isSymLink()) kept.insert(top);
    }

  // The reader only moves forward, so the zip is opened again for the data.
  Reader r = openReader(zip);
  archive_entry* entry = nullptr;
  qsizetype index = 0;
  qint64 written = 0;
  while (archive_read_next_header(r.get(), &entry) == ARCHIVE_OK) {
    // The second reading must be the archive the first one checked.
    if (index >= entries.size() || entryName(entry) != entries.at(index).name)
      throw VantelError(shown(zip) + QStringLiteral(" a changé pendant son extraction"));
    // The index moves on before the test for kept names, so skipped entries stay in step with the
    // list.
    const Unpacked& e = entries.at(index++);
    if (kept.contains(e.name.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty))) continue;
    QString relative = e.name;
    if (relative.endsWith(QLatin1Char('/'))) relative.chop(1);
    const QString path = target.filePath(relative);
    if (e.folder) {
      if (!QDir().mkpath(path))
        throw VantelError(QStringLiteral("Création de ") + shown(path) + QStringLiteral(" impossible"));
      ::chmod(QFile::encodeName(path).constData(), e.mode | S_IRWXU);
      continue;
    }
    // A zip may hold a file without an entry for its folder.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
      throw VantelError(QStringLiteral("Création de ") + shown(QFileInfo(path).absolutePath()) +
                        QStringLiteral(" impossible"));
    // Opened owner-only, then given its mode by fchmod, which the umask doesn't affect. O_NOFOLLOW
    // refuses a link at the final name.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw VantelError(QStringLiteral("Écriture de ") + shown(path) + QStringLiteral(" impossible"));
    ::fchmod(fd, e.mode);
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int read = ARCHIVE_OK;
    bool ok = true;
    bool longer = false;
    while ((read = archive_read_data_block(r.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      // Real bytes, not what the header said: an entry that lies about its size stops here.
      if (offset < 0 || qint64(size) > e.size - offset || qint64(size) > limits.maxBytes - written) {
        longer = true;
        break;
      }
      // Written at the offset given with the block, since blocks may leave gaps; a partial write
      // counts as a failure.
      if (::pwrite(fd, block, size, offset) != ssize_t(size)) {
        ok = false;
        break;
      }
      written += qint64(size);
    }
    // Only ARCHIVE_EOF means the entry was read to its end; any other code is a read error.
    ok = ok && !longer && read == ARCHIVE_EOF;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
      // The incomplete file is removed, but the entries extracted before it stay.
      QFile::remove(path);
      if (longer)
        throw VantelError(shown(zip) + QStringLiteral(" : ") + e.name +
                          QStringLiteral(" est plus long que sa taille déclarée : l'extraction est arrêtée"));
      fail(r.get(), QStringLiteral("Écriture de ") + shown(path) + QStringLiteral(" impossible"));
    }
  }
}
