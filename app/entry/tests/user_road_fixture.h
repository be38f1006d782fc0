#pragma once
// What the user's road tests share: screenshots, mount checks, a gate that holds copies part way, the test's own mount
// root, and finding a job and its panel.
#include "app/screens/import/import_view.h"
#include "app/screens/import/job_panel.h"
#include "app/entry/vantel_app.h"
#include "app/entry/tests/window_clicks.h"
#include "app/entry/tests/work_disk_image.h"
#include "app/root/app_model.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/settings/disks_page.h"
#include "app/screens/settings/role_block.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/main_window.h"
#include "core/copy/verified_copier.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDirIterator>
#include <QDropEvent>
#include <QMimeData>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace vantel::road {

using namespace vantel::test;

inline QString shotsDir() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  return dir;
}

// The window as it shows, with the help bubbles that float over it.
inline void shoot(QWidget* window, const QString& name) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QImage image = window->grab().toImage();
  QPainter p(&image);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != window && w->isVisible() && (w->windowFlags() & Qt::ToolTip) == Qt::ToolTip)
      p.drawPixmap(w->pos() - window->mapToGlobal(QPoint(0, 0)), w->grab());
  p.end();
  EXPECT_TRUE(image.save(shotsDir() + QStringLiteral("/wire-") + name + QStringLiteral(".png")));
}

inline bool isMounted(const QString& mountPoint) {
  const QList<QByteArray> lines = readFile(QStringLiteral("/proc/self/mountinfo")).split('\n');
  for (const QByteArray& line : lines)
    if (line.split(' ').value(4) == QFile::encodeName(mountPoint)) return true;
  return false;
}

// Every file under the folder, by file name.
inline QMultiHash<QString, QString> filesUnder(const QString& folder) {
  QMultiHash<QString, QString> found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    found.insert(QFileInfo(path).fileName(), path);
  }
  return found;
}

inline QStringList namesIn(const QString& folder, const QString& pattern) {
  return QDir(folder).entryList({pattern}, QDir::Files);
}

// Holds every card copy before its fourth file until opened (so its progress shows); opened at the latest when it
// goes away, so no copy is left waiting when the application stops.
struct CopyGate {
  static constexpr int holdAt = 3;
  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> held = std::make_shared<std::atomic<int>>(0);
  ~CopyGate() { *open = true; }
  VerifiedCopier::Hooks hooks() const {
    VerifiedCopier::Hooks h;
    h.beforeFile = [open = open, held = held](int index) {
      if (index < holdAt || *open) return;
      ++*held;
      while (!*open) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    return h;
  }
};

inline const ImportJob* jobFor(const AppModel& model, const QString& title) {
  for (const ImportJob& j : model.importsModel().jobs())
    if (j.title.contains(title)) return &j;
  return nullptr;
}

inline JobPanel* panelFor(ImportView* view, const QUuid& id) {
  for (JobPanel* panel : view->jobPanels())
    if (panel->jobID() == id) return panel;
  return nullptr;
}

// The child of that name the user can see (a view made again leaves its old self hidden until it goes).
template <typename T = QWidget>
T* shownChild(const QWidget* root, const QString& name) {
  for (T* w : root->findChildren<T*>(name))
    if (w->isVisibleTo(root->window())) return w;
  return nullptr;
}

// A drag of plain text that ends on `target` at `at`: QTest has no drag, so the drop events the target would get.
inline bool dropText(QWidget* target, const QString& text, const QPoint& at) {
  QMimeData mime;
  mime.setText(text);
  QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

inline QString newUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The options an earlier run left; the disks get their roles in this run, through the settings window.
inline void saveOptions(const QJsonObject& options) {
  QSettings().setValue(QStringLiteral("settings"), QJsonDocument(options).toJson(QJsonDocument::Compact));
}

// The user opens the settings from the sidebar and, on the disks page, gives each disk named the role of that block
// (0 work, 1 backup; projects at their roots), then closes the settings.
inline void giveDiskRoles(VantelApp& app, const QList<std::pair<int, QString>>& roles) {
  AppModel& model = app.model();
  auto named = [&](const QString& name) {
    return std::any_of(model.volumes().begin(), model.volumes().end(),
                       [&](const VolumeIdentity& v) { return v.name == name; });
  };
  ASSERT_TRUE(
      waitUntil([&] { return std::all_of(roles.begin(), roles.end(), [&](const auto& r) { return named(r.second); }); },
                60000))
      << "the disks were not seen";
  QToolButton* open = nullptr;
  for (QToolButton* b : app.window().findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("Réglages")) open = b;
  ASSERT_TRUE(open && open->isVisible()) << "no settings button in the sidebar";
  QTest::mouseClick(open, Qt::LeftButton);
  SettingsWindow* settings = app.settingsWindow();
  ASSERT_TRUE(settings && waitUntil([&] { return settings->isVisible(); }, 10000));
  QListWidget* pages = settings->sidebar();
  const int row = int(settings->listed().indexOf(SettingsSection::disques));
  ASSERT_GE(row, 0);
  QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, pages->visualItemRect(pages->item(row)).center());
  auto* page = qobject_cast<DisksPage*>(settings->page());
  ASSERT_NE(page, nullptr);
  for (const auto& [index, name] : roles) {
    RoleBlock* block = page->roleBlock(index);
    const qsizetype before = block->tiles().size();
    QTest::mouseClick(block->addTile(), Qt::LeftButton);
    QMenu* menu = block->openMenu();
    ASSERT_TRUE(menu && waitUntil([&] { return menu->isVisible(); }, 10000));
    QAction* disk = nullptr;
    for (QAction* a : menu->actions())
      if (a->text() == name) disk = a;
    ASSERT_NE(disk, nullptr) << name.toStdString() << " is not offered";
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(disk).center());
    ASSERT_TRUE(waitUntil([&] { return block->tiles().size() == before + 1; }, 10000));
  }
  settings->close();
}

inline void giveRoles(VantelApp& app, const QString& work, const QString& backup) {
  giveDiskRoles(app, {{0, work}, {1, backup}});
}
inline void giveWorkRole(VantelApp& app, const QString& work) { giveDiskRoles(app, {{0, work}}); }

// Imports the card of that volume name through the import screen's button, to its end: each step within stepMs, the
// copy within finishMs.
inline void importCard(VantelApp& app, const QString& volume, int stepMs, int finishMs) {
  MainWindow& window = app.window();
  AppModel& model = app.model();
  ASSERT_TRUE(goTo(window, {QStringLiteral("Importer une carte"), QStringLiteral("Importer")}))
      << "no way to the import screen: " << shownTexts(&window);
  ASSERT_TRUE(
      waitUntil([&] { return model.cardsModel().card() && model.cardsModel().card()->volumeName == volume; }, stepMs))
      << volume.toStdString() << " is not shown";
  ASSERT_TRUE(waitUntil([&] { return !model.cardsModel().card()->probing; }, stepMs));
  QPushButton* start = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        start = shownChild<QPushButton>(&window, QStringLiteral("importButton"));
        return start && start->isEnabled();
      },
      stepMs))
      << "the import button stays off for " << volume.toStdString() << ": " << shownTexts(&window);
  QSet<QUuid> before;
  for (const ImportJob& j : model.importsModel().jobs()) before.insert(j.id);
  QTest::mouseClick(start, Qt::LeftButton);
  auto job = [&]() -> const ImportJob* {
    for (const ImportJob& j : model.importsModel().jobs())
      if (!before.contains(j.id)) return &j;
    return nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return job() && job()->finished(); }, finishMs))
      << "the import of " << volume.toStdString() << " did not finish";
  ASSERT_EQ(job()->step, ImportJob::Step::done) << job()->message.value_or(QString()).toStdString();
}

}  // namespace vantel::road
