#pragma once

#include "platform/file_io.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

class AppDatabase;
class DatabaseConnection;

namespace TeamLibrary {

// Thumbnails received inside a library write, kept under temporary names in their folder until the write commits:
// a file row that is rolled back gives its id again to another file, which must not show its picture.
class ThumbnailWrites {
 public:
  explicit ThumbnailWrites(QString folder);
  ThumbnailWrites(const ThumbnailWrites&) = delete;
  ThumbnailWrites& operator=(const ThumbnailWrites&) = delete;
  ~ThumbnailWrites();  // removes what was not put in place

  const QString& folder() const { return folder_; }
  // In the folder, or written since the last commit.
  bool exists(const QString& name) const;
  // The names written since the last commit.
  qsizetype names() const { return pending_.size(); }
  // Throws FileError when the folder cannot be made, the name is taken by something that cannot be replaced, or the
  // bytes cannot be written.
  void write(const QString& name, const QByteArray& bytes);
  // For a savepoint: undoTo(mark()) forgets what was written after it; the pictures already there stay as they were.
  qsizetype mark() const { return written_.size(); }
  void undoTo(qsizetype mark);
  // The last step of the write `c`, before it commits: flushes the bytes of the last picture written of each name, so
  // that a crash once the rows are committed finds the pictures whole, and notes in the write those that commit()
  // puts in place, for finishCommitted() after such a crash. One the disk does not flush is not put in place.
  void flush(DatabaseConnection& c);
  // After the write committed: puts every picture in place, the last one written of each name, its bytes flushed
  // first where flush() did not, then drops the notes flush() left in `db`. Returns the names that could not be put
  // in place, or whose place the disk did not flush.
  QStringList commit(AppDatabase* db = nullptr);
  // Puts in place the pictures of writes that committed in `db` but ended before their commit() (a crash): their
  // rows say the pictures are here, and no packet brings them again. Returns the names that could not be put in
  // place. Throws the database's errors.
  static QStringList finishCommitted(AppDatabase& db, const QString& folder);
  // Removes what a write ended by a crash left under a temporary name, older than `age` so that no write under way
  // loses its pictures. Returns how many went.
  static int sweepLeftovers(const QString& folder, std::chrono::seconds age);

 private:
  struct Written {
    QString name;
    QString temporary;
    enum class Bytes { unflushed, whole, refused } bytes = Bytes::unflushed;
  };
  void flushBytes();
  static void forgetNotes(AppDatabase& db, const QStringList& temporaries);

  QString folder_;
  QList<Written> written_;
  QStringList noted_;                  // the temporaries flush() noted in its write
  QHash<QString, qsizetype> pending_;  // how many of written_ bear each name
  FileHandle wholeSync_;               // the folder, where one syncfs flushes every picture
};

}  // namespace TeamLibrary
