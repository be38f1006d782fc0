/*
 * Picks the rows that lack images, then makes these one by one, reporting progress and failures
 * through the callbacks.
 */
#include "core/media/disk_thumbnails.h"

namespace DiskThumbnails {

bool wanted(const ThumbnailGenerator& generator, const FileRow& row, bool filmstrips) {
  if (row.file.kind != MediaKind::photo && row.file.kind != MediaKind::video) return false;
  const auto present = generator.cachedFilmstrip(row, frames);
  if (present.isEmpty()) return true;
  // A complete set has nine images, the thumbnail and eight frames, so eight or fewer is
  // incomplete.
  return filmstrips && row.file.kind == MediaKind::video && present.size() <= frames;
}

Outcome make(const ThumbnailGenerator& generator, const QList<FileRow>& rows, const QString& rootPath,
             bool filmstrips, std::stop_token stop, const std::function<void(int, int)>& progress,
             const std::function<void(const FileRow&, const QString&)>& failure) {
  // Listed first so that progress knows its total. The pointers lead into `rows`, which must not
  // change during the run.
  QList<const FileRow*> todo;
  for (const FileRow& row : rows)
    if (!row.file.missing && wanted(generator, row, filmstrips)) todo.append(&row);
  Outcome outcome;
  int done = 0;
  for (const FileRow* row : todo) {
    // Files not reached count neither as made nor as failed.
    if (stop.stop_requested()) break;
    const QString source = rootPath + QLatin1Char('/') + row->file.relativePath;
    try {
      generator.thumbnail(*row, source, stop);
      if (filmstrips && row->file.kind == MediaKind::video) generator.filmstrip(*row, source, frames);
      ++outcome.made;
    } catch (const std::exception& e) {
      // One file's exception is counted and the loop goes on to the next.
      ++outcome.failed;
      if (failure) failure(*row, QString::fromUtf8(e.what()));
    }
    if (progress) progress(++done, int(todo.size()));
  }
  return outcome;
}

}  // namespace DiskThumbnails
