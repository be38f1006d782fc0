/*
 * Checks the background describer against a library, usually one in memory, with plain folders as
 * disks and with stubs or a fake model server behind its services. A test builds a Bench, adds
 * disks and files, kicks the describer, then waits for the end of the run, a counter or the
 * status. The describing stubs are called off the main thread, so a test can hold one and act
 * while a pass is under way. The log file and the notice sink belong to the whole process rather
 * than to one Bench, which is why several tests remove the log around what they count.
 */
#include "app/ai/ai_describer.h"

#include "app/ai/tests/fake_model_server.h"
#include "app/ai/tests/person_picture.h"
#include "app/cards/user_notices.h"
#include "app/state/error_log.h"
#include "core/database/database_connection.h"
#include "core/database/tests/library_fixture.h"
#include "core/library/library.h"
#include "tests/support/moved_clock.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

using vantel::test::waitUntil;

// SQLite's memory figures, which the application turns off before its first connection, are kept on for this
// program: set before anything here opens a library.
[[maybe_unused]] const int memoryFigures = [] {
  // sqlite3_config is refused once SQLite is initialised, hence this order and the place in a
  // static initialiser, which runs before the tests. Without the figures, sqlite3_memory_used and
  // sqlite3_memory_highwater would have nothing to report to the big library's test.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1);
  return sqlite3_initialize();
}();

// A canned success. Its model label is the plain "Vision", not the provisional one, so a clip
// stored with it counts as described for good.
ClipDescriber::Result said(const QString& what) { return {what, {QStringLiteral("mot")}, QStringLiteral("Vision")}; }

// A library, its disks as folders, the settings and the describer, with what it told recorded.
struct Bench {
  AppSettings settings;
  QList<VolumeIdentity> volumes;
  QSet<QString> ejecting;
  QList<double> speeds;
  int indexChanges = 0;
  int passes = 0;  // ended
  std::shared_ptr<AppDatabase> db = Library::inMemory();
  // Guards mounted and notices, which the library's source and the notice sink may touch from
  // other threads. All three are shared pointers captured by value, so those callbacks stay valid
  // even when called after the Bench has gone.
  std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
  std::shared_ptr<QSet<QString>> mounted = std::make_shared<QSet<QString>>();
  std::shared_ptr<QList<UserNotice>> notices = std::make_shared<QList<UserNotice>>();
  QString folder = vantel::test::makeTempDir();
  // Tests write images into this generator's cache by hand, to stand for frames made while a disk
  // was still plugged in.
  std::shared_ptr<const ThumbnailGenerator> thumbnails =
      std::make_shared<ThumbnailGenerator>(folder + QStringLiteral("/vignettes"), ThumbnailGenerator::Tools{});
  // Declared last and reset first in the destructor: the host's callbacks capture this and read
  // the members above, so the describer must go before them.
  std::unique_ptr<AIDescriber> describer;

  Bench() {
    db->setMountedVolumesSource([lock = lock, mounted = mounted] {
      std::lock_guard guard(*lock);
      return *mounted;
    });
    UserNotices::setSink([lock = lock, notices = notices](const UserNotice& n) {
      std::lock_guard guard(*lock);
      notices->append(n);
    });
    AIDescriber::Host host;
    // Returns the live settings: a change a test makes to b.settings during a pass is what the
    // describer reads at its next look. The other callbacks read their member at each call as
    // well, so b.db can be replaced after construction.
    host.settings = [this]() -> const AppSettings& { return settings; };
    host.db = [this] { return db; };
    host.volumes = [this] { return volumes; };
    host.ejecting = [this] { return ejecting; };
    host.thumbnails = [this] { return thumbnails; };
    host.copySpeeds = [this] { return speeds; };
    host.indexChanged = [this] { ++indexChanges; };
    describer = std::make_unique<AIDescriber>(host);
    // Short waits, so that the passes of a run follow one another quickly. The first is the wait
    // between the end of an import and its kick, which one test lengthens.
    describer->setDelays({50, 50});
    // No model server unless a test gives one: the results must not depend on what happens to run
    // on the computer.
    describer->services().findOllama = [](const QString&) { return std::optional<LocalAI>(); };
    // Counts a pass when running falls back to false, so passes >= 1 also means that the pass has
    // let go of its last clip.
    QObject::connect(describer.get(), &AIDescriber::runningChanged, [this] {
      if (!describer->running()) ++passes;
    });
  }
  ~Bench() {
    // The describer goes before the sink is emptied, so that nothing of this Bench can still send
    // a notice afterwards. The sink is the process's own and would otherwise go on filling this
    // Bench's list during the next test.
    describer.reset();
    UserNotices::setSink({});
  }

  // A disk mounted at a folder of its own (or known only to the library when not mounted).
  QString disk(const QString& uuid, bool isMounted = true) {
    // A uuid may hold characters that would split the path: "net:nas/partage" becomes the folder
    // "net_nas_partage".
    QString root = folder + u'/' + QString(uuid).replace(u':', u'_').replace(u'/', u'_');
    QDir().mkpath(root);
    // A mounted disk is entered twice, in the list the describer reads and in the set the library
    // reads; the two must agree. One that is not mounted gets its folder only, which a test can
    // use later to plug it in.
    if (isMounted) {
      volumes.append(VolumeIdentity{uuid, uuid, true, root});
      std::lock_guard guard(*lock);
      mounted->insert(uuid);
    }
    return root;
  }
  // Two clips on D-T7, the newer first; each description waits for `release`, and `asked` counts them.
  struct Held {
    // Shared with the stub, which runs on another thread and holds its own copies; neither flag
    // depends on the test's scope.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);
  };
  Held twoClipsHeldUntilReleased() {
    disk(QStringLiteral("D-T7"));
    // Two hours newer than the default date given to B.mov, so A.mov is the clip held first.
    file(QStringLiteral("D-T7"), QStringLiteral("A.mov"), MediaKind::video, "2026-03-05T12:00:00");
    file(QStringLiteral("D-T7"), QStringLiteral("B.mov"));
    Held held;
    describer->services().describeFile = [release = held.release,
                                          asked = held.asked](const QString&, MediaKind, const std::optional<LocalAI>&,
                                                              const QStringList&, const KeywordRules&) {
      // Counted before the wait: once asked is 1, the first clip is in hand and its pass cannot
      // end until the test sets release.
      ++*asked;
      while (!*release) QThread::msleep(5);
      return std::optional(said(QStringLiteral("Un plan.")));
    };
    return held;
  }
  // Every clip asked for fails to be described; `asked` counts them.
  void failEveryDescription(std::atomic<int>& asked) {
    describer->services().describeFile = [&asked](const QString&, MediaKind, const std::optional<LocalAI>&,
                                                  const QStringList&, const KeywordRules&) {
      ++asked;
      // An empty result is how a description that could not be made is told, as opposed to one
      // that was made but not stored.
      return std::optional<ClipDescriber::Result>();
    };
  }
  qint64 file(const QString& uuid, const QString& path, MediaKind kind = MediaKind::video,
              const char* modified = "2026-03-05T10:00:00") {
    // Adds the library's row only: nothing is written in the disk's folder. Tests whose clips are
    // really opened write the file themselves under the root that disk() returned.
    return *fixture::addFile(*db, uuid, path, 1000, kind, modified).id;
  }
  QList<qint64> found(const QString& words) const {
    QList<qint64> ids;
    for (const FileRow& r : db->search(words)) ids << r.identity();
    // Search order does not matter to the callers; sorted ids compare directly with a list written
    // in the order the files were added.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  QList<UserNotice> told(const QString& title) const {
    std::lock_guard guard(*lock);
    QList<UserNotice> out;
    for (const UserNotice& n : *notices)
      if (n.title == title) out << n;
    return out;
  }
  // Kicks and waits until a kick finds nothing left.
  bool runToTheEnd(int timeoutMs = 60000) {
    bool ended = false;
    // Connected before the kick, so an end that comes at once is not missed, and disconnected
    // before returning because the lambda writes to a local variable. False means that the time
    // ran out, not that a description failed.
    const auto c = QObject::connect(describer.get(), &AIDescriber::runEnded, [&] { ended = true; });
    describer->kick();
    const bool done = waitUntil([&] { return ended; }, timeoutMs);
    QObject::disconnect(c);
    return done;
  }
};

// The first word of each line is cut off, so that the rest can be compared whole with the expected
// text.
QStringList logLines(const QString& containing) {
  QStringList lines;
  for (const QString& line : QString::fromUtf8(vantel::test::readFile(ErrorLog::path())).split(u'\n'))
    if (line.contains(containing)) lines << line.section(u' ', 1);
  return lines;
}

QString clipWithText(const QString& path, const QString& words) {
  // Two seconds at 5 images a second: above 0.5 s, so the frames analysed are those at 0.2, 1.0
  // and 1.8 s, and the words show in each. The words go into the filter unescaped and must hold no
  // quote, colon or backslash. An empty path tells that ffmpeg failed.
  const int status = vantel::test::runProgram(
      QStringLiteral("ffmpeg"),
      {"-v", "error", "-y", "-f", "lavfi", "-i",
       QStringLiteral("color=c=white:size=1280x720:rate=5:duration=2,drawtext=fontfile=/usr/share/fonts/truetype/"
                      "dejavu/DejaVuSans.ttf:text='%1':fontsize=72:fontcolor=black:x=(w-text_w)/2:y=(h-text_h)/2")
           .arg(words),
       "-pix_fmt", "yuv420p", path});
  return status == 0 ? path : QString();
}

bool personPhoto(const QString& path) { return personPicture().save(path, "JPEG", 95); }

// Runs the whole chain with the real analysis: ffmpeg takes the frames, Tesseract reads the words,
// the people detector looks at the photo and a local fake answers as the model server. The three
// files differ in what the analysis can see, while the server says the same of each, so the
// searches below show which source a word came from.
TEST(AIDescriber, APassDescribesTheMountedClipsStoresThemAndSearchFindsThem) {
  Bench b;
  const QString root = b.disk(QStringLiteral("D-T7"));
  QDir().mkpath(root + QStringLiteral("/P-Noces/2-RUSHS"));
  ASSERT_FALSE(
      clipWithText(root + QStringLiteral("/P-Noces/2-RUSHS/C0001.mp4"), QStringLiteral("Mairie de Lyon")).isEmpty());
  ASSERT_FALSE(
      clipWithText(root + QStringLiteral("/P-Noces/2-RUSHS/C0002.mp4"), QStringLiteral("Gare du Nord")).isEmpty());
  ASSERT_TRUE(personPhoto(root + QStringLiteral("/P-Noces/2-RUSHS/IMG_0003.jpg")));
  const qint64 lyon = b.file(QStringLiteral("D-T7"), QStringLiteral("P-Noces/2-RUSHS/C0001.mp4"));
  const qint64 gare = b.file(QStringLiteral("D-T7"), QStringLiteral("P-Noces/2-RUSHS/C0002.mp4"));
  const qint64 photo = b.file(QStringLiteral("D-T7"), QStringLiteral("P-Noces/2-RUSHS/IMG_0003.jpg"), MediaKind::photo);
  // A keyword entered by hand before the pass; it must still be there once the description and its
  // own keywords are stored.
  b.db->addKeywords({QStringLiteral("témoins")}, {lyon});

  ai_test::FakeModelServer server;
  // Six words, of which "matériel" is blocked. With maxWords at 2 the limit is 2 + 3 = 5, so the
  // five others fit, "danse" among them.
  server.keywords = {QStringLiteral("danse"),  QStringLiteral("matériel"), QStringLiteral("fête"),
                     QStringLiteral("soirée"), QStringLiteral("bal"),      QStringLiteral("salle")};
  const QString address = server.address();
  QStringList preferred;
  b.settings.aiOllamaModel = QStringLiteral("llava");
  b.settings.keywordRules.maxWords = 2;
  // Records the name it is asked for: the setting's "llava" must reach the finder, while the
  // describer reports the full name of the model found, "llava:7b".
  b.describer->services().findOllama = [address, &preferred](const QString& model) {
    preferred << model;
    return LocalAI::make(address, QStringLiteral("llava:7b"));
  };
  ASSERT_TRUE(b.runToTheEnd());

  EXPECT_EQ(preferred.value(0), QStringLiteral("llava"));
  EXPECT_EQ(b.describer->ollamaModel(), QStringLiteral("llava:7b"));
  for (qint64 id : {lyon, gare, photo}) {
    const std::optional<QString> d = b.db->aiDescription(id);
    ASSERT_TRUE(d) << id;
    EXPECT_TRUE(d->startsWith(QStringLiteral("Un couple danse sous des guirlandes."))) << d->toStdString();
    const QStringList keywords = b.db->keywords(id);
    EXPECT_FALSE(keywords.contains(QStringLiteral("matériel"))) << "a blocked word is never filed";
    EXPECT_TRUE(keywords.contains(QStringLiteral("danse")));
    EXPECT_FALSE(keywords.contains(QStringLiteral("lustre"))) << "at most maxWords + 3 words";
  }
  EXPECT_EQ(b.found(QStringLiteral("Lyon")), QList<qint64>{lyon}) << "by the words burnt into the clip";
  EXPECT_EQ(b.found(QStringLiteral("Nord")), QList<qint64>{gare});
  EXPECT_EQ(b.found(QStringLiteral("danse")), (QList<qint64>{lyon, gare, photo})) << "by the server's keywords";
  // The server never says this word: it comes from the count of people, and the two clips of plain
  // text on white have none.
  EXPECT_EQ(b.found(QStringLiteral("personne")), QList<qint64>{photo}) << "by the people seen";
  // One request per file, although each of the two clips has three frames.
  EXPECT_EQ(server.generated, 3);
  EXPECT_TRUE(b.db->keywords(lyon).contains(QStringLiteral("témoins")));
  EXPECT_GE(b.indexChanges, 1) << "the library screen reads the index again";
  // The status is brought up to date after the run, so it is waited for rather than read at once.
  ASSERT_TRUE(waitUntil([&] { return b.describer->status() == std::make_pair(3, 3); }));
}

TEST(AIDescriber, ASlowServerIsLeftBehindAndTheNextPassResumesWithIt) {
  QFile::remove(ErrorLog::path());
  Bench b;
  b.settings.notifyDone = true;
  const QString root = b.disk(QStringLiteral("D-T7"));
  QList<qint64> ids;  // newest first
  // One photo more than a pass takes (25), so the last is left to a second pass.
  for (int i = 0; i < 26; ++i) {
    const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(i * 9, 80, 160));
    ASSERT_TRUE(image.save(root + u'/' + name, "JPEG"));
    // Minutes run from 59 down to 34: each photo is older than the one before it, and ids is
    // therefore in the order in which the describer takes them.
    const QByteArray date = QStringLiteral("2026-03-05T10:%1:00").arg(59 - i, 2, 10, QLatin1Char('0')).toLatin1();
    ids << b.file(QStringLiteral("D-T7"), name, MediaKind::photo, date.constData());
  }
  ai_test::FakeModelServer server;
  server.delayMs = 1500;
  const QString address = server.address();
  b.describer->services().findOllama = [address](const QString&) {
    return LocalAI::make(address, QStringLiteral("llava:7b"));
  };
  // The describer's own way to each clip, with a wait shorter than the server's answer.
  b.describer->setEngines({nullptr, 150});
  // The server is quick again from the second pass on.
  QObject::connect(b.describer.get(), &AIDescriber::runningChanged, [&] {
    if (b.describer->running()) return;
    server.delayMs = 0;
    // Both sides change between passes: the server answers at once and the wait becomes 30 s, so a
    // clip of the second pass has no reason to go without its sentence.
    b.describer->setEngines({nullptr, 30000});
  });
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(b.runToTheEnd());
  // Waiting for each answer of the first pass would take 25 * 1500 = 37,500 ms; giving up after
  // 150 ms costs about 3,750 ms in all, the analysis aside.
  EXPECT_LT(clock.elapsed(), 25 * 1500) << "no clip waited for the slow server's answer";
  EXPECT_GE(b.passes, 2);
  EXPECT_EQ(server.generated, 26) << "each clip asked the server once";
  for (qsizetype i = 0; i < ids.size(); ++i) {
    const QString model = b.db->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT model FROM aiInfo WHERE fileID = ?");
      q.bind(ids[i]);
      return q.step() ? q.text(0) : QString();
    });
    // Clips 0 to 24 keep the description made without the server, and clip 25 has the server's
    // model in its label. Together with the 26 requests above, this shows that no clip of the
    // first pass was asked again.
    EXPECT_EQ(model,
              i < AIDescriber::itemsPerPass ? QStringLiteral("Vision") : QStringLiteral("Vision + Ollama llava:7b"))
        << "clip " << i;
  }
  // A server that gave up is no failure of the clip: no line in the log, and every stored description counts.
  EXPECT_TRUE(logLines(QStringLiteral("Analyse IA")).isEmpty())
      << logLines(QStringLiteral("Analyse IA")).join(u'\n').toStdString();
  // One notice for the run, counting both passes: 25 + 1.
  const QList<UserNotice> ended = b.told(QStringLiteral("Description des fichiers terminée"));
  ASSERT_EQ(ended.size(), 1);
  EXPECT_EQ(ended[0].body, QStringLiteral("26 copies décrites : la recherche les trouve aussi par ce qu'on y voit."));
}

TEST(AIDescriber, TheEndNoticeCountsOnlyTheDescriptionsStored) {
  struct Case {
    const char* what;
    int clips;
    int refused;
    bool notifyDone;
    std::optional<int> counted;
  };
  // The notice needs ten stored descriptions: 12 - 2 = 10 gives one, 11 - 2 = 9 gives none. The
  // third case reaches ten with the notices switched off.
  const QList<Case> cases{
      {"ten stored of twelve", 12, 2, true, 10},
      {"nine stored of eleven", 11, 2, true, std::nullopt},
      {"ten stored, notices off", 10, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    Bench b;
    b.settings.notifyDone = c.notifyDone;
    b.disk(QStringLiteral("D-T7"));
    QList<qint64> ids;
    for (int i = 0; i < c.clips; ++i) ids << b.file(QStringLiteral("D-T7"), QStringLiteral("A%1.mov").arg(i));
    QStringList refused;
    for (int i = 0; i < c.refused; ++i) refused << QString::number(ids[i]);
    if (!refused.isEmpty())
      b.db->queue().write([&](DatabaseConnection& conn) {
        // The description succeeds but its storing is refused, which is what separates clips
        // described from clips stored. A TEMP trigger lives in the connection that made it, so it
        // acts on the describer's writes because they pass through the same queue.
        conn.execute(QStringLiteral("CREATE TEMP TRIGGER refus BEFORE INSERT ON aiInfo WHEN NEW.fileID IN (%1) "
                                    "BEGIN SELECT RAISE(ABORT, 'disque plein'); END")
                         .arg(refused.join(u','))
                         .toUtf8()
                         .constData());
      });
    b.describer->services().describeFile = [](const QString& path, MediaKind, const std::optional<LocalAI>&,
                                              const QStringList&, const KeywordRules&) {
      return std::optional(said(QStringLiteral("Un plan de ") + path.section(u'/', -1)));
    };
    ASSERT_TRUE(b.runToTheEnd()) << c.what;
    const QList<UserNotice> notices = b.told(QStringLiteral("Description des fichiers terminée"));
    if (!c.counted) {
      EXPECT_TRUE(notices.isEmpty()) << c.what;
      continue;
    }
    ASSERT_EQ(notices.size(), 1) << c.what;
    EXPECT_EQ(notices[0].body,
              QString::number(*c.counted) +
                  QStringLiteral(" copies décrites : la recherche les trouve aussi par ce qu'on y voit."))
        << c.what;
    // The count starts again: nine more make no second notice.
    for (int i = 0; i < 9; ++i) b.file(QStringLiteral("D-T7"), QStringLiteral("B%1.mov").arg(i));
    ASSERT_TRUE(b.runToTheEnd()) << c.what;
    EXPECT_EQ(b.told(QStringLiteral("Description des fichiers terminée")).size(), 1) << c.what;
  }
}

TEST(AIDescriber, MountedLocalClipsFirstThenProvisionalOnesThenFramesOfUnpluggedDisks) {
  Bench b;
  b.disk(QStringLiteral("D-LOCAL"));
  b.disk(QStringLiteral("net:nas/partage"));
  b.disk(QStringLiteral("D-EJECT"));
  b.ejecting.insert(QStringLiteral("D-EJECT"));
  b.disk(QStringLiteral("D-AWAY"), false);
  // Being the newest, it would come first if the date alone decided; it must still follow NEW.jpg,
  // which has no description at all.
  const qint64 redo = b.file(QStringLiteral("D-LOCAL"), QStringLiteral("REDO.mov"), MediaKind::video,
                             "2026-03-06T10:00:00");  // the newest
  const qint64 fresh = b.file(QStringLiteral("D-LOCAL"), QStringLiteral("NEW.jpg"), MediaKind::photo);
  // A network share is left alone even though it is mounted, as is the disk being ejected.
  const qint64 net = b.file(QStringLiteral("net:nas/partage"), QStringLiteral("NET.mov"));
  const qint64 ejected = b.file(QStringLiteral("D-EJECT"), QStringLiteral("EJECT.mov"));
  const qint64 framed = b.file(QStringLiteral("D-AWAY"), QStringLiteral("AWAY.mov"));
  const qint64 bare = b.file(QStringLiteral("D-AWAY"), QStringLiteral("BARE.mov"));
  // The provisional label is what makes a clip that already has a description eligible again once
  // its own file can be read.
  b.db->saveAIDescription(redo, QStringLiteral("Des vignettes."), {}, ClipDescriber::thumbnailsModel);
  const QString cache = b.thumbnails->cacheDir();
  QDir().mkpath(cache);
  QStringList frames;
  for (int i : {1, 2}) {
    // A cached frame is named by disk, file id and index. The content need not be a picture, since
    // describeFrames is stubbed and only the paths are compared.
    frames << cache + QStringLiteral("/D-AWAY_%1_%2.jpg").arg(framed).arg(i);
    ASSERT_TRUE(vantel::test::writeFile(frames.last(), "jpeg"));
  }
  QStringList files, framesAsked;
  QList<MediaKind> kinds;
  // The stubs fill these lists off the main thread; the test reads them only after the run has
  // ended.
  auto lock = std::make_shared<std::mutex>();
  b.describer->services().describeFile = [&, lock](const QString& path, MediaKind kind, const std::optional<LocalAI>&,
                                                   const QStringList&, const KeywordRules&) {
    std::lock_guard guard(*lock);
    files << path.section(u'/', -1);
    kinds << kind;
    return std::optional(said(QStringLiteral("Vu sur le disque.")));
  };
  b.describer->services().describeFrames = [&, lock](const QStringList& given, const KeywordRules&) {
    std::lock_guard guard(*lock);
    framesAsked << given;
    return std::optional(ClipDescriber::Result{QStringLiteral("Vu en vignettes."), {}, ClipDescriber::thumbnailsModel});
  };
  ASSERT_TRUE(b.runToTheEnd());
  EXPECT_EQ(files, (QStringList{"NEW.jpg", "REDO.mov"})) << "clips without a description before provisional ones";
  EXPECT_EQ(kinds, (QList<MediaKind>{MediaKind::photo, MediaKind::video}));
  EXPECT_EQ(framesAsked, frames);
  EXPECT_EQ(b.db->aiDescription(redo), QStringLiteral("Vu sur le disque."));
  EXPECT_EQ(b.db->aiDescription(framed), QStringLiteral("Vu en vignettes."));
  for (qint64 untouched : {net, ejected, bare}) EXPECT_FALSE(b.db->aiDescription(untouched)) << untouched;
  EXPECT_TRUE(b.db->aiDescription(fresh));
  // The clip without cached frames waits for the next launch; its disk is listed as waiting.
  ASSERT_TRUE(waitUntil([&] { return b.describer->offline().count == 1; }));
  EXPECT_EQ(b.describer->offline().disks, QStringList{QStringLiteral("D-AWAY")});
}

TEST(AIDescriber, AFailedClipIsLoggedOnceAPassAndLeftUntilTheNextLaunch) {
  Bench b;
  const QString root = b.disk(QStringLiteral("D-T7"));
  // The newest, so it fails first and is the clip named in the log. It has no file in the disk's
  // folder, hence "non" at the end of its line.
  b.file(QStringLiteral("D-T7"), QStringLiteral("GONE.mov"), MediaKind::video, "2026-03-05T12:00:00");
  for (const char* name : {"A.mov", "B.mov"}) {
    ASSERT_TRUE(vantel::test::writeFile(root + u'/' + QLatin1String(name), "pas une vidéo"));
    b.file(QStringLiteral("D-T7"), QString::fromLatin1(name));
  }
  std::atomic<int> asked{0};
  b.failEveryDescription(asked);
  ASSERT_TRUE(b.runToTheEnd());
  // Three failures make two lines: one naming the first clip, one giving the count.
  EXPECT_EQ(logLines(QStringLiteral("échec sur")),
            QStringList{QStringLiteral("Analyse IA : échec sur GONE.mov (video) · lisible par Vantel : non")});
  EXPECT_EQ(logLines(QStringLiteral("non décrit")),
            QStringList{QStringLiteral("Analyse IA : 3 rush(s) non décrit(s) (illisibles ou format non pris en "
                                       "charge), réessayés au prochain lancement")});
  // A second run in the same process: the counter stays at 3, since the failed clips are
  // remembered.
  ASSERT_TRUE(b.runToTheEnd());
  EXPECT_EQ(asked, 3) << "never tried again in this run";
}

// "lisible par Vantel" says whether the app reads the file: its bytes open and its thumbnail was made. A photo of
// bytes no reader takes opens, but has no thumbnail ("Aperçu illisible"): not read by the app.
TEST(AIDescriber, AFailedClipIsSaidReadableOnlyWhenItOpensAndHasItsThumbnail) {
  struct Case {
    const char* name;
    bool onDisk, thumbnail;
    const char* word;
  };
  // The first and last cases each meet one of the two conditions and must still say "non"; only
  // both together give "oui".
  const Case cases[] = {
      {"bytes no reader takes, no thumbnail", true, false, "non"},
      {"its thumbnail made", true, true, "oui"},
      {"gone from its disk, its thumbnail kept", false, true, "non"},
  };
  for (const Case& c : cases) {
    QFile::remove(ErrorLog::path());
    Bench b;
    const QString root = b.disk(QStringLiteral("D-T7"));
    QByteArray noise(300 * 1024, Qt::Uninitialized);
    // The same bytes at every run, each between 0 and 250. The value 255, with which every JPEG
    // marker begins, never appears, so the file opens but cannot pass for a JPEG despite its name.
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    if (c.onDisk) {
      ASSERT_TRUE(vantel::test::writeFile(root + QStringLiteral("/IMG_0105.JPG"), noise));
    }
    const qint64 id = b.file(QStringLiteral("D-T7"), QStringLiteral("IMG_0105.JPG"), MediaKind::photo);
    if (c.thumbnail) {
      // Only the id and the disk's uuid are filled in: they are enough to build the cache name
      // under which the describer looks for this clip's thumbnail.
      FileRow row;
      row.file.id = id;
      row.volume.uuid = QStringLiteral("D-T7");
      QDir().mkpath(b.thumbnails->cacheDir());
      QImage picture(16, 9, QImage::Format_RGB32);
      picture.fill(Qt::gray);
      ASSERT_TRUE(picture.save(b.thumbnails->cacheDir() + u'/' + ThumbnailGenerator::stem(row, 0) + ".jpg"));
    }
    b.describer->services().describeFile = [](const QString&, MediaKind, const std::optional<LocalAI>&,
                                              const QStringList&,
                                              const KeywordRules&) { return std::optional<ClipDescriber::Result>(); };
    ASSERT_TRUE(b.runToTheEnd()) << c.name;
    EXPECT_EQ(logLines(QStringLiteral("échec sur")),
              QStringList{QStringLiteral("Analyse IA : échec sur IMG_0105.JPG (photo) · lisible par Vantel : ") +
                          QLatin1String(c.word)})
        << c.name;
  }
}

// A library of files no reader opens is gone through 25 at a time: the run says its failures once, not two lines at
// every pass.
TEST(AIDescriber, TheFailuresOfARunAreLoggedOnceWhateverItsPasses) {
  QFile::remove(ErrorLog::path());
  Bench b;
  b.disk(QStringLiteral("D-T7"));
  // Five more than one pass takes, so the failures are spread over at least two passes.
  constexpr int files = AIDescriber::itemsPerPass + 5;
  for (int i = 0; i < files; ++i)
    b.file(QStringLiteral("D-T7"), QStringLiteral("IMG_%1.CR3").arg(i, 4, 10, QLatin1Char('0')), MediaKind::photo);
  std::atomic<int> asked{0};
  b.failEveryDescription(asked);
  ASSERT_TRUE(b.runToTheEnd());
  EXPECT_EQ(asked, files);
  EXPECT_GE(b.passes, 2);
  EXPECT_EQ(logLines(QStringLiteral("échec sur")).size(), 1);
  EXPECT_EQ(logLines(QStringLiteral("non décrit")),
            QStringList{QStringLiteral("Analyse IA : %1 rush(s) non décrit(s) (illisibles ou format non pris en "
                                       "charge), réessayés au prochain lancement")
                            .arg(files)});
  // The next kicks of the run find nothing new to say.
  ASSERT_TRUE(b.runToTheEnd());
  // Two lines in all for both runs, the named clip and the count: the second run adds none.
  EXPECT_EQ(logLines(QStringLiteral("Analyse IA")).size(), 2);
}

// On a library too large to map, the choice of the next clips walks every file of the disk: it holds a small bound of
// pages, not the reader's own (which kept 16 MB more resident at every pass after a card of 50,000 photos), and the
// clips that failed are left out by the library however many they are.
TEST(AIDescriber, TheChoiceOnABigLibraryHoldsFewPagesAndLeavesOutTheFailedOnes) {
  Bench b;
  // Replaces the library in memory by one in a file, since only a file can be mapped or outgrow
  // the mapping. The source of mounted disks was given to the former library and has to be set
  // again on this one.
  b.db = Library::open(b.folder + QStringLiteral("/vantel.sqlite"));
  b.db->setMountedVolumesSource([lock = b.lock, mounted = b.mounted] {
    std::lock_guard guard(*lock);
    return *mounted;
  });
  b.disk(QStringLiteral("D-T7"));
  constexpr int files = 60000;
  b.db->queue().write([](DatabaseConnection& c) {
    c.execute("INSERT INTO volume(uuid, name) VALUES ('D-T7', 'T7')");
    // Prepared once and rebound 60,000 times in a single transaction, which keeps the filling
    // short; the reset lets the statement run again. The long paths help the file outgrow the
    // mapping.
    Query add = c.prepare(
        "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES ('D-T7', ?, 'photo', 1000, ?)");
    for (int i = 0; i < files; ++i) {
      add.bind(QStringLiteral("P-2026-03_Grande/7-PHOTOS/BRUTES/EOS_R5/DCIM/%1CANON/IMG_%2.JPG")
                   .arg(100 + i / 999)
                   .arg(i, 5, 10, QLatin1Char('0')),
               QDateTime(QDate(2026, 3, 5), QTime(0, 0)).addSecs(i));
      add.run();
      add.raw().reset();
    }
  });
  b.db->queue().writeWithoutTransaction([](DatabaseConnection& c) {
    // Moves the pages still in the write-ahead log into the main file, whose size is tested next.
    // SQLite refuses a checkpoint inside a transaction, hence the write without one.
    Query checkpoint = c.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    checkpoint.step();
  });
  // The condition the measure rests on: in a library mapped whole, pages are read through the
  // mapping and not through SQLite's own cache, and the memory would hardly move whatever the
  // choice did.
  ASSERT_GT(QFileInfo(b.db->queue().path()).size(), DatabaseConnection::mostMappedBytes);
  b.db->aiProgress();  // the counts folded: a write of their own, not the choice's

  std::mutex asking;
  QStringList asked;
  sqlite3_int64 mostHeld = 0, before = 0;
  b.describer->services().describeFile = [&](const QString& path, MediaKind, const std::optional<LocalAI>&,
                                             const QStringList&, const KeywordRules&) {
    std::lock_guard guard(asking);
    // Read at each description, just after a choice of clips: the highest use since the mark was
    // reset, less what was already held before the kick.
    mostHeld = std::max(mostHeld, sqlite3_memory_highwater(0) - before);
    asked << QFileInfo(path).fileName();
    return std::optional<ClipDescriber::Result>();
  };
  // The mark is brought down to the present use before the base is read; otherwise the peak of the
  // 60,000 insertions would be counted as the choice's.
  sqlite3_memory_highwater(1);
  before = sqlite3_memory_used();
  b.describer->kick();
  // Fifty clips asked for means that a second choice was made with the first 25 failures to leave
  // out.
  ASSERT_TRUE(waitUntil(
      [&] {
        std::lock_guard guard(asking);
        return asked.size() >= 2 * AIDescriber::itemsPerPass;
      },
      60000));
  // Ends the run after the clip in hand; it would otherwise go on through all 60,000. The lock is
  // then held for the comparison, since a description may still arrive.
  b.settings.aiDescribe = false;
  std::lock_guard guard(asking);
  QStringList newest;
  // Counts down from IMG_59999 for as many names as were asked for, so a clip taken twice or
  // skipped shifts the list and shows.
  for (int i = files - 1; newest.size() < asked.size(); --i)
    newest << QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
  EXPECT_EQ(asked, newest) << "newest first, a failed one never again";
  // The bound is 4 MiB, or 4,194,304 bytes.
  EXPECT_LT(mostHeld, 4 << 20) << "SQLite's memory grew by " << mostHeld << " bytes while choosing";
}

TEST(AIDescriber, ACopyThatSlowsDuringAPassPausesItBeforeItsNextClip) {
  struct Case {
    const char* what;
    QList<QList<double>> ticksDuringPass;  // each tick's running copies
    bool paused;
  };
  // Speeds of copies running together are added: 40 + 29 = 69 MB/s is under 70 % of the baseline
  // of 100 and pauses, while 70 exactly does not. In the last case a tick without copies drops the
  // baseline, so the 10 MB/s that follow are compared with nothing.
  const QList<Case> cases{
      {"69 of 100 MB/s", {{40e6, 29e6}}, true},
      {"70 of 100 MB/s", {{70e6}}, false},
      {"the copies stopped: the baseline is forgotten", {{}, {10e6}}, false},
  };
  for (const Case& c : cases) {
    Bench b;
    const Bench::Held held = b.twoClipsHeldUntilReleased();
    const auto release = held.release;
    const auto asked = held.asked;
    b.speeds = {100e6};
    b.describer->watchCopies();  // no pass yet: the baseline
    b.speeds = {60e6};
    b.describer->watchCopies();  // a slower copy before the pass never lowers it
    b.describer->kick();
    ASSERT_TRUE(waitUntil([&] { return *asked == 1; })) << c.what;
    // The ticks come while the first clip is held, so the slowing is noticed during the pass and
    // can act only before the second clip.
    for (const QList<double>& tick : c.ticksDuringPass) {
      b.speeds = tick;
      b.describer->watchCopies();
    }
    *release = true;
    ASSERT_TRUE(waitUntil([&] { return b.passes >= 1; })) << c.what;
    const QStringList pauses = logLines(QStringLiteral("pause de 5 min"));
    if (c.paused) {
      EXPECT_EQ(pauses, QStringList{QStringLiteral(
                            "Analyse IA : pause de 5 min, une copie ralentissait (69 Mo/s au lieu de 100)")})
          << c.what;
      // The pause is 300,000 ms; the margin of 10 s is for a slow computer.
      EXPECT_GT(b.describer->pauseLeftMs(), 290'000) << c.what;
      QTest::qWait(200);
      EXPECT_EQ(*asked, 1) << c.what << ": the second clip waits for the end of the pause";
      // A kick during the pause must not start a pass either.
      b.describer->kick();
      QTest::qWait(100);
      EXPECT_FALSE(b.describer->running()) << c.what;
    } else {
      EXPECT_TRUE(pauses.isEmpty()) << c.what;
      ASSERT_TRUE(waitUntil([&] { return *asked == 2; })) << c.what;
    }
    // The log is kept from case to case unless removed, and the next one would read this one's
    // pause.
    QFile::remove(ErrorLog::path());
  }
}

// The pause after a slowing copy lasts its time on the computer's steady clock: the wall clock set forward (a clock
// put right) does not end it early, set back does not stretch it for as long. The scenes run in a child of this
// program whose wall clock libfaketime moves as the file given to it says.
TEST(AIDescriber, APauseLastsItsTimeWhateverTheWallClockDoes) {
  // Without a clock file this is the ordinary run: it starts the program again as a child under
  // libfaketime and hands on its outcome. In the child the name is set and the scenes below are
  // played.
  const QString clockFile = vantel::test::movedClockFile();
  if (clockFile.isEmpty()) return vantel::test::runWithMovedClock();
  struct Case {
    const char* what;
    const char* clock;  // libfaketime's offset once the pause has begun
  } cases[] = {{"set forward ten minutes", "+600"}, {"set back five hours", "-18000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(vantel::test::writeFile(clockFile, "+0"));
    Bench b;
    // The last value cuts the pause to 1.5 s, so that its end can be waited for.
    b.describer->setDelays({50, 50, 20'000, 1'500});
    const Bench::Held held = b.twoClipsHeldUntilReleased();
    const auto release = held.release;
    const auto asked = held.asked;
    b.speeds = {100e6};
    b.describer->watchCopies();
    b.describer->kick();
    ASSERT_TRUE(waitUntil([&] { return *asked == 1; }));
    // Half the baseline, well under the 70 % limit, while the first clip is still held.
    b.speeds = {50e6};
    b.describer->watchCopies();  // the pause begins
    *release = true;
    ASSERT_TRUE(waitUntil([&] { return b.passes >= 1; }));
    // Moved only once the pause has begun. Measured by the wall clock, +600 s would end it at once
    // and -18,000 s would stretch it by five hours.
    ASSERT_TRUE(vantel::test::writeFile(clockFile, c.clock));
    b.describer->kick();
    // 300 ms is well inside the 1.5 s pause, so the kick just made must have started nothing.
    QTest::qWait(300);
    EXPECT_EQ(*asked, 1) << "described during the pause";
    // With the 300 ms already spent this makes 1.8 s, past the end of the pause: the next kick has
    // to be heard.
    QTest::qWait(1'500);
    b.describer->kick();
    EXPECT_TRUE(waitUntil([&] { return *asked == 2; }, 3'000)) << "still paused after its time";
    QFile::remove(ErrorLog::path());
  }
  ASSERT_TRUE(vantel::test::writeFile(clockFile, "+0"));
}

TEST(AIDescriber, ADiskPluggedInWhileTheNextClipsAreLookedForIsLookedOnOnceThatChoiceFindsNothing) {
  Bench b;
  b.disk(QStringLiteral("D-A"));
  const QString later = b.disk(QStringLiteral("D-B"), false);
  const qint64 clip = b.file(QStringLiteral("D-B"), QStringLiteral("B.mov"));
  auto asked = std::make_shared<std::atomic<int>>(0);
  b.describer->services().describeFile = [asked](const QString&, MediaKind, const std::optional<LocalAI>&,
                                                 const QStringList&, const KeywordRules&) {
    ++*asked;
    return std::optional(said(QStringLiteral("Un plan.")));
  };
  // The choice's reads wait while a write holds the library.
  std::atomic<bool> holding{false}, release{false};
  // The write is held on a thread of its own, because the test must go on kicking from the main
  // one.
  std::thread writer([&] {
    b.db->queue().write([&](DatabaseConnection&) {
      holding = true;
      while (!release) QThread::msleep(5);
    });
  });
  // Freed whatever ends the test.
  const auto freeWriter = qScopeGuard([&] {
    release = true;
    if (writer.joinable()) writer.join();
  });
  ASSERT_TRUE(waitUntil([&] { return holding.load(); }));
  bool ended = false;
  // Declared after ended and so destroyed before it: the connection goes with it, and a later
  // signal cannot write to a variable that is gone.
  QObject context;
  QObject::connect(b.describer.get(), &AIDescriber::runEnded, &context, [&] { ended = true; });
  b.describer->kick();  // looks on D-A alone
  // Gives the first choice time to start with D-A alone, before the second disk appears.
  QTest::qWait(50);
  // D-B comes while that choice is being made.
  b.volumes.append(VolumeIdentity{QStringLiteral("D-B"), QStringLiteral("D-B"), true, later});
  {
    std::lock_guard guard(*b.lock);
    b.mounted->insert(QStringLiteral("D-B"));
  }
  // Comes while the first choice is blocked. That choice will find nothing, since the only clip is
  // on D-B, so this kick has to be remembered and a new choice made.
  b.describer->kick();
  release = true;
  writer.join();
  ASSERT_TRUE(waitUntil([&] { return ended; }));
  EXPECT_TRUE(waitUntil([&] { return b.db->aiDescription(clip).has_value(); }, 10000))
      << "the kick that came during the choice was lost";
  EXPECT_EQ(*asked, 1);
}

TEST(AIDescriber, SwitchedOffItStopsBeforeTheNextClipAndAnImportKicksItLater) {
  Bench b;
  const Bench::Held held = b.twoClipsHeldUntilReleased();
  const auto release = held.release;
  const auto asked = held.asked;
  b.describer->kick();
  ASSERT_TRUE(waitUntil([&] { return *asked == 1; }));
  b.describer->kick();  // a pass runs: nothing more
  b.settings.aiDescribe = false;
  *release = true;
  ASSERT_TRUE(waitUntil([&] { return b.passes == 1; }));
  // Longer than the 50 ms waits set by the Bench, so a next clip or pass would have shown by now.
  QTest::qWait(200);
  EXPECT_EQ(*asked, 1);
  b.describer->kick();
  QTest::qWait(100);
  EXPECT_EQ(*asked, 1) << "off, a kick does nothing";

  b.settings.aiDescribe = true;
  // Only the import's wait is lengthened, to a second: the clip left over must be untouched 100 ms
  // after importFinished and described later without another kick.
  b.describer->setDelays({1000, 50});
  b.describer->importFinished();
  QTest::qWait(100);
  EXPECT_EQ(*asked, 1) << "the import's kick waits";
  ASSERT_TRUE(waitUntil([&] { return *asked == 2; }));
}

TEST(AIDescriber, TheStatusCountsDescribedClipsAndTheDisksAwayMostWaitingFirst) {
  Bench b;
  b.disk(QStringLiteral("D-HERE"));
  b.disk(QStringLiteral("D-A"), false);
  b.disk(QStringLiteral("D-B"), false);
  const qint64 here = b.file(QStringLiteral("D-HERE"), QStringLiteral("H.mov"));
  b.file(QStringLiteral("D-HERE"), QStringLiteral("H2.mov"));
  b.file(QStringLiteral("D-A"), QStringLiteral("A1.mov"));
  // Two clips that count and one sound file that does not. With H, H2 and A1 this makes the five
  // of the status, one of them described.
  for (const char* name : {"B1.mov", "B2.jpg", "B3.wav"})
    b.file(QStringLiteral("D-B"), QString::fromLatin1(name),
           QByteArray(name).endsWith("wav")   ? MediaKind::audio
           : QByteArray(name).endsWith("jpg") ? MediaKind::photo
                                              : MediaKind::video);
  // A disk with a label is listed by it, and one without by its uuid.
  b.db->setVolumeLabel(QStringLiteral("D-A"), QStringLiteral("Tournage A"));
  b.db->saveAIDescription(here, QStringLiteral("Ici."), {}, QStringLiteral("Vision"));
  // Switched off, so that refreshStatus alone is at work and no pass changes the counts.
  b.settings.aiDescribe = false;
  b.describer->refreshStatus();
  ASSERT_TRUE(waitUntil([&] { return b.describer->status().has_value(); }));
  EXPECT_EQ(b.describer->status(), std::make_pair(1, 5)) << "audio is never described";
  // Three clips wait on absent disks: two on D-B, listed first, and one on the disk labelled
  // "Tournage A".
  EXPECT_EQ(b.describer->offline(), (AIDescriber::Offline{3, {QStringLiteral("D-B"), QStringLiteral("Tournage A")}}));
}

}  // namespace

namespace {

TEST(AIDescriber, AKickWithNothingToDescribeReadsOnlyTheCounts) {
  Bench b;
  b.disk(QStringLiteral("M1"));
  b.disk(QStringLiteral("LOIN"), false);
  QList<qint64> ids;
  for (int i = 0; i < 3000; ++i)
    ids << b.file(i % 2 ? QStringLiteral("M1") : QStringLiteral("LOIN"), QStringLiteral("A/C%1.MOV").arg(i));
  // Written straight into the table: what is tested is a kick on a library already described, not
  // the way it became so.
  b.db->queue().write([&](DatabaseConnection& c) {
    for (qint64 id : std::as_const(ids))
      c.prepare("INSERT INTO aiInfo(fileID, description, model, date) VALUES (?, 'x', 'Vision', '2026-03-05')")
          .bind(id)
          .run();
  });
  // Besides checking the numbers, this brings the kept counts up to date before the steps are
  // counted, so that work is not charged to the kick.
  EXPECT_EQ(b.db->aiProgress(), (std::pair<int, int>(3000, 3000)));
  const fixture::SqliteSteps steps(*b.db);
  ASSERT_TRUE(b.runToTheEnd());
  // The run ends without having begun a pass: runEnded comes, but running never went on and off.
  EXPECT_EQ(b.passes, 0);
  EXPECT_LT(steps.count(), 3000) << "a walk of 3,000 files takes tens of thousands";
}

// Clips waiting on an unplugged disk, none with an image in the cache: a pass has nothing it could describe, and
// does not walk the library to find so; once one of them has frames, it is found and described.
TEST(AIDescriber, ClipsAwayWithoutCachedImagesAreNotLookedForAtEveryKick) {
  Bench b;
  b.disk(QStringLiteral("M1"));
  // The underscore is deliberate: cache names use the same sign between disk, id and index, so the
  // uuid's own one must not be taken for a separator.
  b.disk(QStringLiteral("LOIN_2"), false);
  QList<qint64> ids;
  for (int i = 0; i < 3000; ++i) ids << b.file(QStringLiteral("LOIN_2"), QStringLiteral("A/C%1.MOV").arg(i));
  const qint64 newest =
      b.file(QStringLiteral("LOIN_2"), QStringLiteral("A/D0.MOV"), MediaKind::video, "2026-03-06T10:00:00");
  b.db->aiProgress();  // the kept counts are made once
  // Images of a mounted disk's file and of a described clip on another disk away change nothing.
  b.disk(QStringLiteral("FINI"), false);
  const qint64 done = b.file(QStringLiteral("FINI"), QStringLiteral("B/E.MOV"));
  b.db->saveAIDescription(done, QStringLiteral("Déjà vu."), {}, ClipDescriber::thumbnailsModel);
  const QString cache = b.thumbnails->cacheDir();
  QDir().mkpath(cache);
  // A file id that belongs to LOIN_2, under the name of the mounted disk M1: the image must not
  // make that clip look as if it had frames.
  ASSERT_TRUE(vantel::test::writeFile(cache + QStringLiteral("/M1_%1_0.jpg").arg(ids[5]), "jpeg"));
  ASSERT_TRUE(vantel::test::writeFile(cache + QStringLiteral("/FINI_%1_1.jpg").arg(done), "jpeg"));
  {
    fixture::SqliteSteps steps(*b.db);
    // Kicked twice, as the second must be no dearer than the first.
    for (int kick = 0; kick < 2; ++kick) {
      steps.restart();
      ASSERT_TRUE(b.runToTheEnd());
      EXPECT_LT(steps.count(), 3000) << "kick " << kick << ": a walk of 200 files takes tens of thousands";
    }
  }
  EXPECT_EQ(b.passes, 0);
  QStringList framesAsked;
  b.describer->services().describeFrames = [&](const QStringList& given, const KeywordRules&) {
    framesAsked << given;
    return std::optional(ClipDescriber::Result{QStringLiteral("Vu en vignettes."), {}, ClipDescriber::thumbnailsModel});
  };
  const QString frame = cache + QStringLiteral("/LOIN_2_%1_1.jpg").arg(newest);
  // The stub is ready first, then the frame appears. One image for one waiting clip is enough for
  // the next kick to begin a pass and describe that clip alone.
  ASSERT_TRUE(vantel::test::writeFile(frame, "jpeg"));
  ASSERT_TRUE(b.runToTheEnd());
  EXPECT_EQ(framesAsked, QStringList{frame});
  EXPECT_EQ(b.db->aiDescription(newest), QStringLiteral("Vu en vignettes."));
}

TEST(AIDescriber, ItsGoingGivesUpTheModelServersAnswer) {
  Bench b;
  const QString root = b.disk(QStringLiteral("D-T7"));
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkGreen);
  ASSERT_TRUE(image.save(root + QStringLiteral("/IMG_0001.jpg"), "JPEG"));
  const qint64 id = b.file(QStringLiteral("D-T7"), QStringLiteral("IMG_0001.jpg"), MediaKind::photo);
  ai_test::FakeModelServer server;
  // Far longer than the 5 s allowed below, and within the 180 s a request may take by default, so
  // neither an answer nor a timeout can be what ends the wait.
  server.delayMs = 20000;
  const QString address = server.address();
  b.describer->services().findOllama = [address](const QString&) {
    return LocalAI::make(address, QStringLiteral("llava:7b"));
  };
  b.describer->kick();
  // The request must have reached the server before the describer goes; otherwise the test would
  // only show that a pass not yet begun can be dropped.
  ASSERT_TRUE(waitUntil([&] { return server.generated == 1; }));
  QElapsedTimer clock;
  clock.start();
  b.describer.reset();
  // The application's end waits for the pool: the request must not keep it for the server's answer.
  EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
  EXPECT_LT(clock.elapsed(), 5000);
  // The server did not fail: the clip is asked again at the next launch, not filed with what was seen here alone.
  EXPECT_EQ(b.db->aiDescription(id), std::nullopt);
}

}  // namespace
