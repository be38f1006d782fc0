// The library screen during a shoot, over the real model: the stations' work disks, read from their status files by
// the event share, join the shoot's search scope and its folder tree, and each result names the computer that holds
// its disk.
#include "app/event/event_share.h"
#include "app/screens/library/folder_pane.h"
#include "app/screens/library/library_panes.h"
#include "app/screens/library/tests/library_screen_fixture.h"
#include "common/french_counts.h"
#include "core/events/event_status.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <algorithm>

namespace {

using vantel::test::waitUntil;

const QString project = QStringLiteral("P-Test");

class LibraryEventPlacesTest : public LibraryScreenTest {
 protected:
  void SetUp() override {
    LibraryScreenTest::SetUp();
    shared_ = vantel::test::makeTempDir(QStringLiteral("partage"));
  }

  // This computer in that role on the shared folder, the shoot of "P-Test" running on the disk "W".
  void startEvent(StationRole role) {
    model().changeSettings([&](AppSettings& s) {
      s.eventRole = role;
      s.sharedIndexFolder = shared_;
      s.editorName = QStringLiteral("Montage B");
    });
    runningEvent(model());
    settle();
  }
  // One file of the shoot's project on that disk, at that path inside the project folder.
  void file(const QString& disk, const QString& path, const QString& of = project) {
    seed({.disk = disk, .project = of, .targets = {of + QLatin1Char('/') + path}, .prefix = QString()});
  }

  QString exchange(const QString& relative) const {
    return EventExchange::folder(shared_) + QLatin1Char('/') + relative;
  }
  void put(const QString& relative, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(exchange(relative)).absolutePath());
    ASSERT_TRUE(vantel::test::writeFile(exchange(relative), bytes));
  }
  StationStatus station(const QString& name, const QString& disk) const {
    StationStatus s;
    s.name = name;
    s.updated = QDateTime::currentDateTimeUtc();
    s.project = project;
    s.workDisk = disk;
    s.workUUID = disk;
    return s;
  }
  // One pass of the share until it sees what the test waits for, then the search it may have started.
  void pass(const std::function<bool()>& until) {
    model().share().tick();
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return until();
    }));
    waitSearched();
  }

  QStringList names() {
    QStringList out;
    for (const FileRow& r : state().rows) out << LibraryTexts::fileName(r);
    out.sort();
    return out;
  }
  // What the results show of a file: its tile's status line, its cell in the table's "Disque" column and the disk
  // text of its row in the grouped list.
  QString shown(const QString& name, int role, int column = 0) {
    LibraryResultsModel* m = view_->results()->resultsModel();
    for (int i = 0; i < m->rowCount(); ++i)
      if (LibraryTexts::fileName(m->fileRow(i)) == name) return m->index(i, column).data(role).toString();
    return QStringLiteral("(absent)");
  }
  QString tile(const QString& name) { return shown(name, LibraryResultsModel::tileStatusRole); }
  // The disk text of a file's row in the grouped list.
  QString listed(const QString& name) {
    QAbstractItemModel* list = view_->results()->groupedList()->model();
    for (int i = 0; i < list->rowCount(); ++i) {
      const QModelIndex at = list->index(i, 0);
      if (at.data(LibraryGroupedProxy::kindRole).toInt() == LibraryGroupedProxy::rowEntry && at.data() == name)
        return at.data(LibraryResultsModel::listDiskRole).toString();
    }
    return QStringLiteral("(absent)");
  }
  QString diskCell(const QString& name) {
    QAbstractItemModel* table = view_->results()->table()->model();
    for (int i = 0; i < table->rowCount(); ++i)
      if (table->index(i, LibraryResultsModel::name).data().toString() == name)
        return table->index(i, LibraryResultsModel::disk).data().toString();
    return QStringLiteral("(absent)");
  }
  QString size(const QString& disk) {
    for (const FileRow& r : state().rows)
      if (r.volume.name == disk) return FrenchCounts::bytes(r.file.size);
    return {};
  }

  QPushButton* treeRow(const QString& title) {
    for (QPushButton* b : LibraryPanes::of(*view_).folderPane->rows())
      if (b->accessibleName() == title) return b;
    return nullptr;
  }
  QToolButton* button(const QString& text) {
    for (QToolButton* b : view_->findChildren<QToolButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  QString shared_;
};

// On the central computer a station's work disk joins the shoot's results and folder tree once its status file
// names it, and leaves them with the station; each result names the computer that holds its disk.
TEST_F(LibraryEventPlacesTest, OnTheCentralTheStationsDisksAreSearchedAndNamed) {
  startEvent(StationRole::central);
  file(QStringLiteral("W"), QStringLiteral("2-RUSHS/CAM A/A001.MOV"));
  file(QStringLiteral("T7"), QStringLiteral("2-RUSHS/CAM B/B001.MOV"));
  file(QStringLiteral("AUTRE"), QStringLiteral("2-RUSHS/CAM C/C001.MOV"));
  open(QSize(1400, 800));
  EXPECT_EQ(names(), QStringList{QStringLiteral("A001.MOV")}) << "no station yet";

  put(EventExchange::stationFile(QStringLiteral("Montage A")),
      station(QStringLiteral("Montage A"), QStringLiteral("T7")).encode());
  pass([&] { return model().share().stations().size() == 1; });
  EXPECT_EQ(names(), (QStringList{QStringLiteral("A001.MOV"), QStringLiteral("B001.MOV")}));
  EXPECT_EQ(tile(QStringLiteral("B001.MOV")), QStringLiteral("T7 · Montage A · ") + size(QStringLiteral("T7")));
  EXPECT_EQ(tile(QStringLiteral("A001.MOV")), QStringLiteral("W · ordinateur central · ") + size(QStringLiteral("W")));
  // The share reads the same station again at its next pass: nothing is searched again.
  const int searches = browser().searchesStarted();
  QSignalSpy read(&model().share(), &EventShare::stationsChanged);
  model().share().tick();
  ASSERT_TRUE(waitUntil([&] { return !read.isEmpty(); }));
  settle();
  EXPECT_EQ(browser().searchesStarted(), searches);

  // The project's tree holds the folders of every disk of the shoot, the station's among them.
  ASSERT_TRUE(treeRow(project));
  QTest::mouseClick(treeRow(project), Qt::LeftButton);
  waitSearched();
  ASSERT_TRUE(treeRow(QStringLiteral("2-RUSHS")));
  QTest::mouseClick(treeRow(QStringLiteral("2-RUSHS")), Qt::LeftButton);
  waitSearched();
  EXPECT_TRUE(treeRow(QStringLiteral("CAM A")));
  EXPECT_TRUE(treeRow(QStringLiteral("CAM B")));
  EXPECT_FALSE(treeRow(QStringLiteral("CAM C"))) << "a disk outside the shoot";
  QTest::mouseClick(treeRow(QStringLiteral("CAM B")), Qt::LeftButton);
  waitSearched();
  EXPECT_EQ(names(), QStringList{QStringLiteral("B001.MOV")});

  // Back to the whole shoot, in the table.
  QTest::mouseClick(treeRow(project), Qt::LeftButton);
  QTest::keyClicks(view_->findChild<QLineEdit*>(), QStringLiteral("MOV"));
  waitSearched();
  QTest::mouseClick(view_->findChild<QToolButton*>(QStringLiteral("listButton")), Qt::LeftButton);
  ASSERT_EQ(view_->results()->currentWidget(), view_->results()->table());
  EXPECT_EQ(diskCell(QStringLiteral("B001.MOV")), QStringLiteral("T7 · Montage A (débranché)"));
  EXPECT_EQ(diskCell(QStringLiteral("A001.MOV")), QStringLiteral("W · ordinateur central (débranché)"));

  // The station's disk shared over the network and mounted here, taken among the disks the central computer
  // copies to: in the shoot's results, named after the station that holds it.
  const QString network = QStringLiteral("net:poste-a/T7");
  mount(volumeFolder(QStringLiteral("T7"), false), std::nullopt, 4'000'000'000'000, QStringLiteral("poste-a"));
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return std::any_of(model().disksModel().volumes().cbegin(), model().disksModel().volumes().cend(),
                       [&](const VolumeIdentity& v) { return v.uuid == network; });
  }));
  model().changeSettings([&](AppSettings& s) { s.studioDisks.append(network); });
  seed({.disk = network,
        .project = project,
        .targets = {project + QStringLiteral("/2-RUSHS/CAM B/B002.MOV")},
        .prefix = QString(),
        .name = QStringLiteral("T7")});
  model().libraryModel().bumpIndexVersion();
  waitSearched();
  ASSERT_TRUE(names().contains(QStringLiteral("B002.MOV")));
  EXPECT_EQ(diskCell(QStringLiteral("B002.MOV")), QStringLiteral("T7 · Montage A"));

  // The station's file gone, its disk leaves the shoot's results; its share mounted here stays.
  ASSERT_TRUE(QFile::remove(exchange(EventExchange::stationFile(QStringLiteral("Montage A")))));
  pass([&] { return model().share().stations().isEmpty(); });
  EXPECT_EQ(names(), (QStringList{QStringLiteral("A001.MOV"), QStringLiteral("B002.MOV")}));
  EXPECT_EQ(diskCell(QStringLiteral("B002.MOV")), QStringLiteral("T7"));
}

// On an editing station the central computer's disks, known by name from its status, read "ordinateur central",
// the station's own work disk reads the station's name, and a file of the shoot's project that is not plugged in
// here is said to be coming from the central computer, except in the grouped list's rows.
TEST_F(LibraryEventPlacesTest, OnAStationTheCentralsDisksAreNamedAndItsFilesComing) {
  startEvent(StationRole::monteur);
  disk(QStringLiteral("W"), QStringLiteral("W"));
  file(QStringLiteral("W"), QStringLiteral("2-RUSHS/CAM A/A001.MOV"));
  file(QStringLiteral("RAID"), QStringLiteral("Veille/2-RUSHS/R001.MOV"));
  file(QStringLiteral("RAID"), QStringLiteral("2-RUSHS/X001.MOV"), QStringLiteral("P-Autre"));
  EventStatus central;
  central.central = QStringLiteral("Régie");
  central.project = project;
  central.updated = QDateTime::currentDateTimeUtc();
  central.disks = {{QStringLiteral("travail"), QStringLiteral("RAID"), 1'000'000}};
  open(QSize(1400, 800));
  QTest::mouseClick(button(QStringLiteral("Toute la bibliothèque")), Qt::LeftButton);
  waitSearched();
  ASSERT_EQ(names(), (QStringList{QStringLiteral("A001.MOV"), QStringLiteral("R001.MOV"), QStringLiteral("X001.MOV")}));
  EXPECT_EQ(tile(QStringLiteral("X001.MOV")), QStringLiteral("RAID · Général · ") + size(QStringLiteral("RAID")))
      << "no status of the central computer yet";

  put(QStringLiteral("evenement.json"), central.encode());
  pass([&] { return model().share().status().has_value(); });
  EXPECT_EQ(tile(QStringLiteral("A001.MOV")), QStringLiteral("W · Général · Montage B · ") + size(QStringLiteral("W")));
  EXPECT_EQ(tile(QStringLiteral("X001.MOV")),
            QStringLiteral("RAID · Général · ordinateur central · ") + size(QStringLiteral("RAID")));
  EXPECT_EQ(tile(QStringLiteral("R001.MOV")), QStringLiteral("Sur le central · arrive bientôt"));

  QTest::mouseClick(view_->findChild<QToolButton*>(QStringLiteral("listButton")), Qt::LeftButton);
  ASSERT_EQ(view_->results()->currentWidget(), view_->results()->groupedList());
  EXPECT_EQ(listed(QStringLiteral("R001.MOV")), QStringLiteral("RAID · ordinateur central (débranché)"));
  EXPECT_EQ(listed(QStringLiteral("A001.MOV")), QStringLiteral("W · Montage B"));
  EXPECT_EQ(diskCell(QStringLiteral("R001.MOV")), QStringLiteral("Sur le central · arrive bientôt"));
}

}  // namespace
