/*
 * Covers browsing the library by folder: how opening, entering and leaving a place edits
 * LibraryState, and how that state becomes a breadcrumb, a title and the rows of the side pane.
 * These tests work on states built by hand, and only the last one fills an in-memory library to
 * list real folders. A place is either a folder on one disk or a folder of an event spread over
 * several disks. Folder paths end in "/", and an empty path that is present means the disk's root.
 */
#include "app/library/library_folders.h"
#include "app/library/tests/clip_rows.h"
#include "core/library/library.h"

#include <gtest/gtest.h>

using LibraryFolders::Target;

namespace LibraryFolders {
inline void PrintTo(const Target& t, std::ostream* os) {
  *os << int(t.kind) << ' ' << t.volume.toStdString() << ' ' << t.path.value_or(QStringLiteral("<none>")).toStdString();
}
}  // namespace LibraryFolders

namespace {

VolumeRecord disk(const char* uuid, const char* name, const char* label = nullptr) {
  VolumeRecord v;
  v.uuid = QString::fromUtf8(uuid);
  v.name = QString::fromUtf8(name);
  // The label stays absent unless given, and the texts then fall back on the disk's name.
  if (label) v.label = QString::fromUtf8(label);
  return v;
}

// An empty folder text browses the root of the disk, while nullopt would mean that no folder is
// browsed.
LibraryState browsing(const QSet<QString>& disks, const std::optional<QString>& folder) {
  LibraryState s;
  s.filters.volumeUUIDs = disks;
  s.filters.folder = folder;
  return s;
}

TEST(LibraryFolders, OpeningAFolderResetsTheSearchButClickingAllDisksLiftsOnlyThePlace) {
  LibraryState s;
  // Text, date, filters, selection and listing are all filled first, so that what openFolder
  // clears can be told from what it keeps.
  s.text = QStringLiteral("plage");
  s.dateFilter = 2;
  s.filters.kinds = QSet<MediaKind>{MediaKind::photo};
  s.filters.cameras = QSet<QString>{QStringLiteral("R5C")};
  s.filters.mountedOnly = true;
  s.filters.projectIDs = QSet<qint64>{4};
  s.selection = {1, 2};
  s.folders = {{QStringLiteral("OLD"), 1, 1}};
  LibraryFolders::openFolder(s, QStringLiteral("D1"), QStringLiteral("2-RUSHS/"));
  EXPECT_TRUE(s.text.isEmpty());
  EXPECT_EQ(s.dateFilter, 0);
  // The kind and camera filters must be absent, not merely empty sets.
  EXPECT_FALSE(s.filters.kinds || s.filters.cameras || s.filters.mountedOnly);
  EXPECT_EQ(s.filters.projectIDs, QSet<qint64>{4});  // the project filter stays
  EXPECT_TRUE(s.selection.isEmpty());
  EXPECT_TRUE(s.folders.isEmpty());  // the old listing leads nowhere from here
  EXPECT_EQ(s.filters.volumeUUIDs, QSet<QString>{"D1"});
  EXPECT_EQ(s.filters.folder, QStringLiteral("2-RUSHS/"));
  EXPECT_TRUE(s.browsing());

  // Entering keeps the trailing "/" form.
  EXPECT_EQ(LibraryFolders::enter(s, false, QStringLiteral("CAM A")),
            Target::disk("D1", QStringLiteral("2-RUSHS/CAM A/")));

  // Puts back what openFolder cleared; otherwise the checks after go() could not show that it
  // leaves the search alone.
  s.text = QStringLiteral("x");
  s.dateFilter = 1;
  s.filters.kinds = QSet<MediaKind>{MediaKind::video};
  LibraryFolders::go(s, Target::allDisks(), std::nullopt);
  EXPECT_FALSE(s.filters.folder || s.filters.volumeUUIDs);
  EXPECT_EQ(s.text, QStringLiteral("x"));
  EXPECT_EQ(s.dateFilter, 1);
  EXPECT_TRUE(s.filters.kinds.has_value());

  // Outside an event an event folder opens nothing.
  LibraryFolders::openEventFolder(s, std::nullopt, QStringLiteral("P-X/"));
  // go() had already lifted the folder, so a value here could only come from openEventFolder.
  EXPECT_FALSE(s.filters.folder.has_value());
  LibraryFolders::openFolder(s, QStringLiteral("D1"), std::nullopt);
  // An optional equals a text only when it holds one, so this tells the root from no folder at
  // all.
  EXPECT_EQ(s.filters.folder, QString(""));  // the disk's root
}

TEST(LibraryFolders, TheBreadcrumbAndItsBackButton) {
  // D1 has a label and D2 has none, so the cases show both "Rushs" in place of SSD-1 and the plain
  // name SSD-2.
  const QList<VolumeRecord> volumes{disk("D1", "SSD-1", "Rushs"), disk("D2", "SSD-2")};
  struct Case {
    const char* name;
    LibraryState state;
    bool eventMode;
    // Without a target the back button is disabled.
    std::optional<Target> back;
    QString diskCrumb;  // empty: none
    QStringList parts;
    QString title;
  };
  // Going back drops the last folder and keeps the slash: from "2-RUSHS/CAM A/" it leads to
  // "2-RUSHS/", and from "2-RUSHS/" to the disk's root. In event mode the first folder is the
  // project itself, so "P-Fete/" is the top and "P-Fete/2-RUSHS/" goes back to it.
  const Case cases[] = {
      {"at a disk's root the back button is disabled",
       browsing({"D1"}, QString("")),
       false,
       std::nullopt,
       "Rushs",
       {},
       "Rushs"},
      {"a first-level folder goes back to the root",
       browsing({"D1"}, QString("2-RUSHS/")),
       false,
       Target::disk("D1"),
       "Rushs",
       {"2-RUSHS"},
       "2-RUSHS"},
      {"deeper, to the parent",
       browsing({"D2"}, QString("2-RUSHS/CAM A/")),
       false,
       Target::disk("D2", QString("2-RUSHS/")),
       "SSD-2",
       {"2-RUSHS", "CAM A"},
       "CAM A"},
      {"a disk the library does not list",
       browsing({"GONE"}, QString("")),
       false,
       std::nullopt,
       "Disque",
       {},
       "Disque"},
      {"in event mode the project level has no back",
       browsing({"D1", "D2"}, QString("P-Fete/")),
       true,
       std::nullopt,
       "",
       {"P-Fete"},
       "P-Fete"},
      {"in event mode, deeper",
       browsing({"D1", "D2"}, QString("P-Fete/2-RUSHS/")),
       true,
       Target::event("P-Fete/"),
       "",
       {"P-Fete", "2-RUSHS"},
       "2-RUSHS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LibraryFolders::Breadcrumb b = LibraryFolders::breadcrumb(c.state, c.eventMode, volumes);
    EXPECT_EQ(b.back, c.back);
    // The disk's crumb is absent in event mode; it is turned into an empty text here to compare
    // with the table.
    EXPECT_EQ(b.disk ? b.disk->text : QString(), c.diskCrumb);
    QStringList parts;
    for (const auto& crumb : b.parts) parts << crumb.text;
    EXPECT_EQ(parts, c.parts);
    // At a disk's root there are no parts, and first() and last() need a list that is not empty.
    if (!b.parts.isEmpty()) {
      EXPECT_TRUE(b.parts.last().bold);
      EXPECT_EQ(b.parts.first().chevronBefore, !c.eventMode);  // no chevron before the event's project
      // The first crumb leads to the first folder alone, however deep the state is. Taking the
      // first uuid of the set is exact in the disk cases, which hold one; the event cases hold two
      // and use the other branch.
      EXPECT_EQ(b.parts.first().target, c.eventMode
                                            ? Target::event(parts[0] + "/")
                                            : Target::disk(*c.state.filters.volumeUUIDs->begin(), parts[0] + "/"));
    }
    // The title is found without the event flag: the last folder's name, else the disk's label or
    // name, else "Disque" for a disk that is not in the list.
    EXPECT_EQ(LibraryFolders::browsingTitle(c.state, volumes), c.title);
  }
}

TEST(LibraryFolders, TheDiskTreeOpensTheBrowsedDiskAndListsItsFolders) {
  LibraryFolders::PaneContext context;
  context.disks = {disk("D1", "SSD-1"), disk("D2", "SSD-2", "Archives")};
  // Only D1 is mounted, so it gets the filled symbol and no trailing text, while D2 shows the off
  // label.
  context.mounted = {"D1"};
  context.offLabel = [](const QString&) { return QStringLiteral("débranché"); };
  // A plain number and unit, so the expected rows do not depend on how the application formats
  // sizes.
  context.bytes = [](qint64 n) { return QString::number(n) + QStringLiteral(" o"); };

  // Flattens each row into one text: a dot for each level of indent, the symbol, the title, the
  // trailing text in brackets, then "*" if selected and "open" if open. "..folder.fill CAM A *
  // open" is thus a selected, open row at level 2 with the symbol folder.fill.
  const auto titles = [](const QList<LibraryFolders::TreeRow>& rows) {
    QStringList out;
    for (const auto& r : rows)
      out << QStringLiteral("%1%2 %3%4%5%6")
                 .arg(QString(r.indent, u'.'), r.symbol, r.title,
                      r.trailing ? QStringLiteral(" [") + *r.trailing + "]" : QString(),
                      r.selected ? QStringLiteral(" *") : QString(), r.open ? QStringLiteral(" open") : QString());
    return out;
  };

  // With no place browsed, the row for all disks is the selected one and no disk is open.
  LibraryState none;
  EXPECT_EQ(titles(LibraryFolders::diskTree(none, context)),
            (QStringList{"externaldrive.connected.to.line.below Tous les disques *", "externaldrive.fill SSD-1",
                         "externaldrive Archives [débranché]"}));

  // Once D2 is browsed, D1 leaves the tree. The folders on the way to the current one are open,
  // the current one is selected, and the state's listing hangs one level below it.
  LibraryState s = browsing({"D2"}, QString("2-RUSHS/CAM A/"));
  s.folders = {{"Jour 1", 12, 300}, {"Jour 2", 3, 40}};
  const auto rows = LibraryFolders::diskTree(s, context);
  EXPECT_EQ(titles(rows),
            (QStringList{"externaldrive.connected.to.line.below Tous les disques",
                         "externaldrive Archives [débranché] open", ".folder.fill 2-RUSHS open",
                         "..folder.fill CAM A * open", "...folder Jour 1 [300 o]", "...folder Jour 2 [40 o]"}));
  EXPECT_EQ(rows[2].target, Target::disk("D2", QString("2-RUSHS/")));
  // Row 4 is the first listed folder, after all disks, the disk and the two folders of the path.
  // Its target is the current folder plus its name and a slash.
  EXPECT_EQ(rows[4].target, Target::disk("D2", QString("2-RUSHS/CAM A/Jour 1/")));
  // The row itself shows only the size; the number of files appears in the help text.
  EXPECT_EQ(rows[4].help, QStringLiteral("12 fichiers · 300 o"));
  // D2 is offered although it is not mounted: the pane listing it is enough.
  EXPECT_EQ(LibraryFolders::finderDisk(s, context)->uuid, QStringLiteral("D2"));

  // A browsed disk the pane does not offer (a hidden team disk): every disk listed, nothing highlighted, no button.
  const LibraryState hidden = browsing({"TEAM"}, QString(""));
  EXPECT_EQ(titles(LibraryFolders::diskTree(hidden, context)),
            (QStringList{"externaldrive.connected.to.line.below Tous les disques", "externaldrive.fill SSD-1",
                         "externaldrive Archives [débranché]"}));
  EXPECT_FALSE(LibraryFolders::finderDisk(hidden, context));

  // The event's tree.
  context.eventProject = QStringLiteral("P-Fete");
  LibraryState event = browsing({"D1", "D2"}, QString("P-Fete/2-RUSHS/"));
  event.folders = {{"CAM A", 5, 50}};
  EXPECT_EQ(titles(LibraryFolders::paneRows(event, context)),
            (QStringList{"film.stack P-Fete open", ".folder.fill 2-RUSHS * open", "..folder CAM A [50 o]"}));
  // The target names the event and not a disk, as the folder may lie on several.
  EXPECT_EQ(LibraryFolders::paneRows(event, context)[2].target, Target::event(QString("P-Fete/2-RUSHS/CAM A/")));
  EXPECT_FALSE(LibraryFolders::finderDisk(event, context));
}

TEST(LibraryFolders, EventFoldersKeepTheFullestDiskAndTheFileBrowsersOrder) {
  const auto db = Library::inMemory();
  // Files on C weigh 7 bytes and the others 1, so the byte total reveals which disk a merged
  // folder was taken from: 5 for B, 35 for C.
  const auto add = [&](const char* disk, const QString& folder, int files) {
    for (int i = 0; i < files; ++i)
      clips::addFile(*db, QString::fromUtf8(disk),
                     QStringLiteral("P-Fete/") + folder + QStringLiteral("/C%1.MP4").arg(i),
                     QString::fromUtf8(disk) == QLatin1String("C") ? 7 : 1);
  };
  add("A", "CAM", 2);
  add("B", "CAM", 5);
  add("C", "CAM", 5);  // as many as B: B comes first in uuid order
  for (const char* name : {"A2", "A10", "a3"}) add("A", QString::fromUtf8(name), 1);

  // The disks are passed in reverse, so B winning the tie with C cannot come from the order of the
  // argument.
  const auto merged = LibraryFolders::eventSubfolders(db.get(), {"C", "B", "A"}, QStringLiteral("P-Fete/"));
  QStringList names;
  for (const auto& f : merged) names << f.name;
  // Numbers compare by value and case is ignored, so A2, a3 and A10 follow each other, unlike in
  // the plain listing below.
  EXPECT_EQ(names, (QStringList{"A2", "a3", "A10", "CAM"}));
  const auto cam = std::find_if(merged.begin(), merged.end(), [](const auto& f) { return f.name == "CAM"; });
  // The fullest disk's count is taken as it is: 5, not the 12 that adding A, B and C would give.
  EXPECT_EQ(cam->files, 5);
  EXPECT_EQ(cam->bytes, 5);  // B's counts, not C's

  // One disk's own listing is in case-blind text order; without a library, nothing.
  QStringList one;
  for (const auto& f : LibraryFolders::subfolders(db.get(), QStringLiteral("A"), QStringLiteral("P-Fete/")))
    one << f.name;
  // Compared character by character, "A10" comes before "A2" because 1 sorts before 2.
  EXPECT_EQ(one, (QStringList{"A10", "A2", "a3", "CAM"}));
  EXPECT_TRUE(LibraryFolders::subfolders(nullptr, QStringLiteral("A"), QString()).isEmpty());
}

}  // namespace
