// A volume mounted whose first reads never come back, a failing card or reader: the user hears of it in time.
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "tests/support/faulty_card.h"
#include "tests/support/held_volumes.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QThreadPool>

#include <chrono>
#include <memory>

#include <unistd.h>

using namespace vantel::test;

namespace {

struct Models {
  explicit Models(VolumeSource& source) : disks(settings, cards, imports, library, projects, source, kLook) {}
  static constexpr std::chrono::milliseconds kLook{1000};
  SettingsModel settings;
  CardsModel cards;
  LibraryModel library;
  ImportsModel imports{settings};
  ProjectsModel projects{settings, cards, library};
  DisksModel disks;
};

}  // namespace

// Whether the device does not answer its identification or the card does not answer the look at its folders, the
// mount ends on a sentence naming the volume, instead of nothing for as long as the card stays silent.
TEST(MountNotAnswering, ACardThatStopsAnsweringAtItsMountIsSaidSo) {
  const struct {
    const char* name;
    bool deviceHeld;  // else the card's camera folder is
  } cases[] = {{"CARTE_MUETTE", true}, {"CARTE_FIGEE", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.deviceHeld && ::geteuid() != 0) GTEST_SKIP() << "mounting a card needs root";
    HeldVolumes source;
    const QString root = makeTempDir() + QLatin1Char('/') + QLatin1String(c.name);
    std::unique_ptr<FaultyCard> card;
    if (c.deviceHeld) {
      writeFile(root + QStringLiteral("/DCIM/100CANON/C0001.MP4"), "clip");
      source.hold();
    } else {
      card = std::make_unique<FaultyCard>(root);
      card->addFile("DCIM/100CANON/C0001.MP4", "clip");
      card->holdProperties("DCIM");
      ASSERT_TRUE(card->mount());
    }
    source.plug(root, QStringLiteral("/dev/sdz1"), QStringLiteral("ABCD-1234"));
    {
      Models m(source);
      QSignalSpy told(&m.disks, &DisksModel::volumeNotAnswering);
      QSignalSpy inspected(&m.disks, &DisksModel::cardToInspect);
      m.disks.volumeMounted(root);
      const bool answered = waitUntil([&] { return !told.isEmpty(); }, 15000);
      source.release();
      if (card) card->release();
      QThreadPool::globalInstance()->waitForDone();
      ASSERT_TRUE(answered) << "the mount waited on the card with no word for the user";
      EXPECT_EQ(told.first().first().toString(),
                QStringLiteral("La carte ou le disque « ") + QLatin1String(c.name) +
                    QStringLiteral(" » ne répond pas : il ou son lecteur a cessé de répondre. Rebranche-le, ou essaie "
                                   "un autre lecteur, puis réessaie ; ne le formate pas."));
      EXPECT_TRUE(inspected.isEmpty());
    }
  }
}

// A card that answers at once is handed on as before, with no word of silence.
TEST(MountNotAnswering, ACardThatAnswersIsInspected) {
  HeldVolumes source;
  const QString root = makeTempDir() + QStringLiteral("/CARTE_VIVE");
  writeFile(root + QStringLiteral("/DCIM/100CANON/C0001.MP4"), "clip");
  source.plug(root, QStringLiteral("/dev/sdz1"), QStringLiteral("ABCD-1234"), QStringLiteral("CARTE_VIVE"));
  Models m(source);
  QSignalSpy told(&m.disks, &DisksModel::volumeNotAnswering);
  QSignalSpy inspected(&m.disks, &DisksModel::cardToInspect);
  m.disks.volumeMounted(root);
  ASSERT_TRUE(waitUntil([&] { return !inspected.isEmpty(); }, 15000));
  EXPECT_EQ(inspected.first().first().toString(), root);
  EXPECT_TRUE(told.isEmpty());
  QThreadPool::globalInstance()->waitForDone();
}

// The list of mounted volumes read again, at start-up or on a refresh, while a device does not answer: the read is
// given up within the limit instead of holding a worker for as long as the card stays silent, the volumes shown stay,
// and once the device answers again the next refresh reads the list.
TEST(MountNotAnswering, AVolumeListReadThatDoesNotAnswerKeepsTheListShown) {
  const struct {
    const char* name;
    bool atStart;  // else a refresh
  } cases[] = {{"au démarrage", true}, {"rafraîchissement", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldVolumes source;
    const QString base = makeTempDir();
    for (const char* name : {"DISQUE_A", "DISQUE_B"}) ASSERT_TRUE(QDir().mkpath(base + QLatin1Char('/') + name));
    source.plug(base + QStringLiteral("/DISQUE_A"), QStringLiteral("/dev/sdy1"), QStringLiteral("AAAA-0001"),
                QStringLiteral("DISQUE_A"));
    source.plug(base + QStringLiteral("/DISQUE_B"), QStringLiteral("/dev/sdx1"), QStringLiteral("BBBB-0002"),
                QStringLiteral("DISQUE_B"));
    Models m(source);
    QSignalSpy read(&m.disks, &DisksModel::volumesRead);
    m.disks.refreshVolumes();
    ASSERT_TRUE(waitUntil([&] { return !read.isEmpty(); }, 15000));
    const QList<VolumeIdentity> shown = m.disks.volumes();
    ASSERT_EQ(shown.size(), 2);

    source.hold();
    bool started = false;
    if (c.atStart)
      m.disks.start([&](const QList<VolumeIdentity>&) { started = true; });
    else
      m.disks.refreshVolumes();
    const bool givenUp = QThreadPool::globalInstance()->waitForDone(3 * Models::kLook.count());
    if (c.atStart) waitUntil([&] { return started; }, 2000);
    const QList<VolumeIdentity> kept = m.disks.volumes();
    source.release();
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(givenUp) << "the read of the volumes held its worker while the device was silent";
    if (c.atStart) {
      EXPECT_TRUE(started) << "the start-up waited on the silent device";
    }
    EXPECT_EQ(kept.size(), shown.size());

    read.clear();
    m.disks.refreshVolumes();
    ASSERT_TRUE(waitUntil([&] { return !read.isEmpty(); }, 15000)) << "the next refresh did not read the list";
    EXPECT_EQ(m.disks.volumes().size(), 2);
  }
}
