#pragma once

#include "core/database/file_row.h"
#include "core/media/thumbnail_generator.h"

#include <QList>
#include <QString>

#include <functional>
#include <stop_token>

// The thumbnails step of a disk scan, between its quick and its full pass: every photo and video row of the disk
// that has no image gets its thumbnail and, when filmstrips are wanted, every video whose set is incomplete (fewer
// than the thumbnail and 8 frames) gets its 8-frame filmstrip. One file at a time, on the caller's worker thread.
namespace DiskThumbnails {

constexpr int frames = 8;

struct Outcome {
  int made = 0;    // files that got at least one new image
  int failed = 0;  // files whose image could not be made (each told to `failure`)
};

// Whether the row needs work, judged from the images present only.
bool wanted(const ThumbnailGenerator& generator, const FileRow& row, bool filmstrips);

// `rootPath` is the disk's mount point; each source is rootPath + "/" + relativePath. `progress` gets (done,
// total) after every file; `failure` the row and the error's text. Stops between files once `stop` is asked.
Outcome make(const ThumbnailGenerator& generator, const QList<FileRow>& rows, const QString& rootPath,
             bool filmstrips, std::stop_token stop, const std::function<void(int, int)>& progress = {},
             const std::function<void(const FileRow&, const QString&)>& failure = {});

}  // namespace DiskThumbnails
