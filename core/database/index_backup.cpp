#include "core/database/index_backup.h"

#include "common/absent_disk_words.h"
#include "common/vantel_error.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_error.h"
#include "core/database/database_queue.h"
#include "core/database/online_copy.h"
#include "core/database/zip_archive.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"

#include <QDir>
#include <QDirIterator>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

QString shown(const QString& path) { return QStringLiteral("« %1 »").arg(QDir::toNativeSeparators(path)); }

void makeFolder(const QString& folder) {
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
    throw VantelError(QStringLiteral("Impossible de créer le dossier ") + shown(folder));
}

// A copy names every file, project and keyword of the library: for its owner only, as the library itself, wherever
// the folder of copies is. A disk that keeps no modes (exFAT, a share) refuses them: the copy is made all the same.
void keepForOwner(const QString& working) {
  QFile::setPermissions(working, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void libraryForOwner(const QString& library) {
  for (const char* suffix : {"", "-wal", "-shm"})
    if (QFileInfo::exists(library + QLatin1String(suffix)))
      QFile::setPermissions(library + QLatin1String(suffix), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString workingName(const char* what) {
  return QStringLiteral(".") + QLatin1String(what) + QStringLiteral("-en-cours-") +
         QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Moves `from` to `to` only when nothing is at `to`: never replaces an entry.
bool renameNew(const QString& from, const QString& to) {
  return ::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                     RENAME_NOREPLACE) == 0;
}

void renameOrThrow(const QString& from, const QString& to) {
  if (!renameNew(from, to))
    throw VantelError(QStringLiteral("Impossible de renommer ") + shown(from) + QStringLiteral(" en ") + shown(to) +
                      QStringLiteral(" : ") + QString::fromLocal8Bit(strerror(errno)));
}

void copyLibrary(int result, const QString& copy) {
  if (result != SQLITE_OK)
    throw VantelError(QStringLiteral("Copie de la mémoire dans ") + shown(copy) + QStringLiteral(" inachevée : ") +
                      DatabaseError::codeText(result));
}

void removeTree(const QString& path) {
  QFileInfo info(path);
  if (info.isDir() && !info.isSymLink())
    QDir(path).removeRecursively();
  else
    QFile::remove(path);
}

// A copy holds only what a restore uses. The online copy keeps the library's write-ahead mode, in which every later
// opening, even read-only, leaves a -wal and a -shm beside it: it is put back to a plain journal, which is gone
// once the file is closed. The next start opens the restored library in its own mode.
void plainJournal(const QString& library) {
  QString mode;
  try {
    DatabaseConnection db(library, SQLite::OPEN_READWRITE);
    Query set = db.prepare("PRAGMA journal_mode = DELETE");
    if (set.step()) mode = set.text(0);
  } catch (const SQLite::Exception& e) {
    mode = DatabaseError::describe(e);
  }
  if (mode != QLatin1String("delete"))
    throw VantelError(QStringLiteral("Copie de la mémoire dans ") + shown(library) + QStringLiteral(" inachevée : ") +
                      mode);
}

// The copy reads back whole before it counts.
void checkReadsBack(const QString& library) {
  bool sound = false;
  try {
    DatabaseConnection db(library, SQLite::OPEN_READONLY);
    Query check = db.prepare("PRAGMA quick_check");
    sound = check.step() && check.text(0) == QLatin1String("ok");
  } catch (const SQLite::Exception&) {
    sound = false;
  }
  if (!sound) throw VantelError(shown(library) + QStringLiteral(" ne se relit pas en entier"));
}

// The library of a copy is ours: made by our migrations, with the tables a restore brings back.
void checkOurs(const QString& library) {
  bool ours = false;
  try {
    DatabaseConnection db(library, SQLite::OPEN_READONLY);
    Query tables = db.prepare(
        "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('vantelMigration', 'volume', 'project',"
        " 'file')");
    if (tables.step() && tables.int64(0) == 4) {
      Query first = db.prepare("SELECT count(*) FROM vantelMigration WHERE identifier = 'v1'");
      ours = first.step() && first.int64(0) == 1;
    }
  } catch (const SQLite::Exception&) {
    ours = false;
  }
  if (!ours) throw VantelError(shown(library) + QStringLiteral(" n'est pas une bibliothèque de Vantel"));
}

// A run that did not end cleanly leaves the library's last writes, or all of them for a library it made, in its
// write-ahead log: they are copied into the file before it is set aside, so that the set-aside library is whole
// on its own. The log itself is kept as it is. Without waiting for anyone: true when every page of the log is in the
// file (or there is no log), false when some are not, the log then being what completes the file.
bool foldJournal(const QString& library) {
  if (!QFileInfo::exists(library + QStringLiteral("-wal"))) return true;
  std::unique_ptr<DatabaseConnection> db;
  try {
    db = std::make_unique<DatabaseConnection>(library, SQLite::OPEN_READWRITE);
  } catch (const SQLite::Exception&) {
    return false;
  }
  sqlite3* handle = db->sqlite().getHandle();
  int keepLog = 1;
  sqlite3_file_control(handle, "main", SQLITE_FCNTL_PERSIST_WAL, &keepLog);
  try {
    // The log is taken up by the first read.
    Query first = db->prepare("SELECT count(*) FROM sqlite_schema");
    first.step();
  } catch (const SQLite::Exception&) {
    // A damaged schema: its pages are copied all the same.
  }
  int inLog = -1;
  int copied = -1;
  const int result = sqlite3_wal_checkpoint_v2(handle, "main", SQLITE_CHECKPOINT_PASSIVE, &inLog, &copied);
  return result == SQLITE_OK && inLog >= 0 && inLog == copied;
}

// What an archive of the copy may hold. The thumbnails follow the library's files: a picture and a filmstrip of
// a few frames each, in one or two formats; the team files are a handful.
ZipArchive::Limits limitsFor(const QString& zip, const QString& library) {
  ZipArchive::Limits limits;
  if (zip != IndexBackup::thumbnailsZip()) return limits;
  qint64 files = 0;
  try {
    DatabaseConnection db(library, SQLite::OPEN_READONLY);
    Query count = db.prepare("SELECT count(*) FROM file");
    if (count.step()) files = count.int64(0);
  } catch (const SQLite::Exception&) {
    files = 0;
  }
  limits.maxEntries = std::max(limits.maxEntries, 1000 + 20 * files);
  return limits;
}

// Everything a restore will use, read before anything of it is moved.
void checkWhole(const QString& folder, const QString& into) {
  const QString library = folder + QLatin1Char('/') + IndexBackup::libraryName();
  checkReadsBack(library);
  checkOurs(library);
  for (const QString& zip : {IndexBackup::thumbnailsZip(), IndexBackup::teamZip()}) {
    const QFileInfo archive(folder + QLatin1Char('/') + zip);
    if (archive.isSymLink() || (archive.exists() && !archive.isFile()))
      throw VantelError(shown(archive.filePath()) + QStringLiteral(" n'est pas un fichier"));
    if (archive.isFile()) ZipArchive::check(archive.filePath(), into, limitsFor(zip, library));
  }
}

// Moves every entry of `from` into `to`: a folder already there is merged into, a file already there is replaced
// when `replace`, else kept as it is. The folders an entry was moved into are added to `landed`.
void moveInto(const QString& from, const QString& to, bool replace, QSet<QString>& landed) {
  for (const QFileInfo& entry :
       QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = to + QLatin1Char('/') + entry.fileName();
    const QFileInfo there(target);
    const bool present = there.exists() || there.isSymLink();
    if (entry.isDir() && !entry.isSymLink() && present && there.isDir() && !there.isSymLink()) {
      if (replace) moveInto(entry.absoluteFilePath(), target, replace, landed);
      continue;
    }
    if (present && !replace) continue;
    if (present && !(there.isFile() && entry.isFile())) continue;  // never a file over a folder, nor the reverse
    const QByteArray source = QFile::encodeName(entry.absoluteFilePath());
    const bool moved = present ? ::rename(source.constData(), QFile::encodeName(target).constData()) == 0
                               : renameNew(entry.absoluteFilePath(), target);
    if (!moved)
      throw VantelError(QStringLiteral("Impossible de mettre en place ") + shown(target) + QStringLiteral(" : ") +
                        QString::fromLocal8Bit(strerror(errno)));
    landed.insert(to);
  }
}

// Every file and folder below `folder`, and the folder itself, flushed to the disk. Throws FileError.
void flushEach(const QString& folder) {
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    if (entry.isSymLink()) continue;
    if (entry.isDir())
      FileIO::syncFolder(entry.filePath());
    else if (entry.isFile())
      FileHandle::openRead(entry.filePath()).flushToMedium();
  }
  FileIO::syncFolder(folder);
}

QString unflushedWords() {
  return QStringLiteral("Les vignettes et fichiers d'équipe restaurés n'ont pas pu être écrits jusqu'au disque : ");
}

// What a restore unpacked beside its stage, moved into the application folder, and those moves flushed. Throws
// VantelError.
void placeUnpacked(const QString& unpacked, const QString& into, std::optional<FileHandle>& fileSystem) {
  QSet<QString> landed;
  moveInto(unpacked + QStringLiteral("/vignettes"), into, true, landed);
  moveInto(unpacked + QStringLiteral("/equipe"), into, false, landed);
  try {
    if (fileSystem)
      fileSystem->syncFileSystem();
    else
      for (const QString& folder : std::as_const(landed)) FileIO::syncFolder(folder);
  } catch (const FileError& e) {
    throw VantelError(unflushedWords() + e.description());
  }
}

// A copy of a file flushed to the disk before it counts. Throws FileError.
void copyFlushed(const QString& from, const QString& to) {
  FileHandle in = FileHandle::openRead(from);
  FileHandle out = FileHandle::createNew(to);
  QByteArray buffer(256 * 1024, Qt::Uninitialized);
  for (qint64 n; (n = in.read(buffer.data(), buffer.size())) > 0;) out.write(buffer.constData(), n);
  out.flushToMedium();
  out.close();
}

// A working folder nothing has written into for this long was left by a copy cut short.
constexpr qint64 abandonedAfterSeconds = qint64(15) * 60;

void removeAbandoned(const QString& folder, const QString& prefix, const QDateTime& now) {
  const QDir dir(folder);
  for (const QFileInfo& entry :
       dir.entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
    if (entry.isSymLink()) continue;
    QDateTime newest = entry.lastModified();
    for (const QFileInfo& inside :
         QDir(entry.absoluteFilePath())
             .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      newest = std::max(newest, inside.lastModified());
    if (newest.isValid() && newest.secsTo(now) > abandonedAfterSeconds) removeTree(entry.absoluteFilePath());
  }
}

bool isComplete(const QFileInfo& entry) {
  return entry.fileName().startsWith(IndexBackup::prefix()) && entry.isDir() &&
         QFileInfo(entry.absoluteFilePath() + QLatin1Char('/') + IndexBackup::libraryName()).isFile();
}

QDateTime created(const QFileInfo& entry) {
  const QDateTime birth = entry.birthTime();
  return birth.isValid() ? birth : entry.lastModified();
}

}  // namespace

QString IndexBackup::prefix() { return QStringLiteral("Vantel-Index_"); }
QString IndexBackup::libraryName() { return QStringLiteral("vantel.sqlite"); }
QString IndexBackup::thumbnailsZip() { return QStringLiteral("Thumbnails.zip"); }
QString IndexBackup::teamZip() { return QStringLiteral("Equipe.zip"); }
QString IndexBackup::stagedFolderName() { return QStringLiteral("restauration-en-attente"); }

QString IndexBackup::backup(AppDatabase& db, const QString& thumbnails, const QString& to, int keepCount,
                            const QStringList& team, const QDateTime& now, const Spared& spared) {
  makeFolder(to);
  const QDir folder(to);
  removeAbandoned(to, QStringLiteral(".Vantel-Index-en-cours-"), QDateTime::currentDateTime());
  const QString working = folder.filePath(workingName("Vantel-Index"));
  makeFolder(working);
  try {
    keepForOwner(working);
    const QString library = working + QLatin1Char('/') + libraryName();
    copyLibrary(db.queue().read([&](DatabaseConnection& c) { return OnlineCopy::into(c, library); }), library);
    plainJournal(library);
    checkReadsBack(library);
    libraryForOwner(library);
    if (QFileInfo(thumbnails).isDir()) ZipArchive::pack(working + QLatin1Char('/') + thumbnailsZip(), {thumbnails});
    QStringList present;
    for (const QString& item : team)
      if (QFileInfo::exists(item)) present << item;
    if (!present.isEmpty())
      // The hosted directory's TLS identity stays on this computer: a restored copy makes a new one.
      ZipArchive::pack(working + QLatin1Char('/') + teamZip(), present, ZipArchive::Modes::ownerOnly,
                       {QStringLiteral("tls")});
    // The archives' names reach the disk before the folder is named a copy.
    FileIO::syncFolder(working);
  } catch (...) {
    removeTree(working);
    throw;
  }

  const QString base = prefix() + QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd_HHmm"));
  QString copy;
  for (int counter = 1;; ++counter) {
    const QString name = counter == 1 ? base : base + QLatin1Char('_') + QString::number(counter);
    copy = folder.filePath(name);
    if (QFileInfo::exists(copy) || QFileInfo(copy).isSymLink()) continue;
    if (renameNew(working, copy)) break;
    if (errno != EEXIST && errno != ENOTEMPTY) {
      const int error = errno;
      removeTree(working);
      throw VantelError(QStringLiteral("Impossible de nommer la copie ") + shown(copy) + QStringLiteral(" : ") +
                        QString::fromLocal8Bit(strerror(error)));
    }
  }
  // A copy counts, and older ones make way for it, only once its name is on the disk.
  try {
    FileIO::syncFolder(to);
  } catch (const FileError& e) {
    throw VantelError(shown(copy) + QStringLiteral(" n'a pas pu être écrite jusqu'au disque : ") + e.description());
  }
  prune(to, keepCount, spared, copy);
  return copy;
}

QStringList IndexBackup::copies(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists())
    throw VantelError(QStringLiteral("Le dossier ") + shown(folder) + QStringLiteral(" est introuvable"));
  QList<QFileInfo> complete;
  for (const QFileInfo& entry :
       dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    if (isComplete(entry)) complete << entry;
  QList<std::pair<QDateTime, QFileInfo>> dated;
  for (const QFileInfo& entry : complete) dated.append({created(entry), entry});
  std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
    const bool aValid = a.first.isValid(), bValid = b.first.isValid();
    if (aValid != bValid) return aValid;  // an unreadable date counts as the most distant past
    if (aValid && a.first != b.first) return a.first > b.first;
    return a.second.fileName().toUtf8() > b.second.fileName().toUtf8();
  });
  QStringList paths;
  for (const auto& [date, entry] : dated) paths << entry.absoluteFilePath();
  return paths;
}

namespace {

// The day a copy was made: the date its name was stamped with, else the day of its folder.
QString dayOf(const QString& copy) {
  const QFileInfo entry(copy);
  const QString stamp = entry.fileName().mid(IndexBackup::prefix().size(), 10);
  if (QDate::fromString(stamp, QStringLiteral("yyyy-MM-dd")).isValid()) return stamp;
  return created(entry).date().toString(Qt::ISODate);
}

}  // namespace

void IndexBackup::prune(const QString& folder, int keepCount, const Spared& spared, const QString& justMade) {
  QStringList all = copies(folder);
  // Copies dated ahead of the clock (it ran ahead, or was set back since) would rank the one just made last.
  if (!justMade.isEmpty() && all.removeOne(QFileInfo(justMade).absoluteFilePath()))
    all.prepend(QFileInfo(justMade).absoluteFilePath());
  // Several starts in one day each make a copy: the newest of each earlier day is kept too, so a library that went
  // wrong today can still be taken back from a day before.
  QSet<QString> days;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const QString day = dayOf(all.at(i));
    if (i < keepCount || (!days.contains(day) && days.size() < keepCount)) {
      days.insert(day);
      continue;
    }
    if (spared && spared(all.at(i))) continue;
    if (!QDir(all.at(i)).removeRecursively())
      throw VantelError(QStringLiteral("Impossible de supprimer l'ancienne copie ") + shown(all.at(i)));
  }
}

void IndexBackup::stageRestore(const QString& from, const QString& into) {
  if (!isComplete(QFileInfo(from)))
    throw VantelError(shown(from) + QStringLiteral(" n'est pas une copie complète de la mémoire"));
  // Put in the empty folder of a disk that is not plugged in, the restored library would be hidden by the disk.
  if (const std::optional<QString> disk = AppPaths::absentDisk(into))
    throw VantelError(AbsentDiskWords::holdingAppFolder(*disk) + QStringLiteral(", branche-le"));
  makeFolder(into);
  checkWhole(from, into);
  removeAbandoned(into, QStringLiteral(".restauration-en-cours-"), QDateTime::currentDateTime());
  const QDir app(into);
  const QString working = app.filePath(workingName("restauration"));
  makeFolder(working);
  const QString staged = app.filePath(stagedFolderName());
  try {
    const QString library = working + QLatin1Char('/') + libraryName();
    copyLibrary(OnlineCopy::fromFile(from + QLatin1Char('/') + libraryName(), library), library);
    checkReadsBack(library);
    for (const QString& zip : {thumbnailsZip(), teamZip()}) {
      const QString source = from + QLatin1Char('/') + zip;
      if (!QFileInfo(source).isFile()) continue;
      try {
        copyFlushed(source, working + QLatin1Char('/') + zip);
      } catch (const FileError& e) {
        throw VantelError(QStringLiteral("Impossible de copier ") + shown(source) + QStringLiteral(" : ") +
                          e.description());
      }
      QFile::setPermissions(working + QLatin1Char('/') + zip, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // What the stage holds is on the disk before it takes its name, and that name before it is said staged: a power
    // cut could otherwise leave a stage cut short, or none, after the user was told the restore would be applied.
    try {
      FileIO::syncFolder(working);
    } catch (const FileError& e) {
      throw VantelError(shown(working) + QStringLiteral(" n'a pas pu être écrit jusqu'au disque : ") + e.description());
    }
    removeTree(staged);
    renameOrThrow(working, staged);
  } catch (...) {
    removeTree(working);
    throw;
  }
  try {
    FileIO::syncFolder(into);
  } catch (const FileError& e) {
    removeTree(staged);
    throw VantelError(QStringLiteral("La restauration n'a pas pu être écrite jusqu'au disque : ") + e.description());
  }
}

std::optional<QString> IndexBackup::applyStagedRestore(const QString& into, const QDateTime& now) {
  const QDir app(into);
  const QString staged = app.filePath(stagedFolderName());
  if (!QFileInfo(staged).isDir()) return std::nullopt;
  struct Unstage {
    QString path;
    ~Unstage() {
      if (!path.isEmpty()) removeTree(path);
    }
  } unstage{staged};

  const QString stagedLibrary = staged + QLatin1Char('/') + libraryName();
  const QString unpacked = staged + QStringLiteral("/extrait");
  // A stage without its library is a restore whose library was put in place, cut short before the stage went: what
  // it unpacked, flushed before that library moved, still has to be put in place. It is no restore to apply again.
  if (!FileIO::exists(stagedLibrary)) {
    const QFileInfo left(unpacked);
    if (left.isDir() && !left.isSymLink()) {
      std::optional<FileHandle> fileSystem;
      if (FileIO::syncReachesDisk(into)) fileSystem = FileHandle::openFolder(into);
      placeUnpacked(unpacked, into, fileSystem);
    }
    return std::nullopt;
  }
  // Refused whole, or done: nothing of the library in place moves for a stage that could not be applied. The
  // archives are unpacked beside the stage first, so a disk that fills up fails here too.
  checkWhole(staged, into);
  const QString thumbs = staged + QLatin1Char('/') + thumbnailsZip();
  const QString teamFiles = staged + QLatin1Char('/') + teamZip();
  makeFolder(unpacked + QStringLiteral("/vignettes"));
  makeFolder(unpacked + QStringLiteral("/equipe"));
  // The pictures and team files reach the disk before their names and before the stage goes: else a power cut
  // could keep them empty or cut under their names, the stage that held them gone. Where one flush of the file
  // system stands for each file's, it is opened before the unpacking, so that it reports a write-back that failed.
  std::optional<FileHandle> fileSystem;
  if (FileIO::syncReachesDisk(into)) fileSystem = FileHandle::openFolder(into);
  if (QFileInfo(thumbs).isFile())
    ZipArchive::unpack(thumbs, unpacked + QStringLiteral("/vignettes"), false,
                       limitsFor(thumbnailsZip(), stagedLibrary));
  if (QFileInfo(teamFiles).isFile()) ZipArchive::unpack(teamFiles, unpacked + QStringLiteral("/equipe"));
  try {
    if (fileSystem)
      fileSystem->syncFileSystem();
    else
      flushEach(unpacked);
  } catch (const FileError& e) {
    // Nothing has moved yet: the stage is kept for the next start.
    unstage.path.clear();
    removeTree(unpacked);
    throw VantelError(unflushedWords() + e.description());
  }
  const QString library = app.filePath(libraryName());
  QString setAside;
  std::vector<std::pair<QString, QString>> sidesMoved;  // from, to
  const auto putSidesBack = [&] {
    for (const auto& [from, to] : sidesMoved)
      ::rename(QFile::encodeName(to).constData(), QFile::encodeName(from).constData());
  };
  if (QFileInfo::exists(library)) {
    const bool whole = foldJournal(library);
    const QString stamp = QLocale::c().toString(now, QStringLiteral("yyyy-MM-dd_HHmmss"));
    setAside = app.filePath(QStringLiteral("vantel.avant-restauration_") + stamp + QStringLiteral(".sqlite"));
    renameOrThrow(library, setAside);
    // The old write-ahead log must never meet the restored library: it would be replayed into it. A log that still
    // holds what the set-aside file lacks goes with that file, under its names.
    for (const char* suffix : {"-wal", "-shm"}) {
      const QString side = library + QLatin1String(suffix);
      if (!QFileInfo::exists(side)) continue;
      const QString to = whole ? side + QStringLiteral(".ancien") : setAside + QLatin1String(suffix);
      if (::rename(QFile::encodeName(side).constData(), QFile::encodeName(to).constData()) != 0) {
        const int error = errno;
        putSidesBack();
        renameNew(setAside, library);
        throw VantelError(QStringLiteral("Impossible de mettre de côté ") + shown(side) + QStringLiteral(" : ") +
                          QString::fromLocal8Bit(strerror(error)));
      }
      sidesMoved.emplace_back(side, to);
    }
  }
  if (!renameNew(stagedLibrary, library)) {
    const int error = errno;
    putSidesBack();
    if (!setAside.isEmpty()) renameNew(setAside, library);
    throw VantelError(QStringLiteral("Impossible de mettre en place la mémoire restaurée : ") +
                      QString::fromLocal8Bit(strerror(error)));
  }
  // The stage goes only once the library's new names are on the disk: a power cut could otherwise keep the stage's
  // removal and the old library's new name, and lose the restored one's, leaving no library under its name. Refused,
  // the old library is put back and the stage kept for the next start.
  try {
    FileIO::syncFolder(into);
  } catch (const FileError& e) {
    renameNew(library, stagedLibrary);
    putSidesBack();
    if (!setAside.isEmpty()) renameNew(setAside, library);
    unstage.path.clear();
    removeTree(unpacked);
    throw VantelError(QStringLiteral("La mémoire restaurée n'a pas pu être écrite jusqu'au disque : ") +
                      e.description());
  }
  // Only renames within the application folder are left, and their flush before the stage goes.
  placeUnpacked(unpacked, into, fileSystem);
  return setAside;
}
