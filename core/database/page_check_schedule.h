#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

// When the start's reads of the whole library are worth it: its check of every page, and its check of each project's
// files on two disks, whose last finding a clean stop keeps for the next start. After a run that did not end
// cleanly, after a restore or any other change of the file in place, and otherwise at most once a day. Small files
// beside the library keep what it needs.
class PageCheckSchedule {
 public:
  // folder holds the library file, named library.
  PageCheckSchedule(QString folder, QString library);

  // Read before this run marks itself as running.
  bool due(const QDateTime& now) const;
  // The mark of a running application, left in place by a crash, a kill or a power cut.
  void runStarted() const;
  // A clean stop takes the mark away.
  void runEnded() const;
  // A check that read every page of the library file as it is now.
  void checked(const QDateTime& when) const;
  // The library in place was replaced (a restore): the next check is due whatever its date.
  void forget() const;
  // The projects with a file on one disk only, found for the library as it is at a clean stop: written before the
  // running mark goes. None keeps nothing.
  void keepOneDiskProjects(const std::optional<QSet<QString>>& projects) const;
  // What the last clean stop kept for this very file, taken away as it is read: a run must keep it again.
  std::optional<QSet<QString>> takeOneDiskProjects() const;

  static constexpr qint64 periodSecs = 24 * 3600;

 private:
  QString runningMark() const;
  QString lastCheck() const;
  QString oneDiskProjects() const;
  // The file's device, inode and birth time: a library put in the place of the one checked is another file.
  QString fileIdentity() const;
  QString folder_;
  QString library_;
};
