// The card panel's "Proxys" option clicked before an import: the import's clips get real ProRes proxies in the
// project's 8-PROXY folder, and the job panel's proxy line follows them to their summary.
#include "app/root/app_import_services.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/job_panel.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/import/tests/shown_import.h"
#include "core/ingest/tests/card_fixtures.h"
#include "core/integrations/tests/proxy_clips.h"

#include <QDirIterator>
#include <QPushButton>

namespace {

class ProxiesOptionTest : public ScreensTest {};

// Looks a chip up by its visible label among the buttons at any depth below the "options" widget,
// which the panel must already hold. A label that matches nothing gives nullptr, so callers check
// the result before clicking.
QAbstractButton* chip(const CardPanel& panel, const QString& title) {
  for (QAbstractButton* b : panel.findChild<QWidget*>(QStringLiteral("options"))->findChildren<QAbstractButton*>())
    if (b->text() == title) return b;
  return nullptr;
}

TEST_F(ProxiesOptionTest, TheProxysOptionMakesProxiesOfTheImportedClips) {
  mountWorkAndBackup();
  ShownImport screen(model(), parts());
  ImportView& view = screen.view;
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  // The option has to start off: the click below toggles it, so a setting already on would be
  // switched off by the same click.
  ASSERT_FALSE(model().settings().launchProxyGenerator);

  vantel::test::CardOptions options;
  // Three clips and one photo: the summary is expected to say 3 and three MP4 files are expected
  // in the project, so the photo must not be counted as a clip.
  options.clips = 3;
  options.photos = 1;
  options.rawPair = false;
  const vantel::test::FixtureCard fixture =
      vantel::test::makeCard(vantel::test::CardFamily::canonDcim, mountRoot_, options);
  VolumeInfo cardVolume;
  cardVolume.mountPoint = fixture.root;
  cardVolume.uuid = QStringLiteral("CARD-1");
  cardVolume.label = QStringLiteral("EOS_DIGITAL");
  fake_.mount(cardVolume, {1'000'000'000, 32'000'000'000});
  // The card can be in the model while it is still being probed, so the wait asks for both its
  // presence and the end of probing.
  ASSERT_TRUE(
      vantel::test::waitUntil([&] { return model().cardsModel().card() && !model().cardsModel().card()->probing; }));
  CardPanel* panel = view.cardPanel();
  drawn();

  QAbstractButton* proxies = chip(*panel, QStringLiteral("Proxys"));
  ASSERT_NE(proxies, nullptr);
  ASSERT_TRUE(shown(proxies));
  EXPECT_FALSE(proxies->isChecked());
  QTest::mouseClick(proxies, Qt::LeftButton);
  drawn();
  EXPECT_TRUE(proxies->isChecked());
  EXPECT_TRUE(model().settings().launchProxyGenerator);

  auto* importButton = find<QPushButton>(panel, "importButton");
  ASSERT_TRUE(importButton->isEnabled()) << text(panel, "statusLine").toStdString();
  QTest::mouseClick(importButton, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !model().importsModel().jobs().isEmpty(); }));
  ASSERT_EQ(model().importsModel().jobs().size(), 1);
  const QUuid id = model().importsModel().jobs()[0].id;
  // Finds the job again by its id at each call, so nothing points into a job list that may change
  // while the import runs. A missing job or a job without a message reads as an empty string.
  const auto proxyLine = [&]() -> QString {
    for (const ImportJob& j : model().importsModel().jobs())
      if (j.id == id) return j.proxyMessage.value_or(QString());
    return {};
  };
  // Waits on the start of the summary alone, and the check after it compares the count. The limit
  // is 120000 ms, as copying and encoding both happen in this wait, and on a timeout the last
  // proxy line is printed.
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        settle();
        return proxyLine().startsWith(QStringLiteral("Proxys prêts"));
      },
      120000))
      << proxyLine().toStdString();
  EXPECT_EQ(proxyLine(), QStringLiteral("Proxys prêts dans 8-PROXY : 3"));
  ASSERT_FALSE(view.jobPanels().isEmpty());
  drawn();
  EXPECT_EQ(text(view.jobPanels()[0], "proxyMessage"), QStringLiteral("Proxys prêts dans 8-PROXY : 3"));

  // One ProRes proxy per clip, in the mirror of the clips' folders, on the work disk only.
  const QString project = mountRoot_ + QStringLiteral("/Travail/P-Forel");
  // Paths are kept relative to the project, the + 1 dropping the slash after its name, so that
  // each begins with "2-RUSHS".
  QStringList clips;
  QDirIterator it(project + QStringLiteral("/2-RUSHS"), {QStringLiteral("*.MP4")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) clips << it.next().mid(project.size() + 1);
  ASSERT_EQ(clips.size(), 3);
  for (const QString& clip : clips) {
    QString proxy = clip;
    // "2-RUSHS" is seven characters long, so replacing the first seven swaps the top folder and
    // keeps the subfolders: 2-RUSHS/X/C1.MP4 is looked for at 8-PROXY/X/C1.mov.
    proxy.replace(0, 7, QStringLiteral("8-PROXY"));
    proxy.replace(QStringLiteral(".MP4"), QStringLiteral(".mov"));
    const vantel::test::Probed p = vantel::test::probe(project + QLatin1Char('/') + proxy);
    EXPECT_EQ(p.videoCodec, QStringLiteral("prores")) << proxy.toStdString();
    EXPECT_EQ(p.profile, QStringLiteral("Proxy")) << proxy.toStdString();
    // Nothing under the temporary name may remain beside the finished proxy.
    EXPECT_FALSE(QFileInfo::exists(project + QLatin1Char('/') + proxy + QStringLiteral(".part")));
  }
  EXPECT_FALSE(QFileInfo::exists(mountRoot_ + QStringLiteral("/Sauvegarde/P-Forel/8-PROXY")));
}

}  // namespace
