// Every plan gives every card file a target of its own, through every step that can move a target: the planner,
// the renamer, the known copies and the project match. Cards are drawn at random (seeded) from small pools of names,
// so that names clash across camera folders, "-2" names already stand on the card, and sidecars come with and
// without their clip.
#include "core/ingest/ingest_planner.h"
#include "core/ingest/ingest_renamer.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/project_match.h"
#include "core/ingest/relative_path.h"

#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

#include <random>

namespace {

using Rng = std::mt19937;

template <typename T>
const T& pick(Rng& rng, const QList<T>& from) {
  return from[std::uniform_int_distribution<qsizetype>(0, from.size() - 1)(rng)];
}
bool chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }

QDateTime day(int d, int hour) { return QDateTime(QDate(2024, 5, d), QTime(hour, 0)); }

CardFile cardFile(const QString& path, qint64 size, const QDateTime& modified) {
  return CardFile{QStringLiteral("/card/") + path, path, size, modified, MediaKinds::kindForPath(path)};
}

struct Card {
  QList<CardFile> files;
  QSet<FileFingerprint> alreadyImported;
  std::optional<QString> pattern;  // renaming on
  QHash<FileFingerprint, KnownCopy> known;
  QList<Destination> destinations;
  ProjectMatch::Index index;
  bool numberedFolders = false;
};

// A card of a few camera folders whose names are drawn from small pools. Paths are unique as written (a folder
// imported from a case-sensitive disk may hold A.MP4 beside a.mp4).
Card randomCard(Rng& rng) {
  static const QList<QString> dirs = {"",     "DCIM/100CANON", "DCIM/101CANON", "PRIVATE/M4ROOT/CLIP",
                                      "CLIP", "A001",          "dcim/100canon", "DCIM/100CANON/THMBNL"};
  static const QList<QString> stems = {"C0001", "C0001-2", "C0001-3", "c0001",    "C0001M",  "C0002",
                                       "A",     "A-2",     "AB",      "IMG_0001", "img_0001"};
  static const QList<QString> mediaExts = {"MP4", "mp4", "MOV", "JPG", "jpg", "CR3", "WAV"};
  static const QList<QString> tails = {"", "", "M01", "B", "-2", "T01"};
  static const QList<QString> sidecarExts = {"XML", "xml", "THM", "SRT", "BIN"};
  static const QList<qint64> sizes = {100, 100, 200, 300};

  Card card;
  QSet<QString> paths;
  auto add = [&](const QString& path) {
    if (paths.contains(path)) return;
    paths.insert(path);
    card.files.append(cardFile(path, pick(rng, sizes), day(chance(rng, 0.8) ? 1 : 2, 10)));
  };
  const int folders = std::uniform_int_distribution<int>(1, 3)(rng);
  for (int k = 0; k < folders; ++k) {
    const QString dir = pick(rng, dirs);
    const QString prefix = dir.isEmpty() ? QString() : dir + QLatin1Char('/');
    const int count = std::uniform_int_distribution<int>(1, 6)(rng);
    for (int i = 0; i < count; ++i) {
      const QString stem = pick(rng, stems);
      if (chance(rng, 0.8)) add(prefix + stem + QLatin1Char('.') + pick(rng, mediaExts));
      // A sidecar of that clip (or, when the clip was not drawn, of none).
      if (chance(rng, 0.6)) add(prefix + stem + pick(rng, tails) + QLatin1Char('.') + pick(rng, sidecarExts));
    }
    if (chance(rng, 0.4))
      add(prefix + (chance(rng, 0.5) ? QStringLiteral("STATUS.BIN") : QStringLiteral("status.bin")));
  }
  if (chance(rng, 0.1))
    card.files.append(CardFile{QStringLiteral("/card/x"), QStringLiteral("x.tmp"), 5, day(1, 9), MediaKind::ignored});
  std::sort(card.files.begin(), card.files.end(),
            [](const CardFile& a, const CardFile& b) { return a.relativePath < b.relativePath; });

  for (const CardFile& f : card.files)
    if (chance(rng, 0.05)) card.alreadyImported.insert(FileFingerprint::of(f));
  if (chance(rng, 0.5))
    card.pattern = pick(rng, QList<QString>{IngestRenamer::defaultPattern, QStringLiteral("{date}_{nom}"),
                                            QStringLiteral("{camera}"), QStringLiteral("{nom}")});
  card.numberedFolders = chance(rng, 0.2);

  // Earlier imports: known copies at places this plan may give another file, in either letter case.
  static const QList<QString> places = {"2-RUSHS/2024-05-01_FX6", "7-PHOTOS/BRUTES/2024-05-01_FX6",
                                        "2-RUSHS/2024-05-01_AUDIO", "2-RUSHS/2024-05-02_FX6"};
  auto place = [&](const CardFile& f) {
    const QString name = RelativePath::lastComponent(f.relativePath);
    const QString ext = RelativePath::extension(name);
    QString stem = chance(rng, 0.5) ? RelativePath::stem(name) : pick(rng, stems);
    if (chance(rng, 0.2)) stem = stem.toLower();
    return pick(rng, places) + QLatin1Char('/') + stem + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
  };
  card.destinations = {{QStringLiteral("W"), QStringLiteral("/nowhere/w")}};
  if (chance(rng, 0.5)) card.destinations.append({QStringLiteral("B"), QStringLiteral("/nowhere/b")});
  for (const CardFile& f : card.files) {
    if (f.kind == MediaKind::ignored || !chance(rng, 0.25)) continue;
    QSet<QString> on{QStringLiteral("W")};
    if (chance(rng, 0.3)) on.insert(QStringLiteral("B"));
    card.known.insert(FileFingerprint::of(f), KnownCopy{place(f), on});
  }
  // The project already holds files of these names and sizes.
  for (const CardFile& f : card.files)
    if (f.kind != MediaKind::sidecar && chance(rng, 0.2))
      card.index.insert({RelativePath::lastComponent(f.relativePath).toUpper(), f.size},
                        pick(rng, places) + QLatin1Char('/') + RelativePath::lastComponent(f.relativePath));
  return card;
}

// What a step did wrong, empty when nothing: two copies with one target (a case-insensitive disk such as exFAT
// counts letter case as the same name), a target that leaves the project, or a card file neither planned nor
// skipped (or both, or twice).
QStringList faults(const Card& card, const IngestPlan& plan) {
  QStringList out;
  QHash<QString, QString> byTarget;
  for (const PlannedCopy& c : plan.copies) {
    if (!RelativePath::isSafe(c.relativeTarget)) out << QStringLiteral("unsafe target ") + c.relativeTarget;
    const QString key = c.relativeTarget.toCaseFolded();
    if (const auto it = byTarget.constFind(key); it != byTarget.cend())
      out << QStringLiteral("%1 and %2 both go to %3").arg(*it, c.source.relativePath, c.relativeTarget);
    byTarget.insert(key, c.source.relativePath);
  }
  // A file never stands where another copy needs a folder.
  for (const PlannedCopy& c : plan.copies) {
    QString folder = RelativePath::directory(c.relativeTarget);
    for (; !folder.isEmpty(); folder = RelativePath::directory(folder))
      if (const auto it = byTarget.constFind(folder.toCaseFolded()); it != byTarget.cend())
        out << QStringLiteral("%1 is a file in the folder of %2").arg(*it, c.source.relativePath);
  }
  QHash<QString, int> seen;
  for (const PlannedCopy& c : plan.copies) ++seen[c.source.relativePath];
  for (const CardFile& f : plan.skipped) ++seen[f.relativePath];
  for (const CardFile& f : card.files) {
    const int times = seen.value(f.relativePath);
    if (f.kind == MediaKind::ignored ? times != 0 : times != 1)
      out << QStringLiteral("%1 is in the plan %2 time(s)").arg(f.relativePath).arg(times);
  }
  return out;
}

QString describe(const Card& card) {
  QStringList lines;
  for (const CardFile& f : card.files)
    lines << QStringLiteral("  %1 (%2, %3)").arg(f.relativePath).arg(f.size).arg(f.modified.date().day());
  lines << QStringLiteral("  renaming: ") + card.pattern.value_or(QStringLiteral("off"));
  for (auto it = card.known.cbegin(); it != card.known.cend(); ++it)
    lines << QStringLiteral("  known %1 at %2").arg(it.key().name, it->relativeTarget);
  for (auto it = card.index.cbegin(); it != card.index.cend(); ++it)
    lines << QStringLiteral("  in the project %1 (%2) at %3").arg(it.key().name).arg(it.key().size).arg(*it);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

TEST(PlanTargets, EveryCardFileGetsItsOwnTargetThroughEveryStep) {
  const ProjectName project = *ProjectName::existingFolder(QStringLiteral("P-Test"));
  QMap<QString, QString> firstFault;  // step -> its first faulty card
  QMap<QString, int> faultyCards;
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    Rng rng(seed);
    const Card card = randomCard(rng);
    IngestPlanner::FolderTaken taken;
    if (card.numberedFolders) taken = [](const QString& folder) { return folder.endsWith(QLatin1String("_C1")); };

    QList<std::pair<QString, IngestPlan>> steps;
    IngestPlan plan = IngestPlanner::plan(CardInspection{false, card.files, {}, {}, {}}, {}, project,
                                          QStringLiteral("FX6"), card.alreadyImported, IngestPlanner::defaultRushFolder,
                                          IngestPlanner::defaultPhotoFolder, QString(), taken, QString());
    steps.append({"planner", plan});
    if (card.pattern) {
      // A file of another size already lies at every other target the renamer asks about.
      int asked = 0;
      plan = IngestRenamer::apply(plan, *card.pattern, {}, 1, 4, {}, [&](const QString&) -> std::optional<qint64> {
        return ++asked % 2 ? std::nullopt : std::optional<qint64>(1);
      });
      steps.append({"renamer", plan});
    }
    plan = IngestPlanner::applyKnown(plan, card.known, card.destinations, false);
    steps.append({"known copies", plan});
    plan = ProjectMatch::apply(plan, card.index, std::nullopt, {}).plan;
    steps.append({"project match", plan});

    for (const auto& [step, p] : steps) {
      const QStringList found = faults(card, p);
      if (found.isEmpty()) continue;
      if (!firstFault.contains(step))
        firstFault.insert(step, QStringLiteral("seed %1:\n  ").arg(seed) + found.join(QStringLiteral("\n  ")) +
                                    QStringLiteral("\ncard:\n") + describe(card));
      ++faultyCards[step];
      break;
    }
  }
  for (auto it = firstFault.cbegin(); it != firstFault.cend(); ++it)
    ADD_FAILURE() << faultyCards.value(it.key()) << " faulty cards after the " << it.key().toStdString() << ", first "
                  << it->toStdString();
}
