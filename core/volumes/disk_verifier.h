#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Re-reads every file the library lists as present on one disk, straight from the medium, and compares its XXH64
// with the stored one; a file without a stored hash gets one. Holds no state.
namespace DiskVerifier {

inline constexpr qint64 chunkSize = qint64(8) * 1024 * 1024;

// A file the library lists as present on the disk.
struct Entry {
  std::optional<qint64> id;
  QString relativePath;
  std::optional<QString> xxh64;  // 16 lower-case hexadecimal digits when stored
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The files a check read to the end whose bytes are those expected (or got their first hash), and those it found
// damaged, unreadable or gone.
struct Findings {
  QList<Entry> sound;
  QList<Entry> damaged;
  QList<Entry> unreadable;
  QList<Entry> missing;
  friend bool operator==(const Findings&, const Findings&) = default;
};

// What a check needs of the library; the first two may throw, which ends the check as failed.
struct Library {
  std::function<QList<Entry>()> presentFiles;                     // in the order to read them
  std::function<void(qint64 id, const QString& hash)> storeHash;  // one write per first-time hash
  // The names of the other disks that hold a sound copy of these damaged, unreadable or missing files, sorted; never
  // the checked disk. Optional; a failure leaves the list empty.
  std::function<QStringList(const QList<Entry>& bad)> copiesElsewhere;
  // What the check found, kept by the library so that a bad copy stops counting as verified and a copy read sound
  // again counts once more. Optional; a failure fails the check.
  std::function<void(const Findings& found)> remember;
};

struct Report {
  // Only a complete check says anything about the files it did not reach.
  enum class State {
    complete,   // every listed file was looked at
    cancelled,  // stopped on request
    diskLost,   // the disk went away during the check
    failed,     // the library could not list the files or store a hash
  };

  int checked = 0;         // files read and hashed: matching, damaged and first-time files
  int firstTime = 0;       // files whose hash this check stored
  QStringList damaged;     // hash differs from the stored one
  QStringList unreadable;  // present but could not be read to the end
  QStringList missing;     // no longer on the disk
  State state = State::complete;
  int total = 0;              // files the library lists as present
  QString failure;            // the library's error, when failed
  QStringList goodCopies;     // other disks that hold a sound copy of the damaged or unreadable files, by name
  QStringList missingCopies;  // other disks that hold a sound copy of the missing files, by name

  bool complete() const { return state == State::complete; }
  // A passed check: complete, nothing damaged, nothing unreadable. Missing files do not fail it.
  bool ok() const { return complete() && damaged.isEmpty() && unreadable.isEmpty(); }
  // Files looked at (read, found unreadable or missing), and those the check never reached.
  int lookedAt() const { return checked + int(unreadable.size()) + int(missing.size()); }
  int notChecked() const { return total - lookedAt(); }

  friend bool operator==(const Report&, const Report&) = default;
};

// Checks the disk mounted at `root`, on the caller's thread; never throws. `isCancelled` is asked before each file
// and between the blocks of a large one (the file read when it says yes is not counted),
// `progress` (files done, total) before each file and once at the end with the files looked at. The check stops
// as diskLost as soon as `root` is no longer the folder it started on (unmounted, unplugged, removed): the file
// that failed then is not counted, and nothing after it is called missing.
Report verify(const Library& library, const QString& root, const std::function<bool()>& isCancelled,
              const std::function<void(int done, int total)>& progress);

}  // namespace DiskVerifier
