#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppDatabase;

// The catalogue shared between the computers of one production: the central computer publishes its library and
// thumbnails into "Vantel-Partage"; the others merge what is published into their own library. A published
// library is another computer's file: it is read only after it proved sound and shaped like ours, and the names
// taken from it never leave the thumbnails folder.
class IndexShare {
 public:
  struct ThumbnailLink {
    QString volumeUUID;
    qint64 publishedID = 0;
    qint64 localID = 0;
  };

  static QString folderName();  // "Vantel-Partage"

  // The first location that holds "Vantel-Partage", else the first of its visible entries, in path order, that
  // holds one. Never throws.
  static std::optional<QString> find(const QStringList& locations);

  // Writes the library as "vantel.sqlite.part", puts it in the place of "vantel.sqlite" in one step and adds the
  // thumbnails the shared folder lacks. Returns the "Vantel-Partage" folder. Throws VantelError.
  static QString publish(AppDatabase& db, const QString& thumbnails, const QString& to);

  // Merges the library published in `from` (the "Vantel-Partage" folder) into `db` in one transaction, then copies
  // the thumbnails under the local identifiers. Returns the number of files added. Throws VantelError, before
  // anything changes when the published library is unsound or not shaped like ours.
  static int receive(const QString& from, AppDatabase& db, const QString& thumbnails);

  // Refuses (VantelError) a database file that fails its integrity check, lacks a table or column the merge reads
  // or holds a file path that is not plain.
  // It is opened read-only, defensive, with its schema untrusted.
  static void checkPublished(const QString& library);

  // A plain file name: not empty, no "/", no NUL, not "." nor "..".
  static bool plainName(const QString& name);
  // A path inside a disk: plain names joined by single "/", none empty, "." or "..", no leading "/".
  static bool plainRelativePath(const QByteArray& path);

  // Copies the shared thumbnails named in `names` that belong to a file of `mapping`, renamed to the local
  // identifier, unless the local folder has that name. Names that are not plain are never copied. Returns how many
  // were copied.
  static int copyThumbnails(const QList<ThumbnailLink>& mapping, const QStringList& names, const QString& shared,
                            const QString& local);
};
