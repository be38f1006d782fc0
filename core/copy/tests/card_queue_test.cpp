#include "core/copy/card_queue.h"

#include "platform/fs_name.h"
#include "tests/support/test_support.h"
#include "tests/support/disk_room.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimeZone>

namespace {

QUuid uuid(int n) { return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QLatin1Char('0'))); }

CardQueue::Entry entry(int n) {
  CardQueue::Entry e;
  e.id = uuid(n);
  e.cardPath = QStringLiteral("/media/op/CARTE%1").arg(n);
  e.project = QStringLiteral("P-Film");
  e.camera = QStringLiteral("FX3");
  e.operatorName = QStringLiteral("Léa");
  e.cardName = QStringLiteral("A%1").arg(n);
  e.rushFolder = QStringLiteral("2-RUSHS");
  e.note = QStringLiteral("plan \"large\"");
  return e;
}

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Calls turn for the cards and keeps what each one was answered (also after a queue has gone).
struct Turns {
  std::shared_ptr<QHash<QUuid, bool>> kept = std::make_shared<QHash<QUuid, bool>>();
  QHash<QUuid, bool>& answers = *kept;
  void ask(CardQueue& q, const QUuid& id) {
    q.turn(id, [kept = kept, id](bool go) {
      EXPECT_FALSE(kept->contains(id)) << "answered twice";
      kept->insert(id, go);
    });
  }
};

QString queueFile() {
  return vantel::test::makeTempDir(QStringLiteral("queue")) + QStringLiteral("/sub/file-des-cartes.json");
}

}  // namespace

TEST(CardQueue, SlotsAdmitInQueueOrder) {
  for (const int count : {0, -3, 1}) {
    CardQueue q(count, std::nullopt);
    Turns t;
    for (int i = 1; i <= 5; ++i) {
      q.add(uuid(i), std::nullopt);
      t.ask(q, uuid(i));
    }
    settle();
    EXPECT_EQ(q.running(), QSet<QUuid>{uuid(1)}) << count;
    EXPECT_EQ(q.waiting(), (QList<QUuid>{uuid(2), uuid(3), uuid(4), uuid(5)}));
    q.setSlotCount(3);
    settle();
    EXPECT_EQ(q.running(), (QSet<QUuid>{uuid(1), uuid(2), uuid(3)}));
    EXPECT_EQ(t.answers, (QHash<QUuid, bool>{{uuid(1), true}, {uuid(2), true}, {uuid(3), true}}));
    // Fewer slots stop nothing; the next card waits until the running count is below the new value.
    q.setSlotCount(1);
    q.finished(uuid(1));
    q.finished(uuid(2));
    settle();
    EXPECT_FALSE(t.answers.contains(uuid(4)));
    q.finished(uuid(3));
    settle();
    EXPECT_EQ(t.answers.value(uuid(4)), true);
  }
  settle();
}

TEST(CardQueue, PendingTurnsAreAnsweredWhenTheQueueGoes) {
  Turns t;
  {
    CardQueue q(1, std::nullopt);
    q.add(uuid(1), std::nullopt);
    q.add(uuid(2), std::nullopt);
    t.ask(q, uuid(1));
    t.ask(q, uuid(2));
  }
  settle();
  EXPECT_EQ(t.answers, (QHash<QUuid, bool>{{uuid(1), true}, {uuid(2), false}}));
}

TEST(CardQueue, TurnAnswers) {
  Turns t;
  CardQueue q(1, std::nullopt);
  q.add(uuid(1), std::nullopt);
  q.add(uuid(2), std::nullopt);
  q.add(uuid(3), std::nullopt);
  t.ask(q, uuid(1));
  t.ask(q, uuid(2));
  t.ask(q, uuid(3));
  t.ask(q, uuid(9));  // not in the queue
  settle();
  EXPECT_EQ(t.answers.value(uuid(1)), true);
  EXPECT_EQ(t.answers.value(uuid(9)), false);
  Turns again;
  again.ask(q, uuid(1));  // already running
  settle();
  EXPECT_EQ(again.answers.value(uuid(1)), true);

  EXPECT_FALSE(q.remove(uuid(1)));  // running
  EXPECT_TRUE(q.remove(uuid(2)));
  // A card finished while its turn is pending is answered too, never left hanging.
  q.finished(uuid(3));
  settle();
  EXPECT_EQ(t.answers.value(uuid(2)), false);
  EXPECT_EQ(t.answers.value(uuid(3)), false);
  EXPECT_TRUE(q.waiting().isEmpty());
}

TEST(CardQueue, ACardNotYetAskingHoldsTheQueueOnlyForAWhile) {
  Turns t;
  constexpr qint64 grace = 300;
  CardQueue q(2, std::nullopt, std::chrono::milliseconds(grace));
  // The queue measures the hold from the card's arrival on the same monotonic clock: started first, this one is
  // never behind it.
  QElapsedTimer clock;
  clock.start();
  q.add(uuid(1), std::nullopt);  // a restored card whose import has not asked yet
  q.add(uuid(2), std::nullopt);
  t.ask(q, uuid(2));
  settle();
  const bool stillHeld = q.running().isEmpty();
  if (clock.elapsed() < grace) {  // a busy machine may already have passed the grace
    EXPECT_TRUE(stillHeld);
  }
  while (!t.answers.contains(uuid(2)) && clock.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(t.answers.value(uuid(2)), true);
  EXPECT_GE(clock.elapsed(), grace);
  EXPECT_EQ(q.waiting(), QList<QUuid>{uuid(1)});  // it keeps its place
  t.ask(q, uuid(1));
  settle();
  EXPECT_EQ(t.answers.value(uuid(1)), true);
}

TEST(CardQueue, AddMoveAndRemoveKeepTheFileInOrder) {
  const QString file = queueFile();
  Turns t;
  CardQueue q(1, file);
  int changes = 0;
  q.setOnChange([&] { ++changes; });
  for (int i = 1; i <= 4; ++i) q.add(uuid(i), entry(i));
  t.ask(q, uuid(1));
  settle();
  EXPECT_EQ(changes, 5);  // four additions, one admission
  // Adding a card already queued or running changes nothing at all.
  q.waitForSaved();
  const QByteArray before = vantel::test::readFile(file);
  q.add(uuid(1), entry(1));
  q.add(uuid(3), entry(7));
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(q.waiting(), (QList<QUuid>{uuid(2), uuid(3), uuid(4)}));
  // Without an entry the card is queued but neither saved nor written.
  q.add(uuid(5), std::nullopt);
  EXPECT_EQ(q.saved().size(), 4);
  q.waitForSaved();
  EXPECT_EQ(vantel::test::readFile(file), before);

  const auto ids = [&] {
    QList<QUuid> out;
    for (const auto& e : q.saved()) out.append(e.id);
    return out;
  };
  const struct {
    int card, by;
    QList<QUuid> waiting;
  } moves[] = {
      {2, -1, {uuid(2), uuid(3), uuid(4), uuid(5)}},   {5, +1, {uuid(2), uuid(3), uuid(4), uuid(5)}},
      {2, +100, {uuid(3), uuid(4), uuid(5), uuid(2)}}, {4, -1, {uuid(4), uuid(3), uuid(5), uuid(2)}},
      {1, +1, {uuid(4), uuid(3), uuid(5), uuid(2)}},  // running: nothing
  };
  for (const auto& m : moves) {
    q.move(uuid(m.card), m.by);
    EXPECT_EQ(q.waiting(), m.waiting) << m.card << " by " << m.by;
  }
  // Waiting cards' entries first in the new order, then the running card's.
  EXPECT_EQ(ids(), (QList<QUuid>{uuid(4), uuid(3), uuid(2), uuid(1)}));
  q.waitForSaved();
  EXPECT_EQ(CardQueue::decode(vantel::test::readFile(file))->size(), 4);
  EXPECT_EQ(CardQueue(1, file).saved(), q.saved());

  EXPECT_TRUE(q.remove(uuid(3)));
  q.finished(uuid(1));
  q.finished(uuid(5));
  q.finished(uuid(4));
  q.finished(uuid(2));
  q.waitForSaved();
  EXPECT_EQ(vantel::test::readFile(file), "[]");
}

// A disk that fills while the queue is written: the last whole file stays, as the one to resume from.
TEST(CardQueue, AFailedWriteKeepsTheLastWholeFile) {
  const QString file = queueFile();
  CardQueue q(1, file);
  q.add(uuid(1), entry(1));
  q.waitForSaved();
  const QByteArray before = vantel::test::readFile(file);
  ASSERT_FALSE(before.isEmpty());

  // The process may write no file past a few bytes more than the one saved, as on a disk with that room left.
  {
    const DiskRoom room(before.size() + 16);
    ASSERT_TRUE(room.ok());
    for (int i = 2; i <= 4; ++i) q.add(uuid(i), entry(i));
    q.waitForSaved();
  }

  EXPECT_EQ(QString::fromUtf8(vantel::test::readFile(file)), QString::fromUtf8(before));
  // Room again: the next change writes the whole queue.
  q.add(uuid(5), entry(5));
  q.waitForSaved();
  EXPECT_EQ(CardQueue::decode(vantel::test::readFile(file))->size(), 5);
}

TEST(CardQueue, FileFormat) {
  CardQueue::Entry e = entry(1);
  e.cardPath = QStringLiteral("/media/op/CARTE 1");
  EXPECT_EQ(CardQueue::encode({e}),
            QByteArray("[{\"id\":\"00000000-0000-0000-0000-000000000001\",\"cardPath\":\"\\/media\\/op\\/CARTE 1\","
                       "\"project\":\"P-Film\",\"camera\":\"FX3\",\"operatorName\":\"Léa\",\"cardName\":\"A1\","
                       "\"twoDisks\":false,\"rushFolder\":\"2-RUSHS\",\"note\":\"plan \\\"large\\\"\"}]"));
  e.id = QUuid(QStringLiteral("{6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b}"));
  e.selection = QStringList{QStringLiteral("DCIM/A.MOV"), QStringLiteral("DCIM/B.MOV")};
  e.clockOffset = -3.5;
  e.rawOnly = true;
  e.twoDisks = true;
  e.note = QStringLiteral("ligne 1\nligne 2\t\x01");
  const QByteArray full = CardQueue::encode({e});
  EXPECT_TRUE(full.startsWith("[{\"id\":\"6F1C2A3B-4D5E-4F60-8A9B-0C1D2E3F4A5B\""));
  EXPECT_TRUE(
      full.endsWith(",\"selection\":[\"DCIM\\/A.MOV\",\"DCIM\\/B.MOV\"],\"clockOffset\":-3.5,\"rawOnly\":true}]"))
      << full.toStdString();
  EXPECT_EQ(CardQueue::decode(full), QList<CardQueue::Entry>{e});

  const QByteArray nine =
      "[{\"id\":\"6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b\",\"cardPath\":\"/media/op/X\",\"project\":\"\",\"camera\":\"\","
      "\"operatorName\":\"\",\"cardName\":\"\",\"twoDisks\":true,\"rushFolder\":\"\",\"note\":\"\",\"clockOffset\":"
      "null,"
      "\"other\":1}]";
  const auto loaded = CardQueue::decode(nine);
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->at(0).selection || loaded->at(0).clockOffset || loaded->at(0).rawOnly);
  EXPECT_EQ(loaded->at(0).cardPath, QStringLiteral("/media/op/X"));

  // One bad entry, or a text that is not an array of entries, is not a queue file that decodes whole.
  const QByteArray bad[] = {
      QByteArray(nine).replace(R"(,"note":"")", ""),
      QByteArray(nine).replace("\"twoDisks\":true", "\"twoDisks\":1"),
      QByteArray(nine).replace(R"("clockOffset":null)", R"("clockOffset":"3")"),
      QByteArray(nine).replace("6f1c2a3b-4d5e-4f60-8a9b-0c1d2e3f4a5b", "pas-un-uuid"),
      "{}",
      "[{\"id\":",
  };
  for (const QByteArray& text : bad) EXPECT_FALSE(CardQueue::decode(text)) << text.toStdString();
  const QString file = queueFile();
  vantel::test::writeFile(file, full + "");
  EXPECT_EQ(CardQueue(1, file).saved().size(), 1);
}

TEST(CardQueue, PathsAndSelectionsKeepBytesThatAreNotUtf8) {
  CardQueue::Entry e = entry(1);
  e.cardPath = QStringLiteral("/media/op/") + FsName::decode(QByteArray("CARTE_\xe9t\xe9"));
  e.selection = QStringList{FsName::decode(QByteArray("DCIM/bad\xff.MP4")),
                            FsName::decode(QByteArray("DCIM/bad\xfe.MP4")), QStringLiteral("DCIM/🎬 é.MP4")};
  const QByteArray json = CardQueue::encode({e});
  EXPECT_TRUE(json.contains("\"cardPath\":\"\\/media\\/op\\/CARTE_\\udce9t\\udce9\"")) << json.toStdString();
  EXPECT_TRUE(json.contains("\"DCIM\\/\xf0\x9f\x8e\xac \xc3\xa9.MP4\"")) << json.toStdString();
  const auto back = CardQueue::decode(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, QList<CardQueue::Entry>{e});
  EXPECT_EQ(FsName::encode(back->first().selection->at(0)), QByteArray("DCIM/bad\xff.MP4"));
}

// The targets of the first attempt go with the entry, keys and names with their bytes; an entry written before they
// were kept still reads, without them, and one whose targets are not pairs of texts is bad.
TEST(CardQueue, TargetsOfTheFirstAttemptAreKept) {
  CardQueue::Entry e = entry(1);
  e.targets = QMap<QString, QString>{{QStringLiteral("DCIM/A.MOV"), QStringLiteral("2-RUSHS/2024-03-09_FX6/A.MOV")},
                                     {FsName::decode(QByteArray("DCIM/bad\xff.MP4")),
                                      FsName::decode(QByteArray("2-RUSHS/2024-03-09_FX6/bad\xff.MP4"))}};
  const QByteArray json = CardQueue::encode({e});
  EXPECT_TRUE(
      json.endsWith(",\"targets\":[[\"DCIM\\/A.MOV\",\"2-RUSHS\\/2024-03-09_FX6\\/A.MOV\"],"
                    "[\"DCIM\\/bad\\udcff.MP4\",\"2-RUSHS\\/2024-03-09_FX6\\/bad\\udcff.MP4\"]]}]"))
      << json.toStdString();
  EXPECT_EQ(CardQueue::decode(json), QList<CardQueue::Entry>{e});

  CardQueue::Entry old = e;
  old.targets.reset();
  const auto before = CardQueue::decode(CardQueue::encode({old}));
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->first().targets);
  for (const char* bad : {"{}", "[[\"a\"]]", "[[\"a\",1]]", "[\"a\"]"}) {
    QByteArray text = CardQueue::encode({old});
    text.chop(2);
    EXPECT_FALSE(CardQueue::decode(text + ",\"targets\":" + bad + "}]")) << bad;
  }
}

// A queue file that is not wholly good keeps every good entry; the file is set aside beside itself once, with what
// it held, rewritten with the good entries, and the error log is told. The next launch finds a good file.
TEST(CardQueue, BadEntriesAreSetAsideOnceAndTheGoodOnesKept) {
  const QByteArray one = CardQueue::encode({entry(1)}), two = CardQueue::encode({entry(2)});
  const QByteArray good1 = one.mid(1, one.size() - 2), good2 = two.mid(1, two.size() - 2);
  const struct {
    QByteArray text;
    QList<CardQueue::Entry> kept;
  } cases[] = {
      {"[" + good1 + R"(,{"id":"pas-un-uuid"},)" + good2 + "]", {entry(1), entry(2)}},
      {"[" + good1 + "," + QByteArray(good2).replace(R"("twoDisks":false)", R"("twoDisks":"non")") + "]", {entry(1)}},
      {"[" + good1 + ",", {}},
      {"{}", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const QString file = queueFile();
    const QDir folder = QFileInfo(file).dir();
    vantel::test::writeFile(file, c.text);
    QStringList logged;
    const auto log = [&](const QString& line) { logged << line; };
    {
      CardQueue q(1, file, CardQueue::defaultTurnGrace, log);
      EXPECT_EQ(q.saved(), c.kept);
    }
    const QStringList aside = folder.entryList({QStringLiteral("file-des-cartes-illisible-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(vantel::test::readFile(folder.filePath(aside.first())), c.text);
    EXPECT_EQ(vantel::test::readFile(file), CardQueue::encode(c.kept));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith(
        QStringLiteral("File des cartes illisible : %1 entrée(s) gardée(s)").arg(c.kept.size())))
        << logged.first().toStdString();
    EXPECT_TRUE(logged.first().contains(aside.first()));

    EXPECT_EQ(CardQueue(1, file, CardQueue::defaultTurnGrace, log).saved(), c.kept);
    EXPECT_EQ(folder.entryList({QStringLiteral("file-des-cartes-illisible-*.json")}, QDir::Files).size(), 1);
    EXPECT_EQ(logged.size(), 1);
  }
}

TEST(QueueEstimate, FinishFromRemainingBytesAndSpeed) {
  const QDateTime now(QDate(2025, 6, 14), QTime(9, 0), QTimeZone::utc());
  EXPECT_EQ(QueueEstimate::finish({1'000'000'000, 500'000'000}, 100'000'000.0, now), now.addSecs(15));
  const struct {
    QList<qint64> remaining;
    std::optional<double> rate;
  } none[] = {{{1000}, std::nullopt}, {{1000}, 0.0}, {{1000}, -5.0},
              {{1000}, std::nan("")}, {{}, 10.0},    {{0, 0}, 10.0}};
  for (const auto& c : none) EXPECT_FALSE(QueueEstimate::finish(c.remaining, c.rate, now).has_value());
}
