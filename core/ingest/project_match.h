#pragma once

#include "core/ingest/card_file.h"
#include "core/ingest/ingest_plan.h"

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What a project folder on the work disk already holds of a card, and where.
namespace ProjectMatch {

struct Key {
  QString name;  // last path component, upper case
  qint64 size = 0;
  friend bool operator==(const Key&, const Key&) = default;
};
inline size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.name, k.size); }

// Key to the project-relative path of the first file found with that name and size.
using Index = QHash<Key, QString>;

// Compares two files of the given size without reading them whole (the copy engine's sample check).
using SameFile = std::function<bool(const QString& a, const QString& b, qint64 size)>;

struct Matched {
  IngestPlan plan;
  QHash<QString, QString> found;  // card-relative path -> project-relative folder that holds it
};

// Walks the project folder; an unreadable folder gives an empty index.
Index index(const QString& projectDir);

// Points each clip, photo and sound file already in the project at its file there. With a project folder the two
// files are compared with same (the caller passes FileSample::same; required then); without one, name and size
// alone decide.
Matched apply(const IngestPlan& plan, const Index& index, const std::optional<QString>& projectDir,
              const SameFile& same);

// What apply finds without a project folder for the plan of these card files, without making the plan: a card's
// tiles are told apart by it, and a plan of tens of thousands of files is not made for that.
QHash<QString, QString> found(const QList<CardFile>& files, const Index& index);

// The project folders that hold most files of this card's camera, best first.
QStringList cameraFolders(const Index& index, const QList<CardFile>& card);

}  // namespace ProjectMatch
