/*
 * Works out the French wording and the small layout numbers of the library screen from values
 * passed in, without changing the state or reading the database. Sizes are worded by the `bytes`
 * function the caller supplies, and disk names go through `TwinDisks` with marks prepared by
 * `twins`. The row texts build on one another: `poste` names the computer behind a disk, `place`
 * and `diskText` add it to the disk's name, and `tileStatus` extends `place`. The last functions
 * compute a click's new selection and the preview frame under the pointer.
 */
#include "app/library/library_texts.h"
#include "core/volumes/twin_disks.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace LibraryLayout {

// What remains beside 320, held between 240 and 310: a width of 600 gives 280, 500 gives 240 and
// 1000 gives 310.
int detailWidth(int width) { return std::min(std::max(width - 320, 240), 310); }

bool foldersShown(int width, bool showFolders, bool detailShown) {
  if (!showFolders) return false;
  // With the detail pane the folders need a width of 850, since the pane has reached its full 310
  // by then and 540 must remain; without it 540 is enough.
  return detailShown ? width >= detailWidth(width) + 540 : width >= 540;
}

// True only when the folders are wanted but do not fit; folders switched off by the user do not
// count as hidden.
bool foldersHidden(int width, bool showFolders, bool detailShown) {
  return showFolders && !foldersShown(width, showFolders, detailShown);
}

}  // namespace LibraryLayout

namespace LibraryTexts {

namespace {
const QString dot = QStringLiteral(" · ");
// French keeps the singular for 0 as well as 1: "0 fichier", "1 fichier", "2 fichiers".
QString plural(qsizetype n) { return n >= 2 ? QStringLiteral("s") : QString(); }
}  // namespace

qint64 totalBytes(const QList<FileRow>& rows) {
  qint64 total = 0;
  for (const FileRow& r : rows) total += r.file.size;
  return total;
}

QString title(const LibraryState& state, const QString& browsingTitle) {
  return state.browsing() ? browsingTitle : QStringLiteral("Rechercher");
}

// A part with nothing to count is left out, so an empty folder gives an empty string.
QString browsingCounts(const LibraryState& state, const Bytes& bytes) {
  QStringList parts;
  if (!state.folders.isEmpty())
    parts << QString::number(state.folders.size()) + QStringLiteral(" dossier") + plural(state.folders.size());
  if (!state.rows.isEmpty())
    parts << QString::number(state.rows.size()) + QStringLiteral(" fichier") + plural(state.rows.size()) + dot +
                 bytes(totalBytes(state.rows));
  return parts.join(dot);
}

std::optional<QString> libraryTotals(const LibraryState& state) {
  if (!state.stats) return std::nullopt;
  // French digit groups whatever the session's language: never « 12,345 fichiers ».
  return QLocale(QLocale::French).toString(state.stats->files) + QStringLiteral(" fichiers sur ") +
         QString::number(state.stats->volumes) + QStringLiteral(" disque") + plural(state.stats->volumes);
}

// Folders are ignored, so a clip filed elsewhere on a second disk still matches. If disk X holds
// two rows of the same name with size 100 and disk Y holds one, the most is 2: two files and 200
// bytes, not three and 300.
Distinct distinct(const QList<FileRow>& rows) {
  // Per name and size, the most rows any one disk holds: each disk's copy of a clip is the clip again.
  QHash<std::pair<QString, qint64>, QHash<QString, qsizetype>> perDisk;
  for (const FileRow& r : rows) ++perDisk[{fileName(r), r.file.size}][r.file.volumeUUID];
  Distinct out;
  for (auto it = perDisk.cbegin(); it != perDisk.cend(); ++it) {
    qsizetype most = 0;
    for (qsizetype n : it.value()) most = std::max(most, n);
    out.files += most;
    out.bytes += most * it.key().second;
  }
  return out;
}

QString results(const LibraryState& state, const Bytes& bytes) {
  // Reaching the limit exactly already counts as past it, because a full list looks the same as a
  // cut one. The 5000 in the text is written out, so it has to change together with
  // `LibraryState::limit`.
  const qsizetype copies = state.rows.size();
  // Past the limit the rows are a part of the copies: their files cannot be told.
  if (copies >= LibraryState::limit) return QStringLiteral("5000+ résultats") + dot + bytes(totalBytes(state.rows));
  const Distinct files = distinct(state.rows);
  QString text = QString::number(files.files) + QStringLiteral(" résultat") + plural(files.files);
  // A copy a disk check found damaged is no copy: still listed, not counted.
  qsizetype sound = 0;
  for (const FileRow& r : state.rows) sound += state.damaged.contains(r.identity()) ? 0 : 1;
  // Copies are mentioned only when they outnumber the files. Three clips on two disks with one
  // damaged copy give 6 rows, 5 sound: "3 résultats · 5 copies". With three damaged copies 3 is
  // not above 3, and the part disappears.
  if (sound > files.files) text += dot + QString::number(sound) + QStringLiteral(" copies");
  if (copies > 0) text += dot + bytes(files.bytes);
  return text;
}

// The order of the tests matters: a failed search also leaves no rows, so its message has to come
// before those that would blame the library, the folder or the words typed.
QString emptyMessage(const LibraryState& state) {
  if (state.searchFailure)
    return QStringLiteral("La recherche n'a pas pu lire la mémoire de l'app : ") + *state.searchFailure +
           QStringLiteral(".");
  if (state.stats && state.stats->files == 0)
    return QStringLiteral("La mémoire de l'app est vide. Importe une carte ou lis un disque.");
  if (state.browsing()) return QStringLiteral("Ce dossier est vide.");
  return QStringLiteral("Aucun rush ne correspond.");
}

QString placeholder(const LibraryState& state) {
  return state.filters.folder
             ? QStringLiteral("Chercher dans ce dossier…")
             : QStringLiteral("Un nom, un projet, une caméra, un mot-clé… même sur les disques débranchés");
}

QString duration(double seconds) {
  // Beyond a 64-bit count of seconds, or not a number: shown as nothing rather than a wrapped value.
  if (!std::isfinite(seconds) || std::fabs(seconds) >= 9.2e18) return QString();
  const auto whole = qint64(seconds);
  // Minutes are not carried into hours and fractions are cut: 3725.9 seconds gives "62:05".
  return QString::asprintf("%02lld:%02lld", static_cast<long long>(whole / 60), static_cast<long long>(whole % 60));
}

QString fileName(const FileRow& row) { return row.file.relativePath.section(QLatin1Char('/'), -1); }

// Keeps the trailing slash, so this followed by `fileName` gives the whole path back: "A/B/" and
// "c.mov". A file at the root gives an empty string.
QString folderPart(const FileRow& row) {
  const qsizetype slash = row.file.relativePath.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : row.file.relativePath.left(slash + 1);
}

// Names the first listed project that the filter holds, even if it holds several. A filter on
// projects absent from the list falls back to the plain label.
QString projectLabel(const SearchFilters& filters, const QList<ProjectRecord>& projects) {
  if (filters.projectIDs)
    for (const ProjectRecord& p : projects)
      if (p.id && filters.projectIDs->contains(*p.id)) return QStringLiteral("Projet : ") + p.name;
  return QStringLiteral("Projet");
}

// The order of `offered` decides which disk is named, since the filter's set has none. A filter
// whose disks are not offered reads as plain "Disque".
QString diskLabel(const SearchFilters& filters, const QList<VolumeRecord>& offered,
                  const QHash<QString, QString>& twins) {
  if (filters.volumeUUIDs)
    for (const VolumeRecord& v : offered)
      if (filters.volumeUUIDs->contains(v.uuid))
        return QStringLiteral("Disque : ") + TwinDisks::among(v.name, v.uuid, twins);
  return QStringLiteral("Disque");
}

QString kindLabel(const SearchFilters& filters) {
  if (!filters.kinds) return QStringLiteral("Type");
  // Video is tested first, so a filter holding both videos and photos reads as videos.
  if (filters.kinds->contains(MediaKind::video)) return QStringLiteral("Type : vidéos");
  if (filters.kinds->contains(MediaKind::photo)) return QStringLiteral("Type : photos");
  return QStringLiteral("Type : sons");
}

QString cameraLabel(const SearchFilters& filters) {
  if (!filters.cameras || filters.cameras->isEmpty()) return QStringLiteral("Caméra");
  return QStringLiteral("Caméra : ") + *filters.cameras->begin();
}

QString unfoldLabel(int unplugged, bool unfolded) {
  if (unfolded) return QStringLiteral("Replier les débranchés");
  return QStringLiteral("+ ") + QString::number(unplugged) + QStringLiteral(" débranché") + plural(unplugged);
}

QString chipName(const VolumeRecord& volume) { return volume.displayName(); }

QHash<QString, QString> twins(const QList<VolumeRecord>& volumes, bool chips) {
  QList<TwinDisks::Shown> shown;
  // The marks must be computed from the names that will be displayed, so `chips` has to match
  // where the result is used.
  for (const VolumeRecord& v : volumes) shown.append({v.uuid, chips ? chipName(v) : v.name});
  return TwinDisks::marks(shown);
}

QString chipFacts(const LibraryOrder::DiskGroup& group, const Bytes& bytes) {
  QString text = QString::number(group.rows.size()) + dot + bytes(group.bytes());
  if (!group.mounted()) text += QStringLiteral(" · débranché");
  return text;
}

// The event's own disks are matched by uuid and come first; stations and central disks are matched
// by disk name. The first match wins, so an event disk is never labelled with a station's name.
std::optional<QString> poste(const FileRow& row, const EventContext& context) {
  if (!context.event) return std::nullopt;
  const QString& uuid = row.volume.uuid;
  if (uuid == context.event->workUUID || (context.event->mirrorUUID && uuid == *context.event->mirrorUUID))
    return context.monteur ? context.editorName : QStringLiteral("ordinateur central");
  for (const EventContext::Station& s : context.stations)
    if (s.workDisk && *s.workDisk == row.volume.name) return s.name;
  if (context.monteur && context.centralDisks && context.centralDisks->contains(row.volume.name))
    return QStringLiteral("ordinateur central");
  return std::nullopt;
}

bool onCentralOnly(const FileRow& row, const EventContext& context) {
  return context.event && context.monteur && !row.isMounted && row.project &&
         row.project->folderName == context.event->project;
}

QString place(const FileRow& row, const LibraryState& state, const EventContext& context) {
  QStringList parts{TwinDisks::among(row.volume.name, row.volume.uuid, context.twins)};
  // `run` fills `subOf` while browsing too; testing `groups` is what keeps the sub-project out of
  // the text there.
  if (state.groups)
    if (const auto it = state.subOf.constFind(row.identity()); it != state.subOf.constEnd()) parts << *it;
  if (const auto p = poste(row, context)) parts << *p;
  return parts.join(dot);
}

// `offLabel` is called only for a row that is not mounted.
QString diskText(const FileRow& row, const EventContext& context, const std::function<QString(QString)>& offLabel) {
  QString text = TwinDisks::among(row.volume.name, row.volume.uuid, context.twins);
  if (const auto p = poste(row, context)) text += dot + *p;
  if (!row.isMounted) text += QStringLiteral(" (") + offLabel(row.volume.uuid) + QStringLiteral(")");
  return text;
}

QString tileStatus(const FileRow& row, const LibraryState& state, const EventContext& context, const Bytes& bytes) {
  // This replaces the whole text, so neither the disk, the size nor the missing mark is shown for
  // such a row.
  if (onCentralOnly(row, context)) return QStringLiteral("Sur le central · arrive bientôt");
  QString text = place(row, state, context) + dot + bytes(row.file.size);
  if (row.file.missing) text += QStringLiteral(" · introuvable");
  return text;
}

}  // namespace LibraryTexts

namespace LibrarySelection {

// A plain click selects the row alone. With {3, 7} selected, toggling 7 gives {3} and toggling 9
// gives {3, 7, 9}. A row without an id cannot be selected and leaves the selection as it was, even
// on a plain click.
QSet<qint64> click(const QSet<qint64>& selection, const FileRow& row, bool toggle) {
  if (!row.file.id) return selection;
  const qint64 id = *row.file.id;
  if (!toggle) return {id};
  QSet<qint64> out = selection;
  // `remove` tells whether the id was present, so one lookup decides between taking it out and
  // putting it in.
  if (!out.remove(id)) out.insert(id);
  return out;
}

}  // namespace LibrarySelection

namespace LibraryScrub {

// Gives 1 to frames - 1, never 0, the frame `currentFrame` shows without a hover. With 10 frames
// over a width of 200, x = 100 gives 4.5, cut to 4, so frame 5. Fewer than two frames leave
// nothing to scrub.
std::optional<int> hoverIndex(double x, double width, int frames) {
  // Written as a negation so that a width that is not a number is refused along with zero and
  // negative ones.
  if (frames < 2 || !(width > 0)) return std::nullopt;
  const double ratio = x / width * double(frames - 1);
  if (!std::isfinite(ratio)) return std::nullopt;
  const double cut = std::trunc(ratio);
  // The clamp is done on the double, before the conversion, because a value outside the range of
  // int cannot be converted. At x = width with 10 frames, 9 is held to 8, giving the last frame,
  // 9; a pointer left of the tile gives frame 1.
  const int i = cut < 0 ? 0 : cut > double(frames - 2) ? frames - 2 : int(cut);
  return 1 + i;
}

// An index that no longer fits the number of frames falls back to frame 0, and without frames
// there is nothing to show.
std::optional<int> currentFrame(std::optional<int> hoverIndex, int frames) {
  if (hoverIndex && *hoverIndex >= 0 && *hoverIndex < frames) return hoverIndex;
  if (frames > 0) return 0;
  return std::nullopt;
}

}  // namespace LibraryScrub
