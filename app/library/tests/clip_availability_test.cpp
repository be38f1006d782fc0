/*
 * Table-driven tests of the rules that choose the path a clip opens from, the message naming the
 * disk to plug in, and the folder to open for a lost file. No real disk is needed: context()
 * builds lookups that answer from plain sets, and the folder test passes its own existence check.
 * One short string such as "A" stands for a disk everywhere, as uuid in the sets, as folder in the
 * paths and as name in the expected texts.
 */
#include "app/library/clip_availability.h"
#include "app/library/tests/clip_rows.h"

#include <gtest/gtest.h>

#include <QSet>

using clips::Clip;

namespace {

// Disks mounted under /media/u/<name>.
ClipAvailability::Context context(const QSet<QString>& mounted, const QSet<QString>& work = {},
                                  const QSet<QString>& existing = {}, const QMap<QString, QString>& holders = {}) {
  ClipAvailability::Context c;
  // The set is captured by value because the function is called after context() has returned, when
  // a temporary passed as argument may be gone.
  c.sourcePath = [mounted](const FileRow& r) -> std::optional<QString> {
    // A disk outside the set has no path at all, which is how an unplugged disk looks to the
    // rules.
    if (!mounted.contains(r.volume.uuid)) return std::nullopt;
    return QStringLiteral("/media/u/") + r.volume.uuid + QLatin1Char('/') + r.file.relativePath;
  };
  c.workDisks = work;
  c.existing = existing;
  c.holders = holders;
  return c;
}

// Clip{"A"} has to carry this path by default, since the cases below expect on("A") for it.
const QString clipPath = QStringLiteral("P-Mariage/2-RUSHS/A001C003.MOV");
QString on(const char* disk) {
  return QStringLiteral("/media/u/") + QString::fromUtf8(disk) + QLatin1Char('/') + clipPath;
}

TEST(ClipAvailability, TheDiskToPlugInNamesWorkDisksFirstThenTheBackups) {
  const QString finderOpens = QStringLiteral("Le gestionnaire de fichiers s'ouvrira dès qu'il sera branché.");
  struct Case {
    const char* name;
    FileRow row;
    QList<FileRow> copies;
    QSet<QString> work;
    QMap<QString, QString> holders;
    ClipAvailability::DiskMessage expected;
  };
  // The expected names do not follow the order of the copies: S2 and S1 are read as « S1 », « S2
  // », and W2, W1, W1 give « W1 » ou « W2 », each once. The third value of a Clip marks the file
  // as missing from its disk, so in the case with A missing only B is named. A holder changes the
  // title only when all present copies are held: with T1 held and LOCAL not, LOCAL is asked for.
  const Case cases[] = {
      {"a single missing row, no copies",
       Clip{"A", clipPath, true},
       {},
       {},
       {},
       {"Fichier introuvable", "Il n'était plus sur le disque au dernier scan."}},
      {"work disk W, backups S2 and S1 named in code-point order",
       Clip{"S2"},
       {Clip{"W"}, Clip{"S2"}, Clip{"S1"}},
       {"W"},
       {},
       {"Branche ton disque de travail « W »", finderOpens + "\nAussi sur « S1 », « S2 » (sauvegarde)."}},
      {"no work disk: the first name is the title, the others the addition",
       Clip{"B"},
       {Clip{"B"}, Clip{"A"}},
       {},
       {},
       {"Branche « A »", finderOpens + "\nAussi sur « B » (sauvegarde)."}},
      {"a single disk: no addition", Clip{"B"}, {Clip{"B"}}, {}, {}, {"Branche « B »", finderOpens}},
      {"two work disks, two copies on disks of one name counted once",
       Clip{"W2"},
       {Clip{"W2"}, Clip{"W1"}, Clip{"W1"}},
       {"W1", "W2"},
       {},
       {"Branche ton disque de travail « W1 » ou « W2 »", finderOpens}},
      {"missing copies are no present copies",
       Clip{"A"},
       {Clip{"A", clipPath, true}, Clip{"B"}},
       {},
       {},
       {"Branche « B »", finderOpens}},
      {"every present copy held by team computers: the first one's holder",
       Clip{"T1"},
       {Clip{"T1"}, Clip{"T2"}},
       {},
       {{"T1", "Léa (MacBook de Léa)"}, {"T2", "un autre ordinateur"}},
       {"Ce disque est chez Léa (MacBook de Léa).", "Branche-le pour ouvrir ce fichier."}},
      {"one copy held, one on an unplugged disk here: both named",
       Clip{"T1"},
       {Clip{"T1"}, Clip{"LOCAL"}},
       {},
       {{"T1", "Léa"}},
       {"Branche « LOCAL »", finderOpens + "\nAussi sur « T1 » (sauvegarde)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty first set means that no disk is mounted in these cases, so the message cannot
    // depend on a reachable copy.
    EXPECT_EQ(ClipAvailability::diskMessage(c.row, c.copies, context({}, c.work, {}, c.holders)), c.expected);
  }
}

TEST(ClipAvailability, TheFileOpensFromAWorkDiskFirstAndFromAMissingPlaceOnlyWhenItIsBack) {
  struct Case {
    const char* name;
    FileRow row;
    QList<FileRow> copies;
    QSet<QString> mounted;
    QSet<QString> work;
    QSet<QString> existing;
    // The path to open, and below it the uuid of the disk that lost the file. Both stay empty when
    // the disks are merely unplugged.
    std::optional<QString> available;
    std::optional<QString> lostDisk;
  };
  // A file recorded as missing is lost only if its disk is mounted and no copy can be opened. With
  // A mounted, an empty `existing` gives no path and lost disk A; with on("A") in `existing` the
  // same row opens from there; with B mounted as well, the copy on B opens and nothing is lost.
  const Case cases[] = {
      {"its own disk mounted", Clip{"A"}, {Clip{"A"}}, {"A"}, {}, {}, on("A"), {}},
      {"no disk mounted", Clip{"A"}, {Clip{"A"}, Clip{"B"}}, {}, {}, {}, {}, {}},
      {"a backup copy reachable", Clip{"A"}, {Clip{"A"}, Clip{"B"}}, {"B"}, {}, {}, on("B"), {}},
      {"the work disk's copy wins over the shown row",
       Clip{"B"},
       {Clip{"B"}, Clip{"W"}},
       {"B", "W"},
       {"W"},
       {},
       on("W"),
       {}},
      {"missing from a mounted disk: lost", Clip{"A", clipPath, true}, {}, {"A"}, {}, {}, {}, "A"},
      {"missing but back at its place", Clip{"A", clipPath, true}, {}, {"A"}, {}, {on("A")}, on("A"), {}},
      {"missing here, present elsewhere",
       Clip{"A", clipPath, true},
       {Clip{"A", clipPath, true}, Clip{"B"}},
       {"A", "B"},
       {},
       {},
       on("B"),
       {}},
      {"missing on an unplugged disk is not lost", Clip{"A", clipPath, true}, {}, {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mounted set differs from case to case here, and one context serves both questions so
    // that their answers describe the same disks.
    const auto ctx = context(c.mounted, c.work, c.existing);
    EXPECT_EQ(ClipAvailability::availablePath(c.row, c.copies, ctx), c.available);
    const auto lost = ClipAvailability::lostRow(c.row, c.copies, ctx);
    // Rows are compared by uuid, and no lost row must match an empty lostDisk.
    EXPECT_EQ(lost ? std::optional(lost->volume.uuid) : std::nullopt, c.lostDisk);
  }
  // Only the places of missing files are looked up on the disk.
  EXPECT_EQ(ClipAvailability::placesToCheck(Clip{"A", clipPath, true}, {Clip{"A", clipPath, true}, Clip{"B"}},
                                            context({"A", "B"})),
            QStringList{on("A")});
}

// The nearest folder climbs from the lost file's place, and never above the disk's root, which lies deeper than
// one folder under the mount roots here.
TEST(ClipAvailability, TheNearestFolderStopsAtTheDisksRoot) {
  const QString root = QStringLiteral("/media/u/D");
  struct Case {
    const char* name;
    QString path;
    // Most of these sets also hold folders above the root, so a climb that went too far would find
    // one and fail the case.
    QSet<QString> exists;
    QString opened;
  };
  // Being under the root is a matter of whole path components: /media/u/DX/clip.mov starts with
  // the text /media/u/D but lies on no folder of that disk, so the answer is the root. The root is
  // also the answer when it is not in the set itself.
  const Case cases[] = {
      {"a parent folder remains",
       "/media/u/D/A/B/clip.mov",
       {"/media/u/D/A", "/media/u/D", "/media/u", "/media"},
       "/media/u/D/A"},
      {"only the disk's root remains", "/media/u/D/A/B/clip.mov", {"/media/u/D", "/media/u", "/media"}, "/media/u/D"},
      {"not even the root answers: the root, never its parents",
       "/media/u/D/A/clip.mov",
       {"/media/u", "/media", "/"},
       "/media/u/D"},
      {"the file is there", "/media/u/D/A/clip.mov", {"/media/u/D/A/clip.mov"}, "/media/u/D/A/clip.mov"},
      {"a place off the disk", "/elsewhere/clip.mov", {"/elsewhere"}, "/media/u/D"},
      {"a folder named like the root's start", "/media/u/DX/clip.mov", {"/media/u"}, "/media/u/D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The existence check is passed in, so the set alone decides which folders are there.
    EXPECT_EQ(ClipAvailability::nearestFolder(c.path, root, [&](const QString& p) { return c.exists.contains(p); }),
              c.opened);
  }
  // A disk mounted at the top of the tree.
  EXPECT_EQ(ClipAvailability::nearestFolder(QStringLiteral("/A/B/clip.mov"), QStringLiteral("/"),
                                            [](const QString& p) { return p == QLatin1String("/A"); }),
            QStringLiteral("/A"));
}

}  // namespace
