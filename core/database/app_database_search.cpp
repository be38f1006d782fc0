// Search and browsing of the library.
#include "core/database/app_database.h"

#include "core/database/library_date.h"
#include "core/database/record_table.h"
#include "core/database/search_words.h"

#include <variant>

namespace {

using Argument = std::variant<QString, qint64>;

// "column IN (?,?,…)" with one argument per element; an empty set gives an empty list, which matches nothing.
template <class Set, class ToArgument>
QString inCondition(const char* column, const Set& set, QList<Argument>& arguments, ToArgument toArgument,
                    const char* op = " IN (") {
  QStringList marks;
  for (const auto& element : set) {
    marks << QStringLiteral("?");
    arguments << toArgument(element);
  }
  return QLatin1String(column) + QLatin1String(op) + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString textArgument(const QString& s) { return s; }

int columnCount(DatabaseConnection& db, const char* pragma) {
  Query query = db.prepare(pragma);
  int count = 0;
  while (query.step()) ++count;
  return count;
}

}  // namespace

QList<FileRow> AppDatabase::search(const QString& text, const SearchFilters& filters) const {
  const QSet<QString> mounted = mountedUUIDs();
  const QString expression = SearchWords::ftsQuery(text);

  QStringList conditions{QStringLiteral("file.missing = 0")};
  QList<Argument> arguments;
  // Newest first, the kept rows are picked by id from a source that yields the newest ids first: imports come in
  // roughly in date order, so the bounded sort turns most rows away at a glance instead of taking each one in.
  const bool newestFirst = filters.limit && !filters.sortBySize;
  QString source = QStringLiteral("file");
  if (!expression.isEmpty()) {
    if (newestFirst) {
      source = QStringLiteral(
          "(SELECT rowid AS hit FROM fileFTS WHERE fileFTS MATCH ? ORDER BY rowid DESC LIMIT -1) AS found"
          " CROSS JOIN file ON file.id = found.hit");
    } else {
      conditions << QStringLiteral("file.id IN (SELECT rowid FROM fileFTS WHERE fileFTS MATCH ?)");
    }
    arguments << expression;
  } else if (newestFirst && !filters.volumeUUIDs && !filters.scopeVolumes && !filters.mountedOnly) {
    // Without a disk to narrow the rows through its index, the whole table is read newest id first; only the
    // columns the conditions and the order use are carried (the long path only for a folder).
    source = QStringLiteral(
                 "(SELECT id, volumeUUID, %1projectID, kind, modified, captureDate, camera, missing FROM file"
                 " ORDER BY id DESC LIMIT -1) AS file")
                 .arg(filters.folder ? QStringLiteral("relativePath, ") : QString());
  }
  std::optional<QSet<QString>> disks = filters.volumeUUIDs;
  if (filters.mountedOnly) disks = disks ? (QSet<QString>(*disks) &= mounted) : mounted;
  if (disks) conditions << inCondition("file.volumeUUID", *disks, arguments, textArgument);
  if (filters.scopeVolumes) conditions << inCondition("file.volumeUUID", *filters.scopeVolumes, arguments, textArgument);
  if (filters.excludedVolumes && !filters.excludedVolumes->isEmpty())
    conditions << inCondition("file.volumeUUID", *filters.excludedVolumes, arguments, textArgument, " NOT IN (");
  if (filters.projectIDs)
    conditions << inCondition("file.projectID", *filters.projectIDs, arguments, [](qint64 id) { return id; });
  if (filters.kinds)
    conditions << inCondition("file.kind", *filters.kinds, arguments, [](MediaKind k) { return toString(k); });
  if (filters.cameras) conditions << inCondition("file.camera", *filters.cameras, arguments, textArgument);
  if (filters.folder) {
    if (!filters.folder->isEmpty()) {
      conditions << QStringLiteral("substr(file.relativePath, 1, length(?)) = ?");
      arguments << *filters.folder << *filters.folder;
    }
    if (filters.directOnly) {
      conditions << QStringLiteral("instr(substr(file.relativePath, length(?) + 1), '/') = 0");
      arguments << *filters.folder;
    }
  }
  if (filters.notDescribed) conditions << QStringLiteral("file.id NOT IN (SELECT fileID FROM aiInfo)");
  if (filters.provisionalDescription)
    conditions << QStringLiteral("file.id IN (SELECT fileID FROM aiInfo WHERE model LIKE '%provisoire%')");
  if (filters.dateRange) {
    conditions << QStringLiteral("COALESCE(file.captureDate, file.modified) BETWEEN ? AND ?");
    arguments << LibraryDate::toText(filters.dateRange->first) << LibraryDate::toText(filters.dateRange->second);
  }

  const QString where = conditions.join(QLatin1String(" AND "));
  // Equal dates come in id order, whatever order the rows were read in.
  const QString order = filters.sortBySize
                            ? QStringLiteral(" ORDER BY file.size DESC")
                            : QStringLiteral(" ORDER BY COALESCE(file.captureDate, file.modified) DESC, file.id");
  // The ids are chosen and ordered first, so the sort carries ids rather than whole rows; each row is then read
  // by its id, in that order, inside the same read.
  QString sql = QStringLiteral("SELECT file.id FROM %1 CROSS JOIN volume ON volume.uuid = file.volumeUUID WHERE %2%3")
                    .arg(source, where, order);
  if (filters.limit) sql += QStringLiteral(" LIMIT ") + QString::number(*filters.limit);

  const auto [fileColumns, volumeColumns] = queue_->read([](DatabaseConnection& db) {
    return std::pair(columnCount(db, "PRAGMA table_info(file)"), columnCount(db, "PRAGMA table_info(volume)"));
  });

  return queue_->read([&](DatabaseConnection& db) {
    QList<qint64> ids;
    {
      Query query = db.prepareOnce(sql);
      for (int i = 0; i < arguments.size(); ++i)
        std::visit([&](const auto& value) { query.bindOne(i + 1, value); }, arguments[i]);
      while (query.step()) ids << query.int64(0);
    }
    if (ids.isEmpty()) return QList<FileRow>();
    // One statement reads the rows of every id, in no particular order; they are put back in the chosen order.
    QHash<qint64, qsizetype> position;
    position.reserve(ids.size());
    QByteArray list = "[";
    for (qsizetype i = 0; i < ids.size(); ++i) {
      position.insert(ids[i], i);
      if (i > 0) list += ',';
      list += QByteArray::number(ids[i]);
    }
    list += ']';
    std::vector<std::optional<FileRow>> placed(size_t(ids.size()));
    Query query = db.prepare(
        "SELECT file.*, volume.*, project.* FROM file\n"
        "JOIN volume ON volume.uuid = file.volumeUUID\n"
        "LEFT JOIN project ON project.id = file.projectID WHERE file.id IN (SELECT value FROM json_each(?))");
    query.bind(QString::fromLatin1(list));
    while (query.step()) {
      FileRow row;
      row.file = FileRecord::fromRow(Row(query, 0, fileColumns));
      row.volume = VolumeRecord::fromRow(Row(query, fileColumns, volumeColumns));
      const Row projectPart(query, fileColumns + volumeColumns);
      if (const int column = projectPart.find("id"); column >= 0 && !query.isNull(column))
        row.project = ProjectRecord::fromRow(projectPart);
      row.isMounted = mounted.contains(row.volume.uuid);
      placed[size_t(position.value(*row.file.id))] = std::move(row);
    }
    QList<FileRow> rows;
    rows.reserve(ids.size());
    for (std::optional<FileRow>& row : placed)
      if (row) rows << std::move(*row);
    return rows;
  });
}

QList<FileRow> AppDatabase::files(const QString& onVolume) const {
  SearchFilters filters;
  filters.volumeUUIDs = QSet<QString>{onVolume};
  filters.limit.reset();
  return search(QString(), filters);
}

QList<AppDatabase::Folder> AppDatabase::subfolders(const QString& volumeUUID, const QString& prefix) const {
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare(
        "SELECT substr(rest, 1, instr(rest, '/') - 1) AS name, count(*) AS n, sum(size) AS bytes\n"
        "FROM (SELECT substr(relativePath, length(?) + 1) AS rest, size FROM file\n"
        "      WHERE volumeUUID = ? AND missing = 0 AND substr(relativePath, 1, length(?)) = ?)\n"
        "WHERE instr(rest, '/') > 0 GROUP BY name ORDER BY name COLLATE NOCASE");
    query.bind(prefix, volumeUUID, prefix, prefix);
    QList<Folder> folders;
    while (query.step()) folders << Folder{query.text(0), int(query.int64(1)), query.optionalInt64(2).value_or(0)};
    return folders;
  });
}

QList<FileRow> AppDatabase::copies(const FileRecord& of) const {
  const QString name = of.relativePath.section(QLatin1Char('/'), -1);
  // The name is matched literally: its "%", "_" and the escape character itself are not wildcards.
  QString escaped = name;
  escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
      .replace(QLatin1Char('%'), QLatin1String("\\%"))
      .replace(QLatin1Char('_'), QLatin1String("\\_"));
  const QSet<QString> mounted = mountedUUIDs();
  return queue_->read([&](DatabaseConnection& db) {
    Query query = db.prepare(
        "SELECT file.id AS fid, volume.* FROM file JOIN volume ON volume.uuid = file.volumeUUID\n"
        "WHERE file.size = ? AND (file.relativePath = ? OR file.relativePath LIKE ? ESCAPE '\\') "
        "ORDER BY volume.name");
    query.bind(of.size, name, QStringLiteral("%/") + escaped);
    QList<FileRow> rows;
    while (query.step()) {
      const auto file = Records::fetchOne<FileRecord>(db, query.int64(0));
      if (!file) continue;
      FileRow row{*file, VolumeRecord::fromRow(Row(query, 1)), std::nullopt, false};
      row.isMounted = mounted.contains(row.volume.uuid);
      rows << row;
    }
    return rows;
  });
}

AppDatabase::Stats AppDatabase::stats() const {
  return queue_->read([](DatabaseConnection& db) {
    Stats stats;
    Query files = db.prepare("SELECT COUNT(*) FROM file WHERE missing = 0");
    if (files.step()) stats.files = int(files.optionalInt64(0).value_or(0));
    Query volumes = db.prepare("SELECT COUNT(DISTINCT volumeUUID) FROM file");
    if (volumes.step()) stats.volumes = int(volumes.optionalInt64(0).value_or(0));
    Query lastScan = db.prepare("SELECT MAX(lastScan) AS lastScan FROM volume");
    if (lastScan.step()) stats.lastScan = Row(lastScan).optionalDate("lastScan");
    return stats;
  });
}

QStringList AppDatabase::cameras() const {
  return queue_->read([](DatabaseConnection& db) {
    Query query = db.prepare("SELECT DISTINCT camera FROM file WHERE camera IS NOT NULL ORDER BY camera");
    QStringList names;
    while (query.step()) names << query.text(0);
    return names;
  });
}

void AppDatabase::reindex(DatabaseConnection& db, qint64 fileID) {
  db.prepare("DELETE FROM fileFTS WHERE rowid = ?").bind(fileID).run();
  QString path, camera, projectName, description;
  {
    // The file, its project (none when gone) and its description, in one statement.
    Query file = db.prepare(
        "SELECT f.relativePath, f.camera, p.name, a.description FROM file f "
        "LEFT JOIN project p ON p.id = f.projectID LEFT JOIN aiInfo a ON a.fileID = f.id WHERE f.id = ?");
    file.bind(fileID);
    if (!file.step()) return;
    path = file.text(0);
    camera = file.text(1);
    projectName = file.text(2);
    description = file.text(3);
  }
  QStringList parts{path, splitWords(path), camera, projectName, splitWords(projectName), description};
  {
    Query keywords =
        db.prepare("SELECT k.text FROM keyword k JOIN fileKeyword fk ON fk.keywordID = k.id WHERE fk.fileID = ?");
    keywords.bind(fileID);
    while (keywords.step()) parts << keywords.text(0);
  }
  db.prepare("INSERT INTO fileFTS(rowid, text) VALUES (?, ?)").bind(fileID, parts.join(QLatin1Char(' '))).run();
}

QString AppDatabase::splitWords(const QString& text) {
  QString out;
  out.reserve(text.size() + text.size() / 2);
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (i > 0) {
      const QChar previous = text[i - 1];
      const QChar current = text[i];
      const bool caseChange = previous.isLower() && current.isUpper();
      const bool letterDigit = (previous.isLetter() && current.isNumber()) || (previous.isNumber() && current.isLetter());
      if (caseChange || letterDigit) out += QLatin1Char(' ');
    }
    out += text[i];
  }
  return out;
}
