#pragma once

#include "core/database/file_row.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// What the clip detail writes about a file: its facts, the lines of the disks that hold a copy, the note of a
// multiple selection and the captions. No state: the pane calls these at every redraw.
namespace ClipDetailTexts {

struct Fact {
  QString label;
  QString value;      // the placeholder when the fact is unknown
  bool known = true;  // false: `value` is the placeholder, shown in the secondary colour
  friend bool operator==(const Fact&, const Fact&) = default;
};

// "3840×2160 · 25 i/s · HEVC": the parts that are known.
QString format(const FileRecord& file);
// The capture date, else the modification date: a numeric date and a short time in the user's locale.
QString shotOn(const FileRecord& file);
// Format, camera, shooting date, size, and the project when the row has one. An unknown fact of a file not probed
// yet reads "en cours de lecture…" only while `beingRead` (its disk is being read: nothing else reads it once it is
// in the library, and a probe that failed leaves it unprobed), else "—".
QList<Fact> facts(const FileRow& row, bool beingRead);

struct CopyLine {
  qint64 id = -1;
  QString disk;
  bool here = false;  // mounted and not missing: a filled dot
  QString state;
  friend bool operator==(const CopyLine&, const CopyLine&) = default;
};

// One line per disk that holds the file: the copies (or the row alone), without those missing from a mounted
// disk (the row alone again when none remains). `offLabel`: "en veille", "chez …" or "débranché" for a disk.
// A copy of `damaged` (the file ids a disk check found bad) says so, and never that it is verified.
QList<CopyLine> copyLines(const FileRow& row, const QList<FileRow>& copies,
                          const std::function<QString(const QString& uuid)>& offLabel,
                          const QSet<qint64>& damaged = {});

// The rows with their disk's mounted state as it is now.
QList<FileRow> mountedNow(QList<FileRow> rows, const QSet<QString>& mounted);

// "3 fichiers sélectionnés : …" for two files or more; empty otherwise.
QString selectionNote(int selected);
QString caption(const FileRecord& file);
QString fileName(const FileRecord& file);
bool isRaw(const FileRecord& file);
// The player shows the file: a video other than raw that can be reached now.
bool playerForm(const FileRecord& file, bool available);

}  // namespace ClipDetailTexts
