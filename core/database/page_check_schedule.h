#pragma once

#include <QDateTime>
#include <QString>

// When the start's check of every library page is worth its read of the whole file: after a run that did not end
// cleanly, after a restore or any other change of the file in place, and otherwise at most once a day. Two small
// files beside the library keep what it needs.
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

  static constexpr qint64 periodSecs = 24 * 3600;

 private:
  QString runningMark() const;
  QString lastCheck() const;
  // The file's device, inode and birth time: a library put in the place of the one checked is another file.
  QString fileIdentity() const;
  QString folder_;
  QString library_;
};
