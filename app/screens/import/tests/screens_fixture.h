#pragma once

#include "app/import/card_intake_controller.h"
#include "app/import/import_screen_services.h"
#include "app/screens/import/import_parts.h"
#include "app/root/app_model.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/shell/theme.h"
#include "platform/app_paths.h"
#include "platform/fake_volume_source.h"
#include "tests/support/sanitizer_slowdown.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QThreadPool>
#include <QWidget>

#include <ctime>
#include <functional>
#include <memory>
#include <ostream>

using vantel::test::kSanitizerSlowdown;

// The CPU time this process has spent, in milliseconds: what the screen's own work costs, which a wall clock on a
// busy machine does not tell apart from the other programs' turns.
inline double processCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The same for the calling thread alone.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// What the import screens ask of the application, answered from fields the test sets; actions are counted.
class FakeServices : public ImportScreenServices {
 public:
  std::optional<IngestPlan> thePlan;
  QStringList theBlockers;
  std::function<QList<DestinationProblem>(const IngestPlan&)> theDiskProblems;
  QStringList theWarnings;
  std::optional<int> saved;
  bool photoFolders = false;
  QList<Keyword> keywords;
  std::optional<QDateTime> finish;
  bool resolve = false, captureOne = false, lightroom = false;
  QList<EventCardName> cards;
  std::optional<VolumeIdentity> offer;
  bool sheetOpen = false;
  bool shootReturnRunning = false;

  int imports = 0;
  int plans = 0;
  QList<bool> byDayCalls;
  QList<QUuid> ejected, resolveRetries, removed;
  QStringList revealed;

  std::optional<IngestPlan> plan(const DetectedCard&) override {
    ++plans;
    return thePlan;
  }
  QStringList blockers(const IngestPlan&) override { return theBlockers; }
  QStringList warnings() override { return theWarnings; }
  QList<DestinationProblem> diskProblems(const IngestPlan& plan) override {
    return theDiskProblems ? theDiskProblems(plan) : QList<DestinationProblem>();
  }
  std::optional<int> savedCopies(const DetectedCard&) override { return saved; }
  bool rawOnly(const DetectedCard& card) const override { return card.rawOnly.value_or(false); }
  bool projectHasPhotoFolders(const QString&) override { return photoFolders; }
  QList<Keyword> autoKeywords(const DetectedCard&) override { return keywords; }
  void setByDay(bool on) override { byDayCalls << on; }
  void startImport() override { ++imports; }
  void eject(const QUuid& job) override { ejected << job; }
  void retryResolve(const QUuid& job) override { resolveRetries << job; }
  void removeFromQueue(const QUuid& job) override { removed << job; }
  std::optional<QDateTime> queueFinish() const override { return finish; }
  bool resolveInstalled() const override { return resolve; }
  bool captureOneInstalled() const override { return captureOne; }
  bool lightroomInstalled() const override { return lightroom; }
  QList<EventCardName> eventCards() const override { return cards; }
  std::optional<VolumeIdentity> shootOffer() const override { return offer; }
  void dismissShootOffer() override {
    offer.reset();
    emit changed();
  }
  bool shootReturnOpen() const override { return sheetOpen; }
  void openShootReturn() override {
    sheetOpen = true;
    emit changed();
  }
  void closeShootReturn() override {
    if (shootReturnRunning) return;
    sheetOpen = false;
    offer.reset();
    emit changed();
  }
  void reveal(const QString& path) override { revealed << path; }
};

// A started model with disks mounted by hand under a mount root of the test's own, and the fake services.
class ScreensTest : public ModelTest {
 public:
  // A file of the card at /cards/A001 as its reading lists it; public for the tests of the card's facts alone.
  static CardFile file(const QString& path, MediaKind kind, qint64 size = 1'000'000,
                       const QDateTime& modified = QDateTime(QDate(2025, 6, 14), QTime(10, 0))) {
    CardFile f;
    f.path = QStringLiteral("/cards/A001/") + path;
    f.relativePath = path;
    f.size = size;
    f.modified = modified;
    f.kind = kind;
    return f;
  }

 protected:
  void SetUp() override {
    Theme::applyToApplication();
    ModelTest::SetUp();
    start();
  }

  // The parts the import screens take, from the test's model.
  ImportParts parts() {
    AppModel& m = model();
    return {m.settingsModel(), m.cardsModel(),   m.projectsModel(), m.libraryModel(),
            m.disksModel(),    m.importsModel(), m.intake()};
  }

  // Mounts a disk of that name and gives it the work or backup role.
  VolumeIdentity mountDisk(const QString& name, const QString& uuid, bool backupRole) {
    const QString root = volumeFolder(name, false);
    mount(root, uuid);
    model_->changeSettings([&](AppSettings& s) {
      (backupRole ? s.backupDisks : s.workDisks).append({uuid, QString()});
    });
    return VolumeIdentity{uuid, name, true, root};
  }
  // The disks a crew imports onto: « Travail » for work, « Sauvegarde » for the backup.
  void mountWorkAndBackup() {
    mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
    mountDisk(QStringLiteral("Sauvegarde"), QStringLiteral("B-1"), true);
  }
  void unmountDisk(const QString& name) {
    fake_.unmount(mountRoot_ + QLatin1Char('/') + name);
    settle();
  }

  static DetectedCard card(const QList<CardFile>& files, const std::optional<QString>& camera = QStringLiteral("R5C")) {
    DetectedCard c;
    c.id = QUuid::createUuid();
    c.volumePath = QStringLiteral("/cards/A001");
    c.volumeName = QStringLiteral("EOS_DIGITAL");
    c.inspection.isCameraCard = true;
    c.inspection.files = files;
    c.inspection.suggestedCamera = camera;
    return c;
  }

  // A plan that copies `files` into `folder` of the project, leaving `skipped` out.
  static IngestPlan plan(const QList<CardFile>& files, const QString& folder = QStringLiteral("2-RUSHS/2025-06-14_R5C"),
                         const QList<CardFile>& skipped = {}) {
    IngestPlan p{*ProjectName::existingFolder(QStringLiteral("P-Forel")), QStringLiteral("R5C"), {}, skipped, 0, {}};
    for (const CardFile& f : files) {
      p.copies.append({f, folder + QLatin1Char('/') + f.relativePath.section(QLatin1Char('/'), -1)});
      p.totalBytes += f.size;
    }
    return p;
  }

  // The screens redraw once per event-loop turn and read large cards on the pool: what they show is read after the
  // redraws asked for so far and the answers they wait for.
  static void drawn() {
    for (int i = 0; i < 3; ++i) {
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
    }
  }

  template <typename T = QWidget>
  static T* find(const QWidget* root, const QString& name) {
    drawn();
    T* w = root->findChild<T*>(name);
    EXPECT_TRUE(w) << "no " << name.toStdString();
    return w;
  }
  static QString text(const QWidget* root, const QString& name) {
    const QLabel* l = find<QLabel>(root, name);
    return l ? l->text() : QString();
  }
  // Shown on screen, its parents included (the window need not be mapped).
  static bool shown(const QWidget* w) {
    drawn();
    return w && w->isVisibleTo(w->window());
  }
  static QAbstractButton* button(const QWidget* root, const QString& text) {
    drawn();
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  // Saves what the widget shows in <build>/shots, for a look by eye.
  static void shoot(QWidget* w, const QString& name, int width = 760) {
    // Alone on screen the widget would be held to its layout's minimum height, measured at its narrowest.
    w->setMinimumHeight(1);
    w->resize(width, w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height());
    const QString shots = vantel::test::screenshotsFolder(QStringLiteral("shots"));
    QDir().mkpath(shots);
    w->grab().save(shots + u'/' + name + QStringLiteral(".png"));
  }

  FakeServices services_;
};
