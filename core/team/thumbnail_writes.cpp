#include "core/team/thumbnail_writes.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "platform/file_io.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace TeamLibrary {

ThumbnailWrites::ThumbnailWrites(QString folder) : folder_(std::move(folder)) {}

ThumbnailWrites::~ThumbnailWrites() { undoTo(0); }

bool ThumbnailWrites::exists(const QString& name) const {
  return pending_.value(name) > 0 || QFileInfo::exists(QDir(folder_).filePath(name));
}

void ThumbnailWrites::write(const QString& name, const QByteArray& bytes) {
  if (!QDir().mkpath(folder_)) throw FileError(EACCES, folder_);
  // Opened before the first picture, so that one syncfs at the commit reports a write-back that failed on any of them.
  if (!wholeSync_.isOpen() && FileIO::syncReachesDisk(folder_)) wholeSync_ = FileHandle::openFolder(folder_);
  const QDir dir(folder_);
  const QString target = dir.filePath(name);
  // What cannot be replaced is said now, with the packet, rather than after the commit.
  const QFileInfo there(target);
  if (there.isDir()) throw FileError(EISDIR, target);
  if (there.exists() && !there.isWritable()) throw FileError(EACCES, target);
  // No "_" in the name: a library share never takes it for a file's thumbnail.
  QString temporary;
  FileHandle out;
  for (int attempt = 0;; ++attempt) {
    temporary = dir.filePath(QStringLiteral(".recu-") + QString::number(QRandomGenerator::global()->generate64(), 16));
    try {
      out = FileHandle::createNew(temporary);
      break;
    } catch (const FileError& e) {
      if (e.code() != EEXIST || attempt >= 3) throw;
    }
  }
  try {
    out.write(bytes.constData(), bytes.size());
    out.close();
  } catch (...) {
    QFile::remove(temporary);
    throw;
  }
  written_.append({name, temporary});
  ++pending_[name];
}

void ThumbnailWrites::undoTo(qsizetype mark) {
  while (written_.size() > std::max<qsizetype>(mark, 0)) {
    const Written w = written_.takeLast();
    QFile::remove(w.temporary);
    if (--pending_[w.name] <= 0) pending_.remove(w.name);
  }
}

void ThumbnailWrites::flush(DatabaseConnection& c) {
  flushBytes();
  QHash<QString, qsizetype> last;
  for (qsizetype i = 0; i < written_.size(); ++i) last.insert(written_[i].name, i);
  noted_.clear();
  for (auto it = last.cbegin(); it != last.cend(); ++it) {
    const Written& w = written_[*it];
    if (w.bytes != Written::Bytes::whole) continue;
    const QString temporary = QFileInfo(w.temporary).fileName();
    c.prepare("INSERT OR REPLACE INTO teamPictureWait(temporary, name) VALUES (?, ?)").bind(temporary, w.name).run();
    noted_ << temporary;
  }
}

void ThumbnailWrites::flushBytes() {
  QHash<QString, qsizetype> last;
  for (qsizetype i = 0; i < written_.size(); ++i) last.insert(written_[i].name, i);
  QList<qsizetype> due;
  for (qsizetype i = 0; i < written_.size(); ++i)
    if (written_[i].bytes == Written::Bytes::unflushed && last.value(written_[i].name) == i) due << i;
  if (due.isEmpty()) return;
  // One flush for the group where the file system allows it.
  if (wholeSync_.isOpen()) {
    auto bytes = Written::Bytes::whole;
    try {
      wholeSync_.syncFileSystem();
    } catch (const FileError&) {
      bytes = Written::Bytes::refused;
    }
    for (qsizetype i : due) written_[i].bytes = bytes;
    return;
  }
  for (qsizetype i : due) {
    Written& w = written_[i];
    try {
      FileHandle::openRead(w.temporary).flushToMedium();
      w.bytes = Written::Bytes::whole;
    } catch (const FileError&) {
      w.bytes = Written::Bytes::refused;
    }
  }
}

QStringList ThumbnailWrites::commit(AppDatabase* db) {
  // A picture is put in place only once its bytes are on the disk: renamed in unflushed, a power cut leaves it cut
  // under its name for good, as the packet that brought it is not read again.
  flushBytes();
  wholeSync_ = FileHandle();
  QHash<QString, qsizetype> last;
  for (qsizetype i = 0; i < written_.size(); ++i) last.insert(written_[i].name, i);
  QStringList failed;
  QStringList placed;
  const QDir dir(folder_);
  for (qsizetype i = 0; i < written_.size(); ++i) {
    const Written& w = written_[i];
    const bool newest = last.value(w.name) == i;
    // rename(2) replaces an older picture of the same name in one step.
    if (newest && w.bytes == Written::Bytes::whole &&
        ::rename(QFile::encodeName(w.temporary).constData(), QFile::encodeName(dir.filePath(w.name)).constData()) ==
            0) {
      placed << w.name;
      continue;
    }
    if (newest) failed << w.name;
    QFile::remove(w.temporary);
  }
  written_.clear();
  pending_.clear();
  // Names the disk does not keep are not said to be in place.
  if (!placed.isEmpty()) {
    try {
      FileIO::syncFolder(folder_);
    } catch (const FileError&) {
      failed << placed;
    }
  }
  // Left behind, the notes only cost the next start a look at temporaries that are gone.
  if (db && !noted_.isEmpty()) {
    try {
      forgetNotes(*db, noted_);
    } catch (...) {
    }
  }
  noted_.clear();
  return failed;
}

QStringList ThumbnailWrites::finishCommitted(AppDatabase& db, const QString& folder) {
  const QList<std::pair<QString, QString>> noted = db.queue().read([](DatabaseConnection& c) {
    QList<std::pair<QString, QString>> out;
    Query q = c.prepare("SELECT temporary, name FROM teamPictureWait ORDER BY rowid");
    while (q.step()) out.append({q.text(0), q.text(1)});
    return out;
  });
  if (noted.isEmpty()) return {};
  const QDir dir(folder);
  QStringList failed, placed, done;
  for (const auto& [temporary, name] : noted) {
    done << temporary;
    // Bare names of this folder, as flush() notes them.
    if (!temporary.startsWith(QLatin1String(".recu-")) || temporary.contains(u'/') || name.isEmpty() ||
        name.startsWith(u'.') || name.contains(u'/'))
      continue;
    const QFileInfo left(dir.filePath(temporary));
    // Gone: put in place before the crash.
    if (!left.isFile() || left.isSymLink()) continue;
    if (::rename(QFile::encodeName(left.filePath()).constData(), QFile::encodeName(dir.filePath(name)).constData()) ==
        0) {
      placed << name;
      continue;
    }
    failed << name;
    QFile::remove(left.filePath());
  }
  if (!placed.isEmpty()) {
    try {
      FileIO::syncFolder(folder);
    } catch (const FileError&) {
      failed << placed;
    }
  }
  forgetNotes(db, done);
  return failed;
}

void ThumbnailWrites::forgetNotes(AppDatabase& db, const QStringList& temporaries) {
  db.queue().write([&](DatabaseConnection& c) {
    for (const QString& t : temporaries) c.prepare("DELETE FROM teamPictureWait WHERE temporary = ?").bind(t).run();
  });
}

int ThumbnailWrites::sweepLeftovers(const QString& folder, std::chrono::seconds age) {
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-age.count());
  int removed = 0;
  const QFileInfoList found =
      QDir(folder).entryInfoList({QStringLiteral(".recu-*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& f : found)
    if (f.lastModified().toUTC() < before && QFile::remove(f.filePath())) ++removed;
  return removed;
}

}  // namespace TeamLibrary
