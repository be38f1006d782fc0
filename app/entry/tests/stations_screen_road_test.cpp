// The central computer's stations screen in the whole window: opened by the "Aller" menu while the shoot runs, it
// follows the editing stations' files as they come and go, without being left and opened again.
#include "app/entry/shell_windows.h"
#include "app/entry/vantel_app.h"
#include "app/event/event_share.h"
#include "app/root/app_model.h"
#include "app/screens/event/stations_view.h"
#include "app/screens/shell/main_menu.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/root_view.h"
#include "core/events/event_library.h"
#include "core/events/event_status.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QTest>

namespace {

using namespace vantel::test;

// Looks through all descendants of `in` with that object name and keeps those not hidden relative
// to `in`, so the result does not depend on whether the window itself is on screen. A label gives
// its text, another widget its "station" property; no match gives an empty list.
QStringList shown(QWidget* in, const QString& name) {
  QStringList out;
  for (QWidget* w : in->findChildren<QWidget*>(name))
    if (w->isVisibleTo(in)) {
      if (auto* label = qobject_cast<QLabel*>(w))
        out << label->text();
      else
        out << w->property("station").toString();
    }
  return out;
}

}  // namespace

TEST(StationsScreenRoad, TheStationsScreenFollowsTheStationFilesWhileItIsOpen) {
  const QString shared = makeTempDir(QStringLiteral("partage"));
  // Settings and support folder are emptied before the application is built, so nothing left by an
  // earlier run reaches it.
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QJsonObject settings{{"eventRole", 0},
                             {"roleSoloMigrated", true},
                             {"editorName", "Régie"},
                             {"sharedIndexFolder", shared}};
  QSettings().setValue(QStringLiteral("settings"), QJsonDocument(settings).toJson(QJsonDocument::Compact));
  VantelApp app;
  MainWindow& window = app.window();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The library may open after the window shows; startEvent below dereferences this pointer, so
  // the test stops here if it stays null.
  ASSERT_TRUE(waitUntil([&] { return app.model().db() != nullptr; }, 20000));
  EventRecord open;
  open.project = QStringLiteral("P-Forel");
  open.workUUID = QStringLiteral("TRAVAIL-UUID");
  open.startedAt = QDateTime::currentDateTimeUtc();
  app.model().libraryModel().setEvent(EventLibrary::startEvent(*app.model().db(), open));
  QApplication::processEvents();
  QTest::keyClick(&window, Qt::Key_6, Qt::ControlModifier);
  StationsView* view = nullptr;
  // The assignment inside the condition is deliberate: the cast gives null while another screen is
  // current, and the wait ends with `view` set.
  ASSERT_TRUE(waitUntil([&] { return (view = qobject_cast<StationsView*>(window.rootView()->currentView())); }, 5000));
  // The shoot's passes run every 5 seconds: a station is seen within two of them.
  constexpr int twoPasses = 12000;
  // The empty state is seen before any file is written, so a tile appearing later comes from that
  // file. Two passes take 10 s; 12000 ms leaves 2 s of slack.
  ASSERT_TRUE(
      waitUntil([&] { return !shown(view->stationsPanel(), QStringLiteral("noStation")).isEmpty(); }, twoPasses));

  StationStatus station;
  station.name = QStringLiteral("Montage A");
  station.project = open.project;
  station.updated = QDateTime::currentDateTimeUtc();
  const QString file = EventExchange::folder(shared) + QLatin1Char('/') + EventExchange::stationFile(station.name);
  ASSERT_TRUE(writeFile(file, station.encode()));
  EXPECT_TRUE(waitUntil(
      [&] { return shown(view->stationsPanel(), QStringLiteral("stationTile")) == QStringList{station.name}; },
      twoPasses))
      << shown(view->stationsPanel(), QStringLiteral("noStation")).join(u'|').toStdString();
  // Same pointer as before the file appeared: the tile was added to the open screen.
  EXPECT_EQ(window.rootView()->currentView(), view) << "the screen was not made again";
  EXPECT_EQ(shown(view->stationsPanel(), QStringLiteral("seen")), QStringList{QStringLiteral("connecté")});

  // A second station, then the first one's file taken away: the screen follows both.
  StationStatus second = station;
  second.name = QStringLiteral("Montage B");
  ASSERT_TRUE(writeFile(EventExchange::folder(shared) + QLatin1Char('/') + EventExchange::stationFile(second.name),
                        second.encode()));
  ASSERT_TRUE(QFile::remove(file));
  // Only the exact list [Montage B] ends the wait: [Montage A, Montage B] would mean the removal
  // is not yet seen, [Montage A] that neither change is.
  EXPECT_TRUE(
      waitUntil([&] { return shown(view->stationsPanel(), QStringLiteral("stationTile")) == QStringList{second.name}; },
                twoPasses));
  // The event is ended and pending events handled while the application and its window still
  // exist.
  app.model().libraryModel().setEvent(std::nullopt);
  QApplication::processEvents();
}
