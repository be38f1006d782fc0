#pragma once

#include "core/database/database_connection.h"
#include "core/database/file_row.h"

#include <QHash>
#include <QLatin1StringView>
#include <QSet>
#include <QString>

#include <sqlite3.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Builds rows from statements that yield `file.*`; each disk and each project they name is read and decoded once.
// Rows read from the library's file table are decoded straight from their columns; a row whose values are not as
// the library writes them is read as any record is, so both give the same row.
class RowBuilder {
 public:
  RowBuilder(DatabaseConnection& db, int fileColumns, int volumeColumns, const QSet<QString>& mounted)
      : db_(db), fileColumns_(fileColumns), volumeColumns_(volumeColumns), mounted_(mounted) {}

  // The current row of `query`; none when its disk is gone.
  std::optional<FileRow> row(const Query& query);

  // Makes `row` the current row of `query`, whose file columns begin at `first`, in place; false when its disk is
  // gone.
  bool fill(const Query& query, FileRow& row, int first = 0);

  // The same from a statement of SQLite's own whose file columns begin at `first`; a row whose values are not as
  // the library writes them is read again alone, as any record is.
  bool fill(sqlite3_stmt* statement, FileRow& row, int first);

 private:
  struct Disk {
    VolumeRecord record;
    bool isMounted = false;
  };
  // The file record's fields, in the order of its columns.
  enum Field {
    id,
    volumeUUID,
    relativePath,
    projectID,
    kind,
    size,
    modified,
    captureDate,
    camera,
    duration,
    width,
    height,
    fps,
    codec,
    xxh64,
    missing,
    probed,
    fields
  };
  // The last text of a column whose texts repeat from row to row (a disk, a kind, a camera), kept decoded.
  struct LastText {
    std::string bytes;
    QString text;
    bool known = false;
  };
  struct QueryColumns;
  struct RawColumns;

  // Gives `row` its disk and project; false when its disk is gone.
  bool place(FileRow& row);
  // Where each field lies among the columns, by name, for statements whose file columns begin at `first`: every
  // statement given here yields `file.*` from there, so it is found once.
  template <class NameOf>
  void locate(int first, NameOf nameOf, int count);
  // Decodes the file columns of the current row straight into `file` when each value is of the type the library
  // writes; false otherwise, and the general reading then decides.
  template <class Columns>
  bool decode(const Columns& columns, FileRecord& file);
  // The kind a stored text names, as the record reads it; the last one is remembered.
  std::optional<MediaKind> kindOf(QLatin1StringView text);

  DatabaseConnection& db_;
  const int fileColumns_;
  const int volumeColumns_;
  const QSet<QString> mounted_;                // held, not referred to: a caller may pass a temporary
  QHash<QString, std::optional<Disk>> disks_;  // none: no such disk
  QHash<qint64, std::optional<ProjectRecord>> projects_;
  int first_ = -1;
  std::array<int, fields> at_{};
  std::array<LastText, fields> lastTexts_;
  std::vector<sqlite3_value*> values_;  // by column, those of the current row
  std::string lastKindText_;
  std::optional<std::optional<MediaKind>> lastKind_;  // none before the first row
  std::optional<std::pair<QString, std::optional<Disk>>> lastDisk_;
  std::optional<std::pair<qint64, std::optional<ProjectRecord>>> lastProject_;
};
