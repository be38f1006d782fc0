#pragma once

#include "core/ingest/card_file.h"
#include "core/ingest/card_inspection.h"
#include "core/ingest/ingest_plan.h"
#include "core/ingest/media_info.h"
#include "core/ingest/project_name.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <utility>

// Where every file of a card goes inside a project: folder templates, the plan of a card and the known-copies step.
namespace IngestPlanner {

// Built-in folder templates and markers.
extern const QString defaultRushFolder;   // "2-RUSHS/{date}_{camera}"
extern const QString defaultPhotoFolder;  // "7-PHOTOS/BRUTES/{date}_{camera}"
extern const QString cardFolder;          // "_CARTE"

// Renders a shooting day as "yyyy-MM-dd" in this machine's time zone as it was when first asked.
class DayFormatter {
 public:
  explicit DayFormatter(const QTimeZone& zone) : zone_(zone) {}
  QString string(const QDateTime& date) const;

 private:
  QTimeZone zone_;
};
const DayFormatter& dayFormatter();

// A folder name ending in `tail`, within FsName::maxNameBytes: the name is cut at a whole character to make room, the
// same way for the same name each time, and the tail is kept whole.
QString withinName(const QString& name, const QString& tail = {});

// A template turned into a project-relative folder for one day; never empty, never "." or "..", each folder name
// within FsName::maxNameBytes.
QString resolve(const QString& folderTemplate, const QString& day, const QString& camera, const QString& operatorName);

// A folder setting split into its fixed base and the template under it.
struct Expanded {
  QString base;
  QString folderTemplate;
  friend bool operator==(const Expanded&, const Expanded&) = default;
};
Expanded expand(const QString& setting, bool photos);

// The template used in event mode: always carries the operator's name.
QString eventTemplate(const QString& folderTemplate);

// The components before the first "2-RUSHS" or "7-PHOTOS" of a target; nothing when it holds neither.
std::optional<QString> base(const QString& target);

// True when the target lies under a "_CARTE" folder.
bool isCardFile(const QString& target);

// Answers whether a project-relative folder is already used, on any destination.
using FolderTaken = std::function<bool(const QString& folder)>;

// Whether a card file is planned at all: neither left aside by the inspection nor on a path that could leave the
// project folder.
bool planned(const CardFile& file);

// Where each file of a card goes (only the inspection's files are read). Files of kind ignored and files in
// alreadyImported get no copy; every other file gets a target. Without folderTaken folders are the resolved templates;
// with it each folder gets "_C<n>" and cardSuffix, n the first number the predicate says is free.
IngestPlan plan(const CardInspection& inspection, const QHash<QString, MediaInfo>& infos, const ProjectName& project,
                const QString& camera, const QSet<FileFingerprint>& alreadyImported, const QString& rushFolder,
                const QString& photoFolder, const QString& operatorName, const FolderTaken& folderTaken,
                const QString& cardSuffix);

// The XXH64 of a card file read from the card; none when it is not known (not read, or unreadable).
using CardHash = std::function<std::optional<quint64>(const CardFile& file)>;

// Drops the files already saved on every destination and sends the other known files back to the place an
// earlier import gave them. A file is saved on a destination only when its bytes, as cardHash gives them, hash to
// the digest its copy there was verified against: a name, a size and a date say nothing of the bytes. A known file
// whose bytes are other than its copies' is a new file and keeps its planned target. cardHash is asked only of
// files whose copies are verified on every destination. With checkDisk the destinations are looked at, not only
// the library's word.
IngestPlan applyKnown(const IngestPlan& plan, const QHash<FileFingerprint, KnownCopy>& known,
                      const QList<Destination>& destinations, bool checkDisk, const CardHash& cardHash = {});

}  // namespace IngestPlanner
