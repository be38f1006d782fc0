#include "tests/support/test_support.h"
// A card imported from the screens as a user does it, with the real model behind them.
#include "app/screens/import/card_panel.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/job_panel.h"
#include "app/screens/import/symbol_label.h"
#include "app/root/app_import_services.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/import/tests/shown_import.h"
#include "core/ingest/tests/card_fixtures.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 60000) { return vantel::test::waitUntil(done, ms); }

class ScreensRoadTest : public ScreensTest {};

TEST_F(ScreensRoadTest, ACardPluggedInIsImportedFromTheImportButtonToItsVerdict) {
  mountWorkAndBackup();
  ShownImport screen(model(), parts());
  ImportView& view = screen.view;
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));

  vantel::test::CardOptions options;
  options.clips = 2;
  options.photos = 1;
  options.volumeName = QStringLiteral("EOS_DIGITAL");
  const vantel::test::FixtureCard fixture =
      vantel::test::makeCard(vantel::test::CardFamily::canonDcim, mountRoot_, options);
  VolumeInfo cardVolume;
  cardVolume.mountPoint = fixture.root;
  cardVolume.uuid = QStringLiteral("CARD-1");
  cardVolume.label = QStringLiteral("EOS_DIGITAL");
  fake_.mount(cardVolume, {1'000'000'000, 32'000'000'000});

  // The card shows in the card panel once it is read.
  ASSERT_TRUE(waitFor([&] { return model().cardsModel().card() && !model().cardsModel().card()->probing; }));
  CardPanel* panel = view.cardPanel();
  EXPECT_EQ(text(panel, "title"), QStringLiteral("R5C"));
  EXPECT_TRUE(text(panel, "subtitle").startsWith(QStringLiteral("2 vidéos · 2 prises · ")));
  EXPECT_TRUE(text(panel, "subtitle").endsWith(QStringLiteral(" · 01.05.2024")));
  // Both disks of this test are folders of one physical disk: no double backup, the header says so too.
  EXPECT_EQ(text(&view, "diskStateText"), QStringLiteral("Travail et Sauvegarde sont sur le même disque"));
  auto* importButton = find<QPushButton>(panel, "importButton");
  ASSERT_TRUE(importButton->isEnabled()) << text(panel, "statusLine").toStdString();
  // Both disks of this test are folders of one physical disk: the card panel says so before the import.
  const auto* diskWarning = find<SymbolLabel>(panel, "diskWarning");
  ASSERT_TRUE(shown(diskWarning));
  EXPECT_EQ(diskWarning->text(), QStringLiteral("Travail et Sauvegarde sont sur le même disque : s'il lâche, les deux "
                                                "copies sont perdues. L'import se fait quand même ; prévois un autre "
                                                "disque de sauvegarde."));
  const QString shots = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(shots);
  view.widget()->grab().save(shots + QStringLiteral("/road-card-shown.png"));

  ASSERT_TRUE(model().cardsModel().twoDisks());
  importButton->click();
  ASSERT_TRUE(waitFor([&] { return !model().importsModel().jobs().isEmpty(); }));
  ASSERT_EQ(model().importsModel().jobs().size(), 1);
  const QUuid id = model().importsModel().jobs()[0].id;
  // The import screen goes back to its invitation and follows the job.
  EXPECT_TRUE(shown(find(panel, "emptyState")));
  ASSERT_TRUE(waitFor([&] { return !view.jobPanels().isEmpty(); }));
  ASSERT_TRUE(waitFor([&] {
    for (const ImportJob& j : model().importsModel().jobs())
      if (j.id == id) return j.finished();
    return false;
  }));
  settle();
  const ImportJob& job = model().importsModel().jobs()[0];
  ASSERT_EQ(job.step, ImportJob::Step::done) << job.message.value_or(QString()).toStdString();
  EXPECT_EQ(job.mode, 2) << job.message.value_or(QString()).toStdString();
  JobPanel* jobPanel = view.jobPanels()[0];
  // The verdict counts the two folders of one physical disk as one copy, says so, and keeps the card: the user
  // asked for two copies.
  EXPECT_EQ(text(jobPanel, "status"), QStringLiteral("Terminé"));
  EXPECT_FALSE(shown(find(jobPanel, "formatHint")));
  EXPECT_EQ(text(jobPanel, "message"),
            QStringLiteral("Copié et vérifié sur Travail et Sauvegarde, mais les deux sont sur le même disque : une "
                           "seule copie. Ne formate pas la carte : copie-la aussi sur un autre disque."));
  EXPECT_EQ(text(jobPanel, "step2"), QStringLiteral("✓ Écriture Travail + Sauvegarde"));
  EXPECT_FALSE(job.formatable || job.singleCopy);
  EXPECT_FALSE(job.ejected);
  EXPECT_TRUE(find<QPushButton>(jobPanel, "eject")->isEnabled());
  view.widget()->grab().save(shots + QStringLiteral("/road-verdict.png"));

  // Every file of the card is on both disks.
  for (const vantel::test::FixtureFile& f : fixture.files) {
    if (f.kind == MediaKind::sidecar) continue;
    const QString name = QFileInfo(f.relativePath).fileName();
    for (const QString& disk : {QStringLiteral("Travail"), QStringLiteral("Sauvegarde")}) {
      bool found = false;
      QDirIterator it(mountRoot_ + QLatin1Char('/') + disk + QStringLiteral("/P-Forel"), QDir::Files,
                      QDirIterator::Subdirectories);
      while (it.hasNext() && !found) found = QFileInfo(it.next()).fileName() == name;
      EXPECT_TRUE(found) << name.toStdString() << " on " << disk.toStdString();
    }
  }
}

// Cards imported one after the other by Space on « Importer », as a user of the keyboard alone does: from the key to
// the verdict, the keyboard is never handed to the job of a card imported before, whose full bar a screen reader
// would read as this card's.
TEST_F(ScreensRoadTest, TheKeyboardStaysWithTheCardItImportsNotWithAnEarlierCardsJob) {
  mountWorkAndBackup();
  ShownImport screen(model(), parts());
  ImportView& view = screen.view;
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));

  // Each control the keyboard went to, with the job panel it was in then (a control may be gone by the verdict).
  QList<std::pair<QString, QPointer<JobPanel>>> focused;
  QObject listening;  // gone before the list, as the view's end moves the keyboard again
  QObject::connect(qApp, &QApplication::focusChanged, &listening, [&](QWidget*, QWidget* now) {
    JobPanel* in = nullptr;
    for (QWidget* w = now; w && !in; w = w->parentWidget()) in = qobject_cast<JobPanel*>(w);
    if (now) focused.append({now->objectName() + QStringLiteral(" of « ") + now->accessibleDescription() + u'»', in});
  });
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    vantel::test::CardOptions options;
    options.clips = 1;
    options.photos = 0;
    options.volumeName = QStringLiteral("CARD_%1").arg(n);
    options.firstShot = QDateTime(QDate(2024, 5, n), QTime(10, 0), QTimeZone::utc());
    const QString root = mountRoot_ + QStringLiteral("/card-%1").arg(n);
    QDir().mkpath(root);
    const vantel::test::FixtureCard fixture =
        vantel::test::makeCard(vantel::test::CardFamily::canonDcim, root, options);
    VolumeInfo cardVolume;
    cardVolume.mountPoint = fixture.root;
    cardVolume.uuid = QStringLiteral("CARD-%1").arg(n);
    cardVolume.label = options.volumeName;
    fake_.mount(cardVolume, {1'000'000'000, 32'000'000'000});
    ASSERT_TRUE(waitFor([&] {
      return model().cardsModel().card() && !model().cardsModel().card()->probing &&
             model().cardsModel().card()->volumeName == options.volumeName;
    }));
    auto* importButton = find<QPushButton>(view.cardPanel(), "importButton");
    ASSERT_TRUE(waitFor([&] { return importButton->isVisible() && importButton->isEnabled(); }));
    importButton->setFocus(Qt::TabFocusReason);
    const int before = int(model().importsModel().jobs().size());
    focused.clear();
    QTest::keyClick(importButton, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return model().importsModel().jobs().size() > before; }));
    const QUuid id = model().importsModel().jobs()[0].id;
    ASSERT_TRUE(waitFor([&] {
      for (const ImportJob& j : model().importsModel().jobs())
        if (j.id == id) return j.finished();
      return false;
    }));
    settle();
    for (const auto& [what, in] : focused)
      EXPECT_FALSE(in && in->jobID() != id) << "the keyboard went to " << what.toStdString();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->accessibleDescription(), model().importsModel().jobs()[0].title);
    fake_.unmount(fixture.root);
    ASSERT_TRUE(waitFor([&] { return !model().cardsModel().card(); }));
  }
}

}  // namespace
