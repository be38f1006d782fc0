// AppDatabase: the AI descriptions of clips and their French keywords.
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/file_table.h"
#include "core/database/online_copy.h"
#include "core/database/record_table.h"
#include "core/database/search_row_builder.h"
#include "core/database/search_statement.h"
#include "core/integrations/on_device_describer.h"
#include "core/integrations/vision_french.h"
#include "common/text_fold.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>

#include <stdexcept>
#include <string>

namespace {

// Its length sets where frenchKeywordLine begins cutting, and frenchifyAIKeywords spells the same
// text out in a LIKE pattern: change both together, the blank at the end included.
const QString marker = QStringLiteral("Mots-clés : ");

int columnsOf(DatabaseConnection& db, const char* pragma) {
  Query query = db.prepare(pragma);
  int count = 0;
  while (query.step()) ++count;
  return count;
}

}  // namespace

// Both texts are cleaned before the write opens. A first description inserts a row and fires
// aiCount_describedInsert; a later one takes the update branch, which leaves fileID alone and
// fires no count trigger. A file described three times therefore still counts once.
void AppDatabase::saveAIDescription(qint64 fileID, const QString& text, const QStringList& keywords,
                                    const QString& model) {
  // The sentence comes from a model server or a teammate: a NUL or an escape in it would cut or garble it wherever
  // it is shown or written out. Tabs and line feeds are the only layout it keeps.
  QString description;
  description.reserve(text.size());
  // Carriage returns go with the other control characters: "a\r\nb" is kept as "a\nb".
  for (QChar c : text)
    if (c.category() != QChar::Other_Control || c == QLatin1Char('\t') || c == QLatin1Char('\n')) description.append(c);
  // A keyword is one line of a chip: its tabs and line feeds become blanks, its other control characters go.
  QStringList words;
  for (const QString& keyword : keywords) {
    QString word;
    word.reserve(keyword.size());
    for (QChar c : keyword)
      if (c == QLatin1Char('\t') || c == QLatin1Char('\n'))
        word.append(QLatin1Char(' '));
      else if (c.category() != QChar::Other_Control)
        word.append(c);
    // Blanks put in for tabs and line feeds can double up or end at an edge; simplified() trims
    // them and joins runs into one, so "plage\n du\tnord" becomes "plage du nord".
    words.append(word.simplified());
  }
  queue_->write([&](DatabaseConnection& db) {
    // An upsert, not a replace: a replace's delete would reach no trigger and the description counts would drift.
    db.prepare(
          "INSERT INTO aiInfo(fileID, description, model, date) VALUES (?, ?, ?, ?) ON CONFLICT (fileID) DO UPDATE"
          " SET description = excluded.description, model = excluded.model, date = excluded.date")
        .bind(fileID, description, model, QDateTime::currentDateTimeUtc())
        .run();
  });
  // Also with no keyword: the file's search entry then holds the new description.
  addKeywords(words, {fileID});
}

// None means the file has no aiInfo row, so it was never described.
std::optional<QString> AppDatabase::aiDescription(qint64 of) const {
  return queue_->read([&](DatabaseConnection& db) -> std::optional<QString> {
    Query q = db.prepare("SELECT description FROM aiInfo WHERE fileID = ?");
    q.bind(of);
    if (!q.step()) return std::nullopt;
    return q.text(0);
  });
}

namespace {

// A name must start with "aiCount_", the prefix by which keepDescriptionCounts finds and drops old
// triggers. The sql is what follows the name in CREATE TRIGGER, from BEFORE or AFTER to END.
struct Trigger {
  const char* name;
  const char* sql;
};

// The counts hold the files up to a mark, and the triggers follow the changes of those only: a new file costs no
// trigger, and is counted from its id on until the next fold moves the mark past it. A file counts when it is a
// video or a photo present. Its delete is counted before the row goes, while its description is still there: the
// cascade to aiInfo comes once the file row is gone, and finds no file to count.
const Trigger countTriggers[] = {
    {"aiCount_fileDelete", R"(BEFORE DELETE ON file
  WHEN old.kind IN ('video', 'photo') AND old.missing = 0 AND old.id <= (SELECT upTo FROM aiCountMark) BEGIN
  UPDATE aiCount SET files = files - 1, described = described - EXISTS (SELECT 1 FROM aiInfo WHERE fileID = old.id)
    WHERE volumeUUID = old.volumeUUID;
END)"},
    {"aiCount_fileLeaves", R"(AFTER UPDATE OF volumeUUID, kind, missing ON file
  WHEN old.kind IN ('video', 'photo') AND old.missing = 0
    AND (old.volumeUUID IS NOT new.volumeUUID OR NOT (new.kind IN ('video', 'photo') AND new.missing = 0))
    AND old.id <= (SELECT upTo FROM aiCountMark) BEGIN
  UPDATE aiCount SET files = files - 1, described = described - EXISTS (SELECT 1 FROM aiInfo WHERE fileID = old.id)
    WHERE volumeUUID = old.volumeUUID;
END)"},
    {"aiCount_fileComes", R"(AFTER UPDATE OF volumeUUID, kind, missing ON file
  WHEN new.kind IN ('video', 'photo') AND new.missing = 0
    AND (old.volumeUUID IS NOT new.volumeUUID OR NOT (old.kind IN ('video', 'photo') AND old.missing = 0))
    AND new.id <= (SELECT upTo FROM aiCountMark) BEGIN
  INSERT INTO aiCount(volumeUUID, files, described)
    VALUES (new.volumeUUID, 1, EXISTS (SELECT 1 FROM aiInfo WHERE fileID = new.id))
    ON CONFLICT (volumeUUID) DO UPDATE SET files = files + 1, described = described + excluded.described;
END)"},
    {"aiCount_describedInsert", R"(AFTER INSERT ON aiInfo WHEN new.fileID <= (SELECT upTo FROM aiCountMark) BEGIN
  UPDATE aiCount SET described = described + 1 WHERE volumeUUID =
    (SELECT volumeUUID FROM file WHERE id = new.fileID AND kind IN ('video', 'photo') AND missing = 0);
END)"},
    {"aiCount_describedDelete", R"(AFTER DELETE ON aiInfo WHEN old.fileID <= (SELECT upTo FROM aiCountMark) BEGIN
  UPDATE aiCount SET described = described - 1 WHERE volumeUUID =
    (SELECT volumeUUID FROM file WHERE id = old.fileID AND kind IN ('video', 'photo') AND missing = 0);
END)"},
    {"aiCount_describedMoves", R"(AFTER UPDATE OF fileID ON aiInfo WHEN old.fileID IS NOT new.fileID BEGIN
  UPDATE aiCount SET described = described - 1 WHERE old.fileID <= (SELECT upTo FROM aiCountMark) AND volumeUUID =
    (SELECT volumeUUID FROM file WHERE id = old.fileID AND kind IN ('video', 'photo') AND missing = 0);
  UPDATE aiCount SET described = described + 1 WHERE new.fileID <= (SELECT upTo FROM aiCountMark) AND volumeUUID =
    (SELECT volumeUUID FROM file WHERE id = new.fileID AND kind IN ('video', 'photo') AND missing = 0);
END)"},
};

// The files past the mark, counted per disk: a walk of the newest rows only.
#define PAST_THE_MARK                                                                                                \
  "SELECT volumeUUID, COUNT(*) AS files, COALESCE(SUM(EXISTS (SELECT 1 FROM aiInfo a WHERE a.fileID = file.id)), 0)" \
  " AS described FROM file NOT INDEXED WHERE id > (SELECT upTo FROM aiCountMark) AND kind IN ('video', 'photo')"     \
  " AND missing = 0 GROUP BY volumeUUID"

// Past the mark, added to the counts, the mark moved to the newest file; inside the caller's write.
void fold(DatabaseConnection& db) {
  // Adds to a disk's row or creates it: with the mark at 100 and a disk at 40 files, 10 described,
  // new videos 101 to 103 of which one is described give 43 and 11. SELECT * goes by position, so
  // the macro's columns must stay in the order of the insert's. "WHERE true" lets SQLite read ON
  // CONFLICT as the upsert clause and not as a join's ON.
  db.execute("INSERT INTO aiCount(volumeUUID, files, described) SELECT * FROM (" PAST_THE_MARK
             ") WHERE true ON CONFLICT (volumeUUID) DO UPDATE SET files = files + excluded.files,"
             " described = described + excluded.described");
  // Comes second because the count above reads the old mark; moved first, it would hide the new
  // files from it. The mark passes files of every kind: one that later becomes a present video or
  // photo is added by aiCount_fileComes. With no file at all it is 0.
  db.execute("UPDATE aiCountMark SET upTo = COALESCE((SELECT MAX(id) FROM file), 0)");
}

}  // namespace

// Checks by name that the two tables and all the triggers are there, then either folds in the
// newest files or rebuilds everything. It needs the file and aiInfo tables, so it runs after the
// migrations.
void AppDatabase::keepDescriptionCounts(DatabaseQueue& queue) {
  queue.write([](DatabaseConnection& db) {
    QSet<QString> present;
    {
      // GLOB respects case and matches from the start of the name, so the primary key's own index,
      // which SQLite names "sqlite_autoindex_…", is not in the set.
      Query q = db.prepare("SELECT name FROM sqlite_master WHERE name GLOB 'aiCount*'");
      while (q.step()) present.insert(q.text(0));
    }
    // Only names are compared, never the SQL behind them. A trigger whose text changes needs a new
    // name too, or libraries that already hold it keep the old text.
    bool whole = present.contains(QStringLiteral("aiCount")) && present.contains(QStringLiteral("aiCountMark"));
    for (const Trigger& t : countTriggers) whole = whole && present.contains(QString::fromLatin1(t.name));
    // Six triggers and two tables make 8. A ninth name, such as a trigger since renamed, also
    // leads to a rebuild: left in place, it would count the same change a second time.
    whole = whole && present.size() == qsizetype(std::size(countTriggers)) + 2;
    if (whole) {
      // The triggers are stored in the file and kept the counts up to the mark, so only the rows
      // past it remain to be added.
      fold(db);
      return;
    }
    // New, or a trigger lost: made again and counted once from the rows, in the same write.
    for (const QString& name : std::as_const(present))
      if (name.startsWith(QLatin1String("aiCount_")))
        db.prepareOnce(QStringLiteral("DROP TRIGGER IF EXISTS \"%1\"").arg(name)).run();
    // Tables already there are kept and emptied below; the loop above leaves them alone because
    // neither name has the underscore after "aiCount".
    db.execute(
        "CREATE TABLE IF NOT EXISTS aiCount (volumeUUID TEXT NOT NULL PRIMARY KEY, files INTEGER NOT NULL,"
        " described INTEGER NOT NULL)");
    db.execute("CREATE TABLE IF NOT EXISTS aiCountMark (upTo INTEGER NOT NULL)");
    for (const Trigger& t : countTriggers)
      db.execute(("CREATE TRIGGER IF NOT EXISTS " + QByteArray(t.name) + ' ' + t.sql).constData());
    // Old counts must go before the fold, which adds to the rows it finds: a disk at 40 files
    // would come out at 80.
    db.execute("DELETE FROM aiCount");
    db.execute("DELETE FROM aiCountMark");
    // The triggers and the fold read the mark as a single value, so the table must hold exactly
    // one row. With none, comparing an id to NULL selects nothing, and the fold's UPDATE would
    // have no row to move. At 0, every file is past the mark and gets counted.
    db.execute("INSERT INTO aiCountMark(upTo) VALUES (0)");
    fold(db);
  });
}

// Per disk, the pair is described first, then files. Up to three transactions run here: is the
// mark behind, fold if so, then read.
QHash<QString, std::pair<int, int>> AppDatabase::descriptionCounts() const {
  // Files came since the last count: folded first, so that a count reads few rows however long the run.
  const bool behind = queue_->read([](DatabaseConnection& db) {
    // Zero or less means no file has an id past the mark, and no write is opened. Two empty tables
    // give 0 - 0.
    Query q = db.prepare("SELECT COALESCE((SELECT MAX(id) FROM file), 0) - (SELECT upTo FROM aiCountMark)");
    return q.step() && q.int64(0) > 0;
  });
  if (behind) queue_->write([](DatabaseConnection& db) { fold(db); });
  // Files may arrive between the fold and this read, so the rows past the mark are added again
  // here: a disk counted at 43 with 2 newer files answers 45. UNION ALL pairs columns by position,
  // which is why the macro's order matters here too.
  return queue_->read([](DatabaseConnection& db) {
    QHash<QString, std::pair<int, int>> out;
    Query q = db.prepare(
        "SELECT volumeUUID, SUM(described), SUM(files) FROM (SELECT volumeUUID, files, described FROM aiCount"
        " UNION ALL " PAST_THE_MARK ") GROUP BY volumeUUID");
    while (q.step()) out.insert(q.text(0), {int(q.int64(1)), int(q.int64(2))});
    return out;
  });
}

#undef PAST_THE_MARK

QHash<QString, int> AppDatabase::aiPendingByVolume() const {
  QHash<QString, int> out;
  const QHash<QString, std::pair<int, int>> counts = descriptionCounts();
  // A disk with 40 files of which 12 are described gives 28. Fully described disks are left out,
  // and so are those whose row has dropped to 0 files.
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it->second > it->first) out.insert(it.key(), it->second - it->first);
  return out;
}

std::pair<int, int> AppDatabase::aiProgress() const {
  std::pair<int, int> all(0, 0);
  // Sums over every disk in the counts, mounted or not.
  for (const auto& [described, files] : descriptionCounts()) {
    all.first += described;
    all.second += files;
  }
  return all;
}

bool AppDatabase::hasProvisionalDescriptions() const {
  return queue_->read([](DatabaseConnection& db) {
    // Read from the index of provisional descriptions alone.
    Query q = db.prepare("SELECT 1 FROM aiInfo INDEXED BY aiInfo_provisional WHERE model LIKE '%provisoire%' LIMIT 1");
    return q.step();
  });
}

QList<FileRow> AppDatabase::toDescribe(const QSet<QString>& disks, const QSet<qint64>& skipped, int limit) const {
  // A negative LIMIT means no limit to SQLite, so it must not reach the query.
  if (disks.isEmpty() || limit <= 0) return {};
  // Asked once, before the read opens: the same set picks the disks and goes to the row builder,
  // so both see the same mounts.
  const QSet<QString> mounted = mountedUUIDs();
  QJsonArray diskList;
  for (const QString& disk : disks)
    if (mounted.contains(disk)) diskList.append(disk);
  // Every disk asked for is unplugged: nothing to describe now, and no read is needed.
  if (diskList.isEmpty()) return {};
  // Disks and skipped ids are each bound as one JSON list, so the statement's text stays the same
  // whatever their number.
  const QString diskJson = QString::fromUtf8(QJsonDocument(diskList).toJson(QJsonDocument::Compact));
  const QString skippedJson =
      QString::fromStdString(SearchStatement::jsonList(std::vector<qint64>(skipped.cbegin(), skipped.cend())));
  return queue_->readBeside(
      0,
      [&](DatabaseConnection& db, const std::vector<DatabaseConnection*>&) {
        // The reader's own bound would hold a page of every file passed (16 MB for 50,000 files) for nothing:
        // none is read twice, and only the newest few are kept, so the sort holds few rows too.
        qint64 pages = -2000;
        {
          // A negative cache_size is an amount in KiB, a positive one a number of pages. The value
          // is put back exactly as read, sign included.
          Query bound = db.prepare("PRAGMA cache_size");
          if (bound.step()) pages = bound.int64(0);
        }
        // Bounds this connection's page cache to 1 MiB while the files are walked.
        db.execute("PRAGMA cache_size = -1024");
        // The setting belongs to the connection and outlasts the transaction, so it is put back on
        // every way out, a throw included.
        const auto restore = qScopeGuard([&] { db.execute(("PRAGMA cache_size = " + std::to_string(pages)).c_str()); });
        std::vector<qint64> ids;
        {
          // Only ids are chosen here, which keeps the sort narrow; the full rows are fetched
          // afterwards. The presentFiles fragment has to leave a WHERE open, since the next piece
          // begins with AND.
          const std::string sql = std::string("SELECT file.id FROM file") + SearchStatement::presentFiles +
                                  " AND file.volumeUUID IN (SELECT value FROM json_each(?))"
                                  " AND file.kind IN ('video', 'photo') AND " +
                                  SearchStatement::notDescribed +
                                  " AND file.id NOT IN (SELECT value FROM json_each(?))" +
                                  SearchStatement::newestFirst + " LIMIT ?";
          Query choose = db.prepare(sql.c_str());
          // The order follows the question marks: disks, skipped ids, limit.
          choose.bind(diskJson, skippedJson, limit);
          while (choose.step()) ids.push_back(choose.int64(0));
        }
        RowBuilder builder(db, columnsOf(db, "PRAGMA table_info(file)"), columnsOf(db, "PRAGMA table_info(volume)"),
                           mounted);
        QList<FileRow> rows;
        rows.reserve(qsizetype(ids.size()));
        // One lookup per id keeps the newest-first order of the choice, which a single IN query
        // would not promise.
        for (const qint64 id : ids) {
          Query find = db.prepare("SELECT * FROM file WHERE id = ?");
          find.bind(id);
          if (!find.step()) continue;
          // The builder may give no row for a file; it is passed over, so the list can be shorter
          // than the limit.
          if (std::optional<FileRow> row = builder.row(find)) rows << std::move(*row);
        }
        return rows;
      },
      DatabaseQueue::Pages::read);
}

// Rewrites only the list between the marker and the next full stop. If the translation leaves the
// words as they are, "X. Mots-clés : a,b, a. Y" becomes "X. Mots-clés : a, b. Y".
QString AppDatabase::frenchKeywordLine(const QString& description) {
  const qsizetype at = description.indexOf(marker);
  if (at < 0) return description;
  const qsizetype start = at + marker.size();
  // Searched from the end of the marker, so full stops in the sentence before it do not count.
  // Without one, the list runs to the end of the text.
  const qsizetype stop = description.indexOf(QLatin1Char('.'), start);
  const QString list = stop < 0 ? description.mid(start) : description.mid(start, stop - start);
  QStringList kept;
  for (const QString& piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString word = OnDeviceDescriber::french(TextFold::trimmedBlanks(piece));
    // Compared after translation: two English words with the same French one leave a single entry,
    // at the place of the first.
    if (!kept.contains(word)) kept << word;
  }
  // The left part ends with the marker itself, and the right part begins with the full stop.
  return description.left(start) + kept.join(QStringLiteral(", ")) + (stop < 0 ? QString() : description.mid(stop));
}

// Everything happens in one write: keywords first, then the keyword lines inside descriptions,
// then the search rows. The result counts files, each once, even when both its keywords and its
// description changed.
int AppDatabase::frenchifyAIKeywords() {
  return queue_->write([](DatabaseConnection& db) {
    QSet<qint64> changed;
    struct Keyword {
      qint64 id;
      QString text;
    };
    // Read in full before the loop, which adds and deletes rows of this same table.
    QList<Keyword> keywords;
    {
      Query q = db.prepare("SELECT id, text FROM keyword");
      while (q.step()) keywords << Keyword{q.int64(0), q.text(1)};
    }
    const QHash<QString, QString>& labels = VisionFrench::table();
    for (const Keyword& k : keywords) {
      // The label table is keyed in lower case with underscores: "Golden Retriever" is looked up
      // as "golden_retriever". A word that is no label is left alone.
      QString key = TextFold::trimmedBlanks(k.text.toLower());
      key.replace(QLatin1Char(' '), QLatin1Char('_'));
      if (!labels.contains(key)) continue;
      const QString french = OnDeviceDescriber::french(k.text);
      if (french == k.text) continue;
      QList<qint64> files;
      {
        // Only files that have a description are converted; others carrying the same word keep it.
        Query q = db.prepare(
            "SELECT fk.fileID FROM fileKeyword fk JOIN aiInfo a ON a.fileID = fk.fileID WHERE fk.keywordID = ?");
        q.bind(k.id);
        while (q.step()) files << q.int64(0);
      }
      if (files.isEmpty()) continue;
      db.prepare("INSERT INTO keyword(text) VALUES (?)").bind(french).run();
      Query find = db.prepare("SELECT id FROM keyword WHERE text = ?");
      find.bind(french);
      if (!find.step()) continue;
      const qint64 frenchID = find.int64(0);
      // Going on would add the file's link to this keyword and then delete that very link, leaving
      // the file without the word.
      if (frenchID == k.id) continue;  // the same word in other letters
      for (qint64 file : files) {
        db.prepare("INSERT INTO fileKeyword(fileID, keywordID) VALUES (?, ?)").bind(file, frenchID).run();
        db.prepare("DELETE FROM fileKeyword WHERE fileID = ? AND keywordID = ?").bind(file, k.id).run();
        changed.insert(file);
      }
      // Files without a description may still carry the old word, so its row goes only once no
      // link is left.
      Query left = db.prepare("SELECT 1 FROM fileKeyword WHERE keywordID = ? LIMIT 1");
      left.bind(k.id);
      if (!left.step()) db.prepare("DELETE FROM keyword WHERE id = ?").bind(k.id).run();
    }
    struct Line {
      qint64 file;
      QString description;
    };
    QList<Line> lines;
    {
      // LIKE ignores the case of ASCII letters while the marker search does not. A line starting
      // "mots-clés : " is read here, then comes back from frenchKeywordLine unchanged and is
      // skipped.
      Query q = db.prepare("SELECT fileID, description FROM aiInfo WHERE description LIKE '%Mots-clés : %'");
      while (q.step()) lines << Line{q.int64(0), q.text(1)};
    }
    for (const Line& l : lines) {
      const QString french = frenchKeywordLine(l.description);
      if (french == l.description) continue;
      // Sets only the description, so no count trigger fires.
      db.prepare("UPDATE aiInfo SET description = ? WHERE fileID = ?").bind(french, l.file).run();
      changed.insert(l.file);
    }
    // Comes after both passes, so that each search row is rebuilt once, from the final keywords
    // and description.
    for (qint64 file : std::as_const(changed)) reindex(db, file);
    return int(changed.size());
  });
}

QList<FileRow> AppDatabase::filesForHelpers(int limit) {
  // A task unanswered for 14 days gives its clip back.
  queue_->write([](DatabaseConnection& db) {
    // 14 days × 86,400 s = 1,209,600 s. Both this bound and the dates stored by recordAITasks are
    // taken in UTC, so a change of time zone or of summer time does not shift the delay.
    db.prepare("DELETE FROM aiTask WHERE sent < ?").bind(QDateTime::currentDateTimeUtc().addSecs(-1209600)).run();
  });
  return queue_->read([&](DatabaseConnection& db) {
    QList<FileRow> rows;
    QList<qint64> ids;
    {
      // COALESCE keeps descriptions with no model name: NULL NOT LIKE gives NULL, which would drop
      // them. A clip handed out stays excluded until its task is removed or expires.
      Query q = db.prepare(
          "SELECT a.fileID FROM aiInfo a JOIN file f ON f.id = a.fileID WHERE f.kind IN ('video', 'photo')"
          " AND f.missing = 0 AND COALESCE(a.model, '') NOT LIKE '%Ollama%'"
          " AND a.fileID NOT IN (SELECT fileID FROM aiTask) ORDER BY a.date DESC LIMIT ?");
      q.bind(std::max(limit, 0));
      while (q.step()) ids << q.int64(0);
    }
    for (qint64 id : ids) {
      // A file or disk that gives no record is passed over, so fewer clips than the limit can come
      // back.
      const std::optional<FileRecord> file = Records::fetchOne<FileRecord>(db, id);
      if (!file) continue;
      const std::optional<VolumeRecord> volume = Records::fetchOne<VolumeRecord>(db, file->volumeUUID);
      if (!volume) continue;
      rows << FileRow{*file, *volume, std::nullopt, false};
    }
    return rows;
  });
}

// The whole batch is one write. The date stored is the one filesForHelpers measures its delay
// from.
void AppDatabase::recordAITasks(const QList<std::pair<QString, qint64>>& tasks) {
  queue_->write([&](DatabaseConnection& db) {
    for (const auto& [id, file] : tasks)
      db.prepare("INSERT OR REPLACE INTO aiTask(id, fileID, sent) VALUES (?, ?, ?)")
          .bind(id, file, QDateTime::currentDateTimeUtc())
          .run();
  });
}

// None when no task has this id: never recorded, already removed, or expired. An overdue task
// still answers until the next filesForHelpers call deletes it.
std::optional<qint64> AppDatabase::aiTaskFile(const QString& id) const {
  return queue_->read([&](DatabaseConnection& db) -> std::optional<qint64> {
    Query q = db.prepare("SELECT fileID FROM aiTask WHERE id = ?");
    q.bind(id);
    if (!q.step()) return std::nullopt;
    return q.int64(0);
  });
}

// Once its task is gone, a clip can be chosen by filesForHelpers again. An id that is not recorded
// deletes nothing.
void AppDatabase::removeAITasks(const QStringList& ids) {
  queue_->write([&](DatabaseConnection& db) {
    for (const QString& id : ids) db.prepare("DELETE FROM aiTask WHERE id = ?").bind(id).run();
  });
}

// Overdue tasks count too, until filesForHelpers drops them.
int AppDatabase::pendingAITasks() const {
  return queue_->read([](DatabaseConnection& db) {
    Query q = db.prepare("SELECT COUNT(*) FROM aiTask");
    return q.step() ? int(q.int64(0)) : 0;
  });
}

QHash<qint64, QStringList> AppDatabase::filesWithKeywords(const QStringList& texts) const {
  return queue_->read([&](DatabaseConnection& db) {
    QHash<qint64, QStringList> out;
    for (const QString& text : texts) {
      // COLLATE BINARY asks for the exact text whatever the column's own collation: "Plage" does
      // not find "plage".
      Query q = db.prepare(
          "SELECT fk.fileID FROM fileKeyword fk JOIN keyword k ON k.id = fk.keywordID WHERE k.text = ? COLLATE BINARY");
      q.bind(text);
      while (q.step()) out[q.int64(0)] << text;
    }
    return out;
  });
}

// The files are listed first, then removeKeywords is called for each with just the texts that file
// carries, so the clean-up is not one transaction. The result is the number of files touched, not
// of keywords removed.
int AppDatabase::removeKeywordsEverywhere(const QStringList& texts) {
  const QHash<qint64, QStringList> files = filesWithKeywords(texts);
  for (auto it = files.cbegin(); it != files.cend(); ++it) removeKeywords(it.value(), {it.key()});
  return int(files.size());
}

// The label goes into the file name as given, so it must hold no path separator. Failures are
// thrown as std::runtime_error, and the path is returned only once the copy has succeeded.
QString AppDatabase::backupCopy(const QString& label, const QString& in) const {
  if (!QDir().mkpath(in)) throw std::runtime_error("le dossier de la copie ne peut pas être créé");
  const QString stamp =
      QLocale(QLocale::English, QLocale::UnitedStates).toString(QDateTime::currentDateTime(), "yyyy-MM-dd_HH-mm-ss");
  QString path = QDir(in).filePath(QStringLiteral("vantel-avant-") + label + u'-' + stamp + ".sqlite");
  const int result = queue_->read([&](DatabaseConnection& db) { return OnlineCopy::into(db, path); });
  // 0 is SQLITE_OK, the same test copyWhole makes before a migration.
  if (result != 0) throw std::runtime_error("la copie de la bibliothèque a échoué");
  return path;
}
