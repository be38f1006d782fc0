// ImportController: the thumbnails of an imported card.
#include "app/import/import_controller.h"

#include "app/cards/library_guard.h"
#include "app/model/library_model.h"
#include "app/state/error_log.h"
#include "core/database/app_database.h"
#include "core/media/thumbnail_generator.h"

#include <QSet>

ImportController::ThumbnailWork ImportController::thumbnailWork(const CardImport& card,
                                                                const QList<CopyResult>& results) {
  ThumbnailWork work;
  work.volume = card.workVolume.uuid;
  work.root = card.workVolume.rootPath.value_or(QString());
  QStringList parts;
  for (const QString& part : {card.workFolder, card.plan.project.folderName()})
    if (!part.isEmpty()) parts.append(part);
  work.prefix = parts.join(QLatin1Char('/')) + QLatin1Char('/');
  for (const CopyResult& r : results) {
    const MediaKind kind = r.file.source.kind;
    if ((kind == MediaKind::video || kind == MediaKind::photo) && r.verifiedCopies() > 0)
      work.targets.append(r.file.relativeTarget);
  }
  return work;
}

// The library thumbnails of the files an import just copied, so that the library shows them without a disk scan:
// one file at a time, skipping the files that have images already; the photos' previews through one exiftool.
void ImportController::importThumbnails(const ThumbnailWork& work, const std::stop_token& stop) {
  try {
    const auto taken = onMain(stop, [this] {
      return std::make_pair(parts_.library.db(), services_.thumbnails ? services_.thumbnails()
                                                                      : std::shared_ptr<const ThumbnailGenerator>());
    });
    // Named, not a structured binding: a lambda below captures the library.
    const std::shared_ptr<AppDatabase>& db = taken.first;
    const std::shared_ptr<const ThumbnailGenerator>& generator = taken.second;
    if (!db || !generator) return;
    // A few hundred rows at a time: the rows of a card of tens of thousands of files are not all held at once.
    constexpr qsizetype batch = 256;
    ThumbnailGenerator::Series series;
    for (qsizetype from = 0; from < work.targets.size(); from += batch) {
      QStringList paths;
      for (const QString& target : work.targets.mid(from, batch)) paths.append(work.prefix + target);
      const QList<FileRow> rows = LibraryGuard::dbTry(QStringLiteral("vignettes de l'import"), [&] {
                                    return db->filesAt(work.volume, paths);
                                  }).value_or(QList<FileRow>());
      for (const FileRow& row : rows) {
        if (stop.stop_requested()) return;
        if (!generator->cachedFilmstrip(row, 8).isEmpty()) continue;
        try {
          generator->thumbnail(row, work.root + QLatin1Char('/') + row.file.relativePath, stop, &series);
        } catch (const std::exception& e) {
          ErrorLog::failure(QStringLiteral("Vignette après import ") + row.file.relativePath + QStringLiteral(" : "),
                            e);
        }
      }
    }
    onMain(stop, [this] { parts_.library.bumpIndexVersion(); });
  } catch (const Stopped&) {
    // The controller goes away.
  }
}
