#pragma once

#include "core/database/file_row.h"
#include "core/events/event_record.h"
#include "core/events/sub_projects.h"
#include "core/integrations/resolve_prep_request.h"
#include "core/volumes/volume_identity.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class AppDatabase;

// The running event's clips with their triage marks. A mark is only ever one of two library keywords, "sélection"
// (kept) or "écarté" (rejected); the colour label of the file and the word handed to Resolve follow it. The
// functions that take the library block: pool only.
namespace EventVantel {

inline const QString kept = QStringLiteral("sélection");
inline const QString rejected = QStringLiteral("écarté");

struct Clips {
  QList<FileRow> rows;           // capture date (else modification date), then path
  QHash<qint64, QString> marks;  // file id → mark, for the marked rows only
  friend bool operator==(const Clips&, const Clips&) = default;
};

// The mark the keywords carry, letter case aside; "sélection" wins over "écarté".
std::optional<QString> markOf(const QStringList& keywords);
// "keep", "reject", or the empty text for no mark and any other text.
QString resolveMark(const std::optional<QString>& mark);
// The colour label a mark sets: green, red, or none (which clears only a green or red label).
std::optional<int> labelFor(const std::optional<QString>& mark);

// The path inside the project folder: the disk-relative path less "<project>/".
QString projectPath(const QString& project, const QString& relativePath);
// The file on its disk, the path made plain; none when it would leave the disk's root (a ".." or an absolute path).
std::optional<QString> fileOn(const QString& root, const QString& relativePath);
// The Resolve project a clip of the event belongs to, after its sub-project and the layout of the settings.
QString resolveProject(const QString& project, const QString& relativePath, SubProjects::ResolveLayout layout);
// The hand-off of marks to one Resolve project, applied only while that project is open.
ResolvePrepRequest markRequest(const QString& resolveProject, const QMap<QString, QString>& marks);

// The keywords of these files, read in batches (one query each).
QHash<qint64, QStringList> keywordsOf(const AppDatabase& db, const QList<qint64>& ids);
// The event's videos and photos on its work disk, in `folder` (project-relative, its sub-folders included; none
// for the whole project) and matching `query`, with their marks. Nothing when the library does not know the project
// or a read fails.
Clips load(const AppDatabase& db, const EventRecord& event, const std::optional<QString>& folder, const QString& query);
// The library step of a mark: both keywords off the file, then the mark's on. Throws what the library throws.
void mark(AppDatabase& db, qint64 fileID, const std::optional<QString>& mark);
// Every marked clip of the loaded event on a mounted disk: the file's path → its Resolve word.
QMap<QString, QString> resolveMarks(const Clips& clips, const QList<VolumeIdentity>& volumes);

}  // namespace EventVantel
