#pragma once

#include "core/database/file_row.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ThumbnailGenerator;

// The pictures of the result tiles, loaded only for the tiles that are painted, off the main thread: the still of
// each file (made when its disk is mounted and the cache has none), and the filmstrip of a video the first time the
// pointer passes over it. Requests for tiles that scrolled away before their turn are dropped, as are results that
// arrive after the rows changed. Main thread.
class LibraryThumbnails : public QObject {
  Q_OBJECT

 public:
  static constexpr int stripFrames = 8;
  static constexpr int parallel = 4;

  using SourcePath = std::function<std::optional<QString>(const FileRow&)>;
  LibraryThumbnails(std::shared_ptr<const ThumbnailGenerator> generator, SourcePath sourcePath,
                    QObject* parent = nullptr);
  // Whether a file's tile is on screen now; a request whose tile is not when its turn comes is dropped.
  void setShown(std::function<bool(qint64)> shown) { shown_ = std::move(shown); }

  struct Pictures {
    QStringList paths;          // element 0 the still when cached, then the filmstrip's frames in time order
    QHash<int, QImage> images;  // the decoded ones among them
    bool loading = false;
    bool loaded = false;
    bool stripRequested = false;
    bool framesDecoding = false;
  };

  // The pictures of a painted tile; asks for them the first time.
  const Pictures* pictures(const FileRow& row);
  // The pointer is over a tile: for a video with at most one picture the filmstrip is made once; with a strip, its
  // frames are decoded.
  void hovered(const FileRow& row);
  // The rows changed: queued requests and results still on their way are dropped.
  void reset();

  int loadsStarted() const { return loadsStarted_; }

 signals:
  void changed(qint64 identity);

 private:
  void pump();
  void load(const FileRow& row);
  void makeStrip(const FileRow& row);
  void decodeFrames(const FileRow& row);
  void touch(qint64 id);
  void trim();

  std::shared_ptr<const ThumbnailGenerator> generator_;
  SourcePath sourcePath_;
  QHash<qint64, Pictures> pictures_;
  QHash<qint64, quint64> used_;
  quint64 useTick_ = 0;
  QList<FileRow> queue_;  // newest request last
  std::function<bool(qint64)> shown_;
  int running_ = 0;
  int generation_ = 0;
  int loadsStarted_ = 0;
};
