// A card is formatable only while both its copies hold its bytes: a copy on Sauvegarde found cut short or changed
// stops counting until it is recopied and read back as the card, and the event's journal says why.
#include "app/root/tests/event_fixture.h"
#include "core/copy/xxh64.h"
#include "platform/file_io.h"

#include <QDirIterator>
#include <QTimeZone>

namespace {

using vantel::test::waitUntil;

const QDateTime shot(QDate(2026, 5, 1), QTime(12, 0, 0), QTimeZone::utc());

QString hashOf(const QByteArray& bytes) {
  XXH64Hasher h;
  h.update(bytes);
  return xxh64Hex(h.finalize());
}

}  // namespace

class EventMirrorUnlikeCard : public EventTest {
 protected:
  void put(const QString& root, const QString& path, const QByteArray& bytes, const QDateTime& date) {
    const QString file = root + u'/' + project + u'/' + path;
    ASSERT_TRUE(vantel::test::writeFile(file, bytes)) << file.toStdString();
    ASSERT_TRUE(FileIO::setModificationDate(file, date));
  }
  QString verifiedOn(qint64 card) {
    return model().db()->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT verifiedOn FROM ingestFile WHERE ingestID = ?");
      q.bind(card);
      return q.step() ? q.text(0) : QString();
    });
  }
  int damagedCount(const QString& path) {
    return model().db()->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT count(*) FROM damagedCopy WHERE volumeUUID = ? AND relativeTarget = ?");
      q.bind(backupUUID, path);
      return q.step() ? int(q.int64(0)) : -1;
    });
  }
  bool formatable() {
    refreshCards();
    return events().cards().size() == 1 && EventCard::canFormat(events().cards().first().state);
  }
  QStringList linesWith(const QString& part) {
    QStringList lines;
    for (const QString& t : journalTexts())
      if (t.contains(part)) lines << t;
    return lines;
  }
  void idle() {
    settle();
    EXPECT_TRUE(waitUntil([&] { return !events().mirrorBusy() && !events().archiveBusy(); }));
    settle();
  }
};

// Sauvegarde's copy of a verified card file is replaced behind the program's back; the card must stop reading
// « Formatable » while that copy waits for a decision, and read it again once the recopy is verified. Refused, the
// change stands on both disks and the card's bytes only in Travail's _SUPPRIMES: the card stays not formatable and
// the journal says why. A copy cut short that the pass copies again from Travail at once never stops the card being
// formatable.
TEST_F(EventMirrorUnlikeCard, ACardStopsBeingFormatableWhileItsCopyOnSauvegardeIsNotItsBytes) {
  const QByteArray card = "image entière de la carte, jusqu'au dernier octet";
  // Rewritten on Sauvegarde with as many bytes: only the bytes, read back, tell it from the card.
  const QByteArray sameSize = QByteArray(card).replace("dernier", "premier");
  const struct {
    const char* name;
    QByteArray onSauvegarde;
    bool waitsForTheUser;  // Travail holds the card: the user decides; otherwise recopied at once
    bool userKeepsSauvegarde = false;
  } cases[] = {
      {"other bytes, validated", "image abîmée", true},
      {"other bytes, refused", "image abîmée", true, true},
      {"as many other bytes, dated later, validated", sameSize, true},
      {"as many other bytes, dated later, refused", sameSize, true, true},
      {"the card's bytes, only dated later", card, false},
      {"cut short", card.left(12), false},
      {"empty", QByteArray(), false},
  };
  startWithDisks();
  activateEvent();
  idle();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString label = QStringLiteral("A%1").arg(&c - cases, 3, 10, QLatin1Char('0'));
    const QString path = QStringLiteral("2-RUSHS/") + label + QStringLiteral(".MOV");
    put(workRoot_, path, card, shot);
    put(backupRoot_, path, card, shot);
    const qint64 id = seedCard(label, workUUID + u',' + backupUUID);
    model().db()->queue().write([&](DatabaseConnection& w) {
      w.prepare("UPDATE ingestFile SET xxh64 = ? WHERE ingestID = ?").bind(hashOf(card), id).run();
      // Only the card of this case stays in the event.
      w.prepare("DELETE FROM ingest WHERE id != ?").bind(id).run();
      w.prepare("DELETE FROM ingestFile WHERE ingestID != ?").bind(id).run();
    });
    ASSERT_TRUE(formatable());

    put(backupRoot_, path, c.onSauvegarde, shot.addSecs(60));
    events().syncMirror();
    idle();
    if (c.waitsForTheUser) {
      ASSERT_TRUE(waitUntil([&] { return events().mirrorModified() == QStringList{path}; }));
      ASSERT_TRUE(waitUntil([&] { return !formatable(); }));
      EXPECT_EQ(verifiedOn(id), workUUID);
      EXPECT_EQ(damagedCount(path), 1);
      EXPECT_EQ(linesWith(QStringLiteral("ne sont plus identiques à la carte (") + path).size(), 1);
      // Passes that find it still waiting neither count it again nor say it again.
      events().syncMirror();
      idle();
      EXPECT_FALSE(formatable());
      EXPECT_EQ(linesWith(QStringLiteral("ne sont plus identiques à la carte (") + path).size(), 1);
      events().decide({path}, !c.userKeepsSauvegarde);
    }
    const QByteArray kept = c.userKeepsSauvegarde ? c.onSauvegarde : card;
    ASSERT_TRUE(waitUntil([&] { return vantel::test::readFile(workRoot_ + u'/' + project + u'/' + path) == kept; }));
    ASSERT_TRUE(waitUntil([&] { return vantel::test::readFile(backupRoot_ + u'/' + project + u'/' + path) == kept; }));
    if (c.userKeepsSauvegarde) {
      const QString why = QStringLiteral("ne sont pas ceux de la carte (") + path;
      ASSERT_TRUE(waitUntil([&] { return linesWith(why).size() == 1; }));
      events().syncMirror();
      idle();
      EXPECT_FALSE(formatable());
      EXPECT_EQ(verifiedOn(id), workUUID);
      EXPECT_EQ(damagedCount(path), 1);
      EXPECT_EQ(linesWith(why).size(), 1);
      QStringList aside;
      QDirIterator it(workRoot_ + u'/' + project + QStringLiteral("/_SUPPRIMES"), QDir::Files,
                      QDirIterator::Subdirectories);
      while (it.hasNext())
        if (const QString f = it.next(); f.endsWith(u'/' + path) && vantel::test::readFile(f) == card) aside << f;
      EXPECT_EQ(aside.size(), 1);
      continue;
    }
    ASSERT_TRUE(waitUntil([&] {
      events().syncMirror();
      idle();
      return formatable();
    }));
    EXPECT_EQ(verifiedOn(id), workUUID + u',' + backupUUID);
    EXPECT_EQ(damagedCount(path), 0);
    if (!c.waitsForTheUser) {
      EXPECT_TRUE(events().mirrorModified().isEmpty());
      EXPECT_TRUE(linesWith(QStringLiteral("(") + path).isEmpty());
    }
  }
}
