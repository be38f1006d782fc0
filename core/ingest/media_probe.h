#pragma once

#include "common/vantel_error.h"
#include "core/ingest/media_info.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <stop_token>
#include <utility>

// No tool could be run on the file (none installed, or none that starts): nothing was learnt of the file itself,
// so it is to be probed again once a tool is there.
class ProbeNotRun : public VantelError {
 public:
  using VantelError::VantelError;
};

// Part of the file's facts were read, then a read stopped answering: what was read is kept beside the reason.
class ProbePartlyRead : public VantelError {
 public:
  ProbePartlyRead(MediaInfo read, const QString& why) : VantelError(why), info(std::move(read)) {}
  MediaInfo info;
};

// Reads the facts of media files. Card inspection and the disk scanner take one as a parameter.
class MediaProbe {
 public:
  struct Results {
    QHash<QString, MediaInfo> infos;  // by file path, for the files that could be probed
    // By file path: the French text of why the probe failed, or, for a file also in `infos`, why it was read only
    // in part.
    QHash<QString, QString> failures;
  };
  // Called from the probing threads after each file, one call at a time: the file, its facts (null when its probe
  // failed), the count done so far and the total.
  using Progress = std::function<void(const QString& path, const MediaInfo* info, qsizetype done, qsizetype total)>;

  virtual ~MediaProbe() = default;

  // Blocks while the file is read; throws (VantelError or a subclass) when it cannot be probed, ProbeNotRun when
  // no tool could be run on it, ProbePartlyRead when only part of it could.
  virtual MediaInfo probe(const QString& path) const = 0;

  // Probes many files on several threads; blocks until all are done or `stop` is requested (files not reached
  // then appear in neither map). The default runs probe() for each file.
  virtual Results probeAll(const QStringList& paths, const Progress& progress = {}, std::stop_token stop = {}) const;

  // How many files are probed at once, whatever the number of processors: six. The probes are outside programs that
  // mostly wait for the card; more at once only make its reader seek.
  static int parallelism();

 protected:
  // Runs `perThread()` once in each probing thread; the function it returns probes one file.
  static Results probeInParallel(const QStringList& paths,
                                 const std::function<std::function<MediaInfo(const QString&)>()>& perThread,
                                 const Progress& progress, std::stop_token stop);
};
