/*
 * Moves pictures from request to tile through one queue and one map: pictures() adds an empty
 * entry and queues the row, pump() starts loads up to the parallel limit, and a finished load
 * fills the entry, emits changed and pumps again. hovered() builds on a loaded entry, making a
 * strip or decoding the frames of one. The worker lambdas hold copies and touch no member; their
 * results are merged in the second lambda, which looks the entry up again because it may be gone.
 * Each result carries the generation it was started under, which reset() raises.
 */
#include "app/screens/library/library_thumbnails.h"

#include "core/media/image_files.h"
#include "core/media/thumbnail_generator.h"
#include "platform/async.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int decodeSide = 512;
constexpr int kept = 900;  // decoded tiles kept; a screen shows far fewer

struct Loaded {
  QStringList paths;
  QImage still;
};

}  // namespace

LibraryThumbnails::LibraryThumbnails(std::shared_ptr<const ThumbnailGenerator> generator, SourcePath sourcePath,
                                     QObject* parent)
    : QObject(parent), generator_(std::move(generator)), sourcePath_(std::move(sourcePath)) {}

// The tick only grows, so a higher value in used_ means a more recent request; trim() sorts by it.
void LibraryThumbnails::touch(qint64 id) { used_[id] = ++useTick_; }

const LibraryThumbnails::Pictures* LibraryThumbnails::pictures(const FileRow& row) {
  const qint64 id = row.identity();
  touch(id);
  auto it = pictures_.find(id);
  if (it == pictures_.end()) {
    it = pictures_.insert(id, Pictures());
    // Set before pump() runs: trim() passes over loading entries, and reset() erases them so that
    // they are asked for again.
    it->loading = true;
    queue_.append(row);
    pump();
  }
  return &*it;
}

void LibraryThumbnails::pump() {
  while (running_ < parallel && !queue_.isEmpty()) {
    // Newest first, so the tiles just scrolled to come before older requests.
    const FileRow row = queue_.takeLast();
    const qint64 id = row.identity();
    if (shown_ && !shown_(id)) {
      // Scrolled away before its turn: forgotten, asked again if it comes back.
      pictures_.remove(id);
      continue;
    }
    load(row);
  }
}

void LibraryThumbnails::load(const FileRow& row) {
  // Without a generator the entry stays loading and no slot is taken.
  if (!generator_) return;
  ++running_;
  ++loadsStarted_;
  // Resolved here, before the worker starts, because sourcePath_ is a member; audio needs no
  // source, as no still is made for it.
  const std::optional<QString> source = row.file.kind == MediaKind::audio ? std::nullopt : sourcePath_(row);
  Async::run(
      this,
      [gen = generator_, row, source] {
        Loaded out;
        out.paths = gen->cachedFilmstrip(row, stripFrames);
        // A still is made only when the cache gave no path at all and the source can be reached.
        if (out.paths.size() < 2 && row.file.kind != MediaKind::audio && source && out.paths.isEmpty()) {
          try {
            out.paths = {gen->thumbnail(row, *source)};
          } catch (const std::exception&) {
            // No picture can be made: the placeholder stays.
          }
        }
        if (!out.paths.isEmpty()) out.still = ImageFiles::read(out.paths.first(), decodeSide);
        return out;
      },
      [this, id = row.identity(), generation = generation_](const Loaded& out) {
        // reset() has already set running_ to 0, so a stale result must not lower it. Four stale
        // results would bring it to -4, and pump() would then start eight loads at once.
        if (generation == generation_) {
          --running_;
          const auto it = pictures_.find(id);
          if (it != pictures_.end()) {
            it->loading = false;
            it->loaded = true;
            it->paths = out.paths;
            // Keys of images are positions in paths, so the still of paths.first() goes under 0.
            if (!out.still.isNull()) it->images.insert(0, out.still);
            // A tile with no picture keeps its placeholder: painting it again would show the same.
            if (!out.paths.isEmpty() || !out.still.isNull()) emit changed(id);
          }
        }
        trim();
        pump();
      });
}

void LibraryThumbnails::hovered(const FileRow& row) {
  const auto it = pictures_.find(row.identity());
  if (it == pictures_.end() || !it->loaded) return;
  if (it->paths.size() <= 1) {
    if (row.file.kind == MediaKind::video && !it->stripRequested) {
      it->stripRequested = true;
      makeStrip(row);
    }
    return;
  }
  if (it->images.size() < it->paths.size() && !it->framesDecoding) {
    it->framesDecoding = true;
    decodeFrames(row);
  }
}

void LibraryThumbnails::makeStrip(const FileRow& row) {
  const std::optional<QString> source = sourcePath_(row);
  if (!source || !generator_) return;  // unplugged: never tried again by this view
  Async::run(
      this,
      [gen = generator_, row, source] {
        QList<QImage> frames;
        QStringList paths;
        try {
          paths = gen->filmstrip(row, *source, stripFrames);
        } catch (const std::exception&) {
          // The throw came before paths was assigned, so the pair is empty and the entry stays as
          // it is.
          return std::pair(paths, frames);
        }
        for (const QString& p : paths) frames << ImageFiles::read(p, decodeSide);
        return std::pair(paths, frames);
      },
      [this, id = row.identity(), generation = generation_](std::pair<QStringList, QList<QImage>> made) {
        if (generation != generation_ || made.first.isEmpty()) return;
        const auto it = pictures_.find(id);
        if (it == pictures_.end()) return;
        QStringList paths;
        QHash<int, QImage> images;
        if (!it->paths.isEmpty()) {
          paths << it->paths.first();
          if (it->images.contains(0)) images.insert(0, it->images.value(0));
        }
        // With a still at 0 and eight frames made, the frames take 1 to 8; without a still they
        // start at 0. A frame that could not be read keeps its path but gets no image, so the
        // later keys still match.
        for (int i = 0; i < made.first.size(); ++i) {
          paths << made.first[i];
          if (!made.second[i].isNull()) images.insert(int(paths.size()) - 1, made.second[i]);
        }
        it->paths = paths;
        it->images = images;
        emit changed(id);
      });
}

void LibraryThumbnails::decodeFrames(const FileRow& row) {
  // hovered() has just found this entry, so the lookup succeeds; the paths are then copied for the
  // worker.
  const auto it = pictures_.find(row.identity());
  Async::run(
      this,
      [paths = it->paths] {
        QHash<int, QImage> images;
        for (int i = 0; i < paths.size(); ++i) images.insert(i, ImageFiles::read(paths[i], decodeSide));
        return images;
      },
      [this, id = row.identity(), generation = generation_](const QHash<int, QImage>& images) {
        if (generation != generation_) return;
        const auto it = pictures_.find(id);
        if (it == pictures_.end()) return;
        it->framesDecoding = false;
        for (auto i = images.cbegin(); i != images.cend(); ++i)
          if (!i.value().isNull()) it->images.insert(i.key(), i.value());
        emit changed(id);
      });
}

void LibraryThumbnails::trim() {
  if (pictures_.size() <= kept) return;
  QList<std::pair<quint64, qint64>> byUse;
  for (auto it = pictures_.cbegin(); it != pictures_.cend(); ++it)
    if (!it->loading && !(shown_ && shown_(it.key()))) byUse.append({used_.value(it.key()), it.key()});
  // Pairs sort by tick first, so the least recently used come first.
  std::sort(byUse.begin(), byUse.end());
  // Cuts down to half of kept, not just below it, so that the sort does not run after every load.
  // With 901 entries, up to 451 go and 450 stay; fewer go when the rest are loading or on screen.
  const qsizetype drop = std::min<qsizetype>(byUse.size(), pictures_.size() - kept / 2);
  for (qsizetype i = 0; i < drop; ++i) {
    pictures_.remove(byUse[i].second);
    used_.remove(byUse[i].second);
  }
}

// Raising the generation makes the callbacks of running work ignore their results; entries waiting
// for such a result are erased, since their flags would otherwise never clear.
void LibraryThumbnails::reset() {
  ++generation_;
  queue_.clear();
  // Pictures of files still shown stay valid; only the ones still loading are asked again.
  for (auto it = pictures_.begin(); it != pictures_.end();)
    it = it->loading || it->framesDecoding ? pictures_.erase(it) : std::next(it);
  running_ = 0;
}
