// A volume mounted whose first reads never come back, a failing card or reader: the user hears of it in time.
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "platform/file_io.h"
#include "tests/support/faulty_card.h"
#include "tests/support/held_volumes.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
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

// While a device stays silent, the looks at the volume list or at the same card given up one after another hold one
// thread between them, not one more each (a station refreshing its disks for an hour would pile them up), and each
// is answered at once as the one under way was. Once the device answers, the next look reads again.
TEST(MountNotAnswering, ASilentDeviceHoldsOneReadOfEachThingWhateverTheLooksAtIt) {
  enum Look { Refresh, Start, Clean, Mount };
  const struct {
    const char* name;
    QList<Look> looks;
  } cases[] = {
      {"rafraîchissements", {Refresh, Refresh, Refresh}},
      {"démarrage, rafraîchissement et nettoyage", {Start, Refresh, Clean}},
      {"montages de la même carte", {Mount, Mount, Mount}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldVolumes source;
    const QString root = makeTempDir() + QStringLiteral("/CARTE_MUETTE");
    writeFile(root + QStringLiteral("/DCIM/100CANON/C0001.MP4"), "clip");
    source.plug(root, QStringLiteral("/dev/sdz1"), QStringLiteral("ABCD-1234"), QStringLiteral("CARTE_MUETTE"));
    Models m(source);
    m.settings.changeSettings([](AppSettings& s) { s.workDisks = {DiskRole{QStringLiteral("EEEE-0001"), {}}}; });
    QSignalSpy told(&m.disks, &DisksModel::volumeNotAnswering);
    QSignalSpy read(&m.disks, &DisksModel::volumesRead);
    int started = 0;
    auto look = [&](Look l) {
      switch (l) {
        case Refresh: return m.disks.refreshVolumes();
        case Start: return m.disks.start([&](const QList<VolumeIdentity>&) { ++started; });
        case Clean: return m.disks.cleanStalePartialCopies();
        case Mount: return m.disks.volumeMounted(root);
      }
    };

    source.hold();
    bool givenUp = true;
    for (Look l : c.looks) {
      look(l);
      givenUp = QThreadPool::globalInstance()->waitForDone(5 * Models::kLook.count()) && givenUp;
    }
    waitUntil([&] { return source.inside() > 0; }, 15000);  // a loaded machine starts the read late
    const int held = source.inside();
    waitUntil([&] { return told.size() == c.looks.count(Mount) && started == c.looks.count(Start); }, 15000);
    source.release();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(givenUp) << "a look waited on the silent device past its limit";
    EXPECT_EQ(held, 1) << "each look given up left a thread of its own held by the device";
    EXPECT_EQ(told.size(), c.looks.count(Mount));
    EXPECT_EQ(started, c.looks.count(Start));
    EXPECT_TRUE(read.isEmpty());

    ASSERT_TRUE(waitUntil([&] { return source.inside() == 0; }, 15000));
    look(c.looks.first());
    EXPECT_TRUE(waitUntil([&] { return !read.isEmpty(); }, 15000)) << "the device answers, and is not read again";
    QThreadPool::globalInstance()->waitForDone();
  }
}

// A card that stayed silent, unplugged and plugged again at the same place, is a new device: it is read afresh, not
// answered from its predecessor's read, which the old device still holds.
TEST(MountNotAnswering, ACardPluggedAgainIsReadAfresh) {
  HeldVolumes source;
  const QString root = makeTempDir() + QStringLiteral("/CARTE_REBRANCHEE");
  writeFile(root + QStringLiteral("/DCIM/100CANON/C0001.MP4"), "clip");
  source.plug(root, QStringLiteral("/dev/sdz1"), QStringLiteral("ABCD-1234"), QStringLiteral("CARTE_REBRANCHEE"));
  Models m(source);
  QSignalSpy told(&m.disks, &DisksModel::volumeNotAnswering);
  QSignalSpy inspected(&m.disks, &DisksModel::cardToInspect);
  source.hold();
  m.disks.volumeMounted(root);
  ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }, 15000));
  const int heldBefore = source.inside();
  m.disks.volumeUnmounted(root);
  m.disks.volumeMounted(root);
  // The new look is either waiting on the device, or was answered at once from the old one.
  const bool looked = waitUntil([&] { return told.size() > 1 || source.inside() > heldBefore + 1; }, 15000);
  source.release();
  ASSERT_TRUE(looked);
  EXPECT_TRUE(waitUntil([&] { return !inspected.isEmpty(); }, 15000))
      << "the card plugged again was said not to answer without being read";
  EXPECT_EQ(told.size(), 1);
  QThreadPool::globalInstance()->waitForDone();
}

// The clean-up of the partial copies abandoned on the role disks reads the volumes within the same limit: a silent
// device leaves the list or its own disk for the next start, the other disks are cleaned, and the worker is given
// back instead of being held for as long as the device stays silent.
TEST(MountNotAnswering, TheCleanUpOfOldPartialCopiesLeavesASilentDiskForTheNextStart) {
  const struct {
    const char* name;
    bool listHeld;     // else one disk's folders are
    bool silentFirst;  // the silent disk comes before the answering one
  } cases[] = {
      {"liste muette", true, false},
      {"disque muet d'abord", false, true},
      {"disque muet en dernier", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.listHeld && ::geteuid() != 0) GTEST_SKIP() << "mounting a disk needs root";
    HeldVolumes source;
    const QString base = makeTempDir();
    const QString answering = base + QStringLiteral("/TRAVAIL");
    const QString stale = answering + QStringLiteral("/P-Film/A001.MOV.part");
    ASSERT_TRUE(writeFile(stale, "partial"));
    FileIO::markOwnPart(stale);
    ASSERT_TRUE(FileIO::setModificationDate(stale, QDateTime::currentDateTimeUtc().addDays(-8)));
    ASSERT_TRUE(FileIO::isOwnPart(stale)) << "no extended attributes here";

    std::unique_ptr<FaultyCard> silent;
    auto plugSilent = [&] {
      silent = std::make_unique<FaultyCard>(base + QStringLiteral("/SECOURS"));
      silent->addFile("P-Film/B001.MOV.part", "partial");
      silent->holdProperties("P-Film");
      ASSERT_TRUE(silent->mount());
      source.plug(silent->mountPoint(), QStringLiteral("/dev/sdy1"), QStringLiteral("BBBB-0002"),
                  QStringLiteral("SECOURS"));
    };
    if (!c.listHeld && c.silentFirst) plugSilent();
    source.plug(answering, QStringLiteral("/dev/sdx1"), QStringLiteral("AAAA-0001"), QStringLiteral("TRAVAIL"));
    if (!c.listHeld && !c.silentFirst) plugSilent();
    if (c.listHeld) source.hold();

    Models m(source);
    m.settings.changeSettings([](AppSettings& s) {
      s.workDisks = {DiskRole{QStringLiteral("AAAA-0001"), {}}};
      s.backupDisks = {DiskRole{QStringLiteral("BBBB-0002"), {}}};
    });
    m.disks.cleanStalePartialCopies();
    const bool cleaned = c.listHeld || waitUntil([&] { return !QFileInfo::exists(stale); }, 15000);
    const bool givenBack = QThreadPool::globalInstance()->waitForDone(5 * Models::kLook.count());
    source.release();
    if (silent) silent->release();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(cleaned) << "the answering disk was left waiting behind the silent one";
    EXPECT_TRUE(givenBack) << "the clean-up held its worker while the device was silent";
    if (c.listHeld) {
      EXPECT_TRUE(QFileInfo::exists(stale));
    }
  }
}

// The list of mounted volumes given up, at start-up or on a refresh: the user is told the list could not be read and
// what to do, once while the device stays silent, and again for a new silence after the list answered.
TEST(MountNotAnswering, AVolumeListThatCannotBeReadIsSaidOnce) {
  const QString said = QStringLiteral(
      "La liste des disques n'a pas pu être lue : un disque, une carte ou un lecteur branché a cessé de répondre. Les "
      "disques affichés peuvent ne plus être à jour. Débranche celui qui ne répond plus, ou essaie un autre lecteur, "
      "puis réessaie ; ne le formate pas.");
  const struct {
    const char* name;
    bool atStart;  // else refreshes
  } cases[] = {{"au démarrage", true}, {"rafraîchissements", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldVolumes source;
    const QString root = makeTempDir() + QStringLiteral("/DISQUE_A");
    ASSERT_TRUE(QDir().mkpath(root));
    source.plug(root, QStringLiteral("/dev/sdy1"), QStringLiteral("AAAA-0001"), QStringLiteral("DISQUE_A"));
    Models m(source);
    QSignalSpy told(&m.disks, &DisksModel::volumeListNotAnswering);
    QSignalSpy read(&m.disks, &DisksModel::volumesRead);
    auto look = [&] {
      if (c.atStart)
        m.disks.start([](const QList<VolumeIdentity>&) {});
      else
        m.disks.refreshVolumes();
    };
    source.hold();
    look();
    const bool givenUp = waitUntil([&] { return !told.isEmpty(); }, 15000);
    m.disks.refreshVolumes();
    QThreadPool::globalInstance()->waitForDone(5 * Models::kLook.count());
    waitUntil([] { return false; }, 200);
    const qsizetype whileSilent = told.size();
    source.release();
    ASSERT_TRUE(waitUntil([&] { return source.inside() == 0; }, 15000));
    ASSERT_TRUE(givenUp) << "the list was given up without a word for the user";
    EXPECT_EQ(told.first().first().toString(), said);
    EXPECT_EQ(whileSilent, 1) << "said at every look while the device stayed silent";

    m.disks.refreshVolumes();
    ASSERT_TRUE(waitUntil([&] { return !read.isEmpty(); }, 15000));
    source.hold();
    look();
    EXPECT_TRUE(waitUntil([&] { return told.size() == 2; }, 15000)) << "a new silence was not said";
    source.release();
    QThreadPool::globalInstance()->waitForDone();
  }
}

// A card whose mount look was given up, then answers (a reader slow to wake, a card that comes back): it is looked at
// again and taken as a card, without being plugged again. One that went away before it answered is not.
TEST(MountNotAnswering, ACardThatAnswersAfterItsMountWasGivenUpIsTakenWithoutAReplug) {
  const struct {
    const char* name;
    bool unplugged;  // before it answers
  } cases[] = {{"répond plus tard", false}, {"débranchée avant de répondre", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldVolumes source;
    const QString root = makeTempDir() + QStringLiteral("/CARTE_LENTE");
    writeFile(root + QStringLiteral("/DCIM/100CANON/C0001.MP4"), "clip");
    source.plug(root, QStringLiteral("/dev/sdz1"), QStringLiteral("ABCD-1234"), QStringLiteral("CARTE_LENTE"));
    Models m(source);
    QSignalSpy told(&m.disks, &DisksModel::volumeNotAnswering);
    QSignalSpy inspected(&m.disks, &DisksModel::cardToInspect);
    source.hold();
    m.disks.volumeMounted(root);
    ASSERT_TRUE(waitUntil([&] { return !told.isEmpty(); }, 15000));
    if (c.unplugged) {
      source.unmount(root);
      m.disks.volumeUnmounted(root);
    }
    source.release();
    if (c.unplugged) {
      ASSERT_TRUE(waitUntil([&] { return source.inside() == 0; }, 15000));
      waitUntil([] { return false; }, 500);
      QThreadPool::globalInstance()->waitForDone();
      waitUntil([] { return false; }, 200);
      EXPECT_TRUE(inspected.isEmpty()) << "a card gone was looked at again";
    } else {
      ASSERT_TRUE(waitUntil([&] { return !inspected.isEmpty(); }, 15000))
          << "the card answered, and was left unseen until plugged again";
      EXPECT_EQ(inspected.first().first().toString(), root);
      EXPECT_EQ(m.disks.volumes().size(), 1);
    }
    EXPECT_EQ(told.size(), 1);
    QThreadPool::globalInstance()->waitForDone();
  }
}
