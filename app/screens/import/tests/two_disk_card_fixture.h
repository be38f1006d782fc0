#pragma once

// A card imported to a work disk and a backup disk on two file systems: how the tests of what the screens then say of
// it plug the card and the disks, wait for its review and, for a file changed on the card, move past its change time.
#include "app/import/card_intake_controller.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "core/ingest/tests/card_fixtures.h"
#include "tests/support/test_support.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include <sys/stat.h>

namespace two_disk_card {

inline bool waitFor(const std::function<bool()>& done, int ms = 60000) { return vantel::test::waitUntil(done, ms); }

inline qint64 changeTimeNs(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

class TwoDiskCardTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // The backup disk on another file system than the work disk: two physical disks, two copies.
    qputenv("VANTEL_MOUNT_ROOTS", (mountRoot_ + QLatin1Char(':') + other_.path()).toUtf8());
    model().intake().setClock([this] { return QDateTime::currentDateTimeUtc().addSecs(later_); });
  }

  // A disk of that name at `root`, given the backup role.
  void plugBackup(const QString& root, const QString& uuid) {
    QDir().mkpath(root);
    mount(root, uuid, 4'000'000'000'000);
    model().changeSettings([&](AppSettings& s) {
      if (std::none_of(s.backupDisks.cbegin(), s.backupDisks.cend(), [&](const DiskRole& r) { return r.uuid == uuid; }))
        s.backupDisks.append({uuid, QString()});
    });
    settle();
  }

  // A Canon card of two clips and nothing else, under the mount root; `plugCard` plugs it in.
  void makeTwoClipCard() {
    vantel::test::CardOptions options;
    options.clips = 2;
    options.photos = 0;
    options.rawPair = false;
    options.volumeName = QStringLiteral("EOS_DIGITAL");
    card_ = vantel::test::makeCard(vantel::test::CardFamily::canonDcim, mountRoot_, options);
  }

  void plugCard() {
    VolumeInfo v;
    v.mountPoint = card_.root;
    v.uuid = QStringLiteral("CARD-1");
    v.label = QStringLiteral("EOS_DIGITAL");
    fake_.mount(v, {1'000'000'000, 32'000'000'000});
  }

  // The card shown, read, its known files read back from the card and its last review made for what it is now.
  // `also`: what must hold besides.
  bool cardSettled(
      const std::function<bool()>& also = [] { return true; }, int ms = 60000) {
    return waitFor(
        [&] {
          drawn();
          const std::optional<DetectedCard>& c = model().cardsModel().card();
          if (!c || c->probing || !c->hashes) return false;
          const QHash<FileFingerprint, KnownCopy> known = c->known.value(QStringLiteral("P-Forel"));
          int toRead = 0;
          for (const CardFile& f : c->inspection.files) toRead += known.contains(FileFingerprint::of(f)) ? 1 : 0;
          return c->hashes->count() >= toRead && !model().intake().reviewing() &&
                 model().intake().lastReview().card == c->id && also();
        },
        ms);
  }

  // Until a change made now gets a later change time than the file's: a coarse clock would give it the same one.
  static void pastChangeTimeOf(const QString& path) {
    const QString probe = path + QStringLiteral(".horloge");
    while (true) {
      vantel::test::writeFile(probe, "x");
      const bool later = changeTimeNs(probe) > changeTimeNs(path);
      QFile::remove(probe);
      if (later) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  vantel::test::OtherDisk otherDisk_ = vantel::test::otherDisk();
  QTemporaryDir& other_ = *otherDisk_;
  vantel::test::FixtureCard card_;
  qint64 later_ = 0;  // seconds the intake's clock runs ahead
};

}  // namespace two_disk_card
