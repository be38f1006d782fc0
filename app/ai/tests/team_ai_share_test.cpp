/*
 * Runs a team directory and several simulated computers in one process to test how they share the
 * work of describing clips. Each computer has its own library, settings and thumbnails, and
 * reaches the directory through a client whose requests are counted. Work advances when a test
 * asks for a cycle: the asker hands clips out, the helper's cycle takes and describes them through
 * a fake model server, and the asker's next cycle collects the answers. Where one side is not
 * under test, its packets are sealed by hand and either passed straight to the reader or sent
 * through a bare client.
 */
#include "app/ai/team_ai_share.h"

#include "app/ai/tests/fake_model_server.h"
#include "core/database/database_connection.h"
#include "core/database/tests/library_fixture.h"
#include "core/library/library.h"
#include "core/team/team_home_server.h"
#include "core/team/team_invitation.h"
#include "core/team/tests/local_directory.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

#include <mutex>
#include <random>

using namespace Qt::StringLiterals;
using vantel::test::waitUntil;

namespace {

const QString kDisk = u"DISQUE-A"_s;

// The shade must stay within 0 to 255 because it sets both red and, inverted, blue: 20 gives (20,
// 120, 235). Different shades give different bytes, which lets a test tell by equality which
// pictures were kept.
QByteArray jpegFrame(int shade) {
  QImage image(160, 90, QImage::Format_RGB32);
  image.fill(QColor(shade, 120, 255 - shade));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes;
}

// One team directory in this process, with the requests it was sent.
struct Directory {
  QString folder = vantel::test::makeTempDir(u"annuaire"_s);
  // Initialised from `folder`, so it has to stay declared after it.
  TeamHomeServer server{folder};
  TeamKey key = TeamKey::random();
  QString team;
  int requests = 0;

  // The counting callback holds `this`: the directory must outlive the clients it gives out and
  // must not be moved. Tests therefore declare it before their computers.
  TeamClient client(const std::optional<QString>& token) {
    return TeamClient(team_test::directoryUrl(), token, std::nullopt,
                      team_test::inProcess(server, [this](const TeamClient::Request&) { ++requests; }));
  }
  // The first member makes the team; the others join through an invitation.
  AIShare::Team member(const QString& computer) {
    const QString token = TeamClient::newToken();
    // An empty `team` marks the first call. That computer's token is kept as `admin` and signs the
    // invitations for the later ones, so in a test with two members ORDI-A creates the team and
    // ORDI-B joins it.
    if (team.isEmpty()) {
      team = client(std::nullopt).createTeam(server.newInstallCode(), computer, token).first;
      admin = token;
    } else {
      // The directory is given the lookup and the packet, while the joiner works its lookup out
      // again from the invitation code; both must come from the same invitation.
      const auto made = TeamInvitation::make(key, false);
      client(admin).invite(made.lookup, made.packet, TeamRole::membre, false);
      client(std::nullopt).join(TeamInvitation::keys(made.code)->lookup, computer, token);
    }
    // Members differ by computer name and token but share one key, which is what lets one open
    // what another sealed.
    return {team, computer, client(token), key};
  }
  QString admin;
};

// One computer of the team: its library, its thumbnails, its settings and its sharing.
struct Computer {
  AppSettings settings;
  std::shared_ptr<AppDatabase> db = Library::inMemory();
  QString folder = vantel::test::makeTempDir(u"poste"_s);
  // Default tools are enough here, since `clip()` writes the frames straight into the cache
  // directory.
  std::shared_ptr<const ThumbnailGenerator> thumbnails =
      std::make_shared<ThumbnailGenerator>(folder + u"/vignettes"_s, ThumbnailGenerator::Tools{});
  std::optional<AIShare::Team> team;
  std::optional<LocalAI> ollama;
  // The host callbacks read these at each call, so a test can change them between two cycles
  // without rebuilding the sharing object.
  bool event = false, transfer = false, describing = false, open = true;
  QStringList logged;
  // Held by shared pointer because the describe service keeps its own copies of both pointers. The
  // mutex guards the list between that service and `pictures()`.
  std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
  std::shared_ptr<QList<int>> described = std::make_shared<QList<int>>();  // pictures given to the model
  // Declared last so that it is destroyed first, while the members its callbacks read through
  // `this` still exist.
  std::unique_ptr<AIShare> share;

  // The callbacks capture `this`, so a computer must stay at the address where it was built.
  explicit Computer(std::optional<AIShare::Team> member) : team(std::move(member)) {
    AIShare::Host host;
    host.settings = [this]() -> const AppSettings& { return settings; };
    host.eventActive = [this] { return event; };
    host.transferRunning = [this] { return transfer; };
    host.db = [this] { return open ? db : nullptr; };
    host.thumbnails = [this] { return thumbnails; };
    host.team = [this] { return team; };
    host.describerRunning = [this] { return describing; };
    host.log = [this](const QString& line) { logged << line; };
    share = std::make_unique<AIShare>(host);
    // The value is captured by copy, and is still empty here: a new computer has no model until
    // `useModel()` is called.
    share->services().findOllama = [found = ollama](const QString&) { return found; };
    // Notes how many pictures were passed, then runs the real describer. The inner scope releases
    // the mutex before that call, so a slow model reply does not block `pictures()`.
    share->services().describe = [lock = lock, described = described](const QList<QByteArray>& images,
                                                                      const LocalAI& server, const QStringList& hints,
                                                                      const KeywordRules& rules) {
      {
        std::lock_guard g(*lock);
        described->append(int(images.size()));
      }
      return ClipDescriber::describe(images, server, hints, rules);
    };
  }
  // Setting `ollama` alone would change nothing, as the earlier lambda holds its own copy; the
  // service has to be replaced as well.
  void useModel(const QString& address) {
    ollama = LocalAI::make(address, u"llava:7b"_s);
    share->services().findOllama = [found = ollama](const QString&) { return found; };
  }
  // A clip described from its thumbnails, with that many cached frames.
  qint64 clip(const QString& path, int frames) {
    // The description is stored under the thumbnails model, which is the state a clip is in before
    // a better model has seen it. `model()` later shows whether that was replaced.
    const qint64 id = *fixture::addFile(*db, kDisk, path, 1000).id;
    db->saveAIDescription(id, u"Vignettes"_s, {}, ClipDescriber::thumbnailsModel);
    FileRow row;
    row.file.id = id;
    row.volume.uuid = kDisk;
    // Frames are numbered from 1, and the shade grows by 20 each time, so 12 frames is the most
    // that keeps it in range. Zero frames leaves the clip without any cached picture.
    for (int i = 1; i <= frames; ++i)
      EXPECT_TRUE(vantel::test::writeFile(thumbnails->cacheDir() + u'/' + ThumbnailGenerator::stem(row, i) + u".jpg"_s,
                                          jpegFrame(20 * i)));
    return id;
  }
  // One tick; true when it ran a cycle, which is then waited for.
  bool cycle() {
    // Relies on `tick()` having marked the object busy before it returns when it starts a cycle. A
    // wait that times out fails the test but still returns true.
    share->tick();
    if (!share->busy()) return false;
    EXPECT_TRUE(waitUntil([&] { return !share->busy(); }));
    return true;
  }
  // Returns an empty string when the clip has no AI row.
  QString model(qint64 id) const {
    return db->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT model FROM aiInfo WHERE fileID = ?");
      q.bind(id);
      return q.step() ? q.text(0) : QString();
    });
  }
  QList<int> pictures() const {
    std::lock_guard g(*lock);
    return *described;
  }
};

// The binding ties the packet to the team, the asking computer and the task id, so the id given
// here must be the one the task is sent under.
QByteArray request(const AIShare::Team& by, const QString& id, const QJsonArray& images, const QJsonArray& hints) {
  const QJsonObject payload{{u"images"_s, images}, {u"hints"_s, hints}};
  return TeamTasks::seal(payload, by.key, TeamTasks::requestBinding(by.team, by.computer, id));
}

QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

}  // namespace

// A computer without a model hands its clips to a teammate that has one; the answers come back marked as made
// elsewhere and are found by the library search.
TEST(AIShare, ATeammateWithAModelDescribesTheClipsOfAComputerWithout) {
  ai_test::FakeModelServer model;
  model.keywords = {u"danse"_s, u"guirlandes"_s};
  Directory d;
  Computer a(d.member(u"ORDI-A-0001"_s));
  Computer b(d.member(u"ORDI-B-0001"_s));
  b.useModel(model.address());

  // Eight cached frames are cut to three pictures and a single one is sent as it is, hence the
  // counts 1 and 3 checked below.
  const qint64 many = a.clip(u"P-Fete/CARTE-1/A001.mov"_s, 8);
  const qint64 one = a.clip(u"P-Fete/CARTE-1/A002.mov"_s, 1);
  const qint64 bare = a.clip(u"P-Fete/CARTE-1/A003.mov"_s, 0);  // no cached frame: not sent
  a.db->addKeywords({u"mariage"_s}, {many});

  ASSERT_TRUE(a.cycle());
  EXPECT_EQ(a.share->sent(), 2);
  EXPECT_EQ(a.db->pendingAITasks(), 2);
  // The counter adds up over cycles, so a second handing out would show as 4.
  ASSERT_TRUE(a.cycle());  // handed out already: not again
  EXPECT_EQ(a.share->sent(), 2);

  b.describing = true;  // its own describer runs: no help
  ASSERT_TRUE(b.cycle());
  EXPECT_EQ(b.share->helped(), 0);
  b.describing = false;
  ASSERT_TRUE(b.cycle());
  EXPECT_EQ(b.share->helped(), 2);
  EXPECT_EQ(b.share->sent(), 0) << "a computer with a model never hands out its own clips";
  QList<int> pictures = b.pictures();
  std::sort(pictures.begin(), pictures.end());
  EXPECT_EQ(pictures, (QList<int>{1, 3}));

  ASSERT_TRUE(a.cycle());
  EXPECT_EQ(a.share->received(), 2);
  EXPECT_EQ(a.db->pendingAITasks(), 0);
  for (qint64 id : {many, one}) {
    // Only the start is compared, which leaves room for text stored after the model's description.
    EXPECT_EQ(a.db->aiDescription(id).value_or(QString()).left(model.description.size()), model.description);
    EXPECT_EQ(a.model(id), u"Vision + Ollama llava:7b (autre ordinateur)"_s);
  }
  EXPECT_EQ(a.model(bare), ClipDescriber::thumbnailsModel);
  QList<qint64> found;
  for (const FileRow& r : a.db->search(u"guirlandes"_s)) found << r.identity();
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (QList<qint64>{many, one}));
  EXPECT_TRUE(a.logged.isEmpty()) << a.logged.join(u'\n').toStdString();
  EXPECT_TRUE(b.logged.isEmpty()) << b.logged.join(u'\n').toStdString();
}

// A teammate's task is read within bounds: three pictures at most, the rest never decoded; a picture too large
// is left out before it is decoded; a packet too large, of another key or another task is not read at all.
TEST(AIShare, ATeammatesTaskIsReadWithinBounds) {
  Directory d;
  const AIShare::Team asker = d.member(u"ORDI-A-0001"_s);
  const AIShare::Team helper = d.member(u"ORDI-B-0001"_s);
  const QByteArray f1 = jpegFrame(10), f2 = jpegFrame(90), f3 = jpegFrame(170), f4 = jpegFrame(250);
  // Four base64 characters carry three bytes, so this decodes to slightly more than the bound: for
  // a bound of 100 it would be 33 * 4 + 8 = 140 characters, or 105 bytes.
  const QString huge = QString(ClipDescriber::maxReceivedBytes / 3 * 4 + 8, u'A');
  auto task = [&](const QString& id, const QByteArray& packet) { return TeamTasks::Task{id, asker.computer, packet}; };
  struct Case {
    const char* what;
    TeamTasks::Task task;
    // No value means the whole task is refused, which differs from a task that is read with some
    // pictures left out.
    std::optional<QList<QByteArray>> images;
  } cases[] = {
      {"five pictures, the last two not even base64",
       task(u"T1"_s, request(asker, u"T1"_s, {base64(f1), base64(f2), base64(f3), u"%%%"_s, 7}, {u"fête"_s})),
       QList<QByteArray>{f1, f2, f3}},
      {"a picture too large, left out", task(u"T2"_s, request(asker, u"T2"_s, {huge, base64(f2), base64(f4)}, {})),
       QList<QByteArray>{f2, f4}},
      {"no hints",
       task(u"T3"_s, TeamTasks::seal(QJsonObject{{u"images"_s, QJsonArray{base64(f1)}}}, asker.key,
                                     TeamTasks::requestBinding(asker.team, asker.computer, u"T3"_s))),
       std::nullopt},
      {"another task's packet", task(u"T4"_s, request(asker, u"T1"_s, {base64(f1)}, {})), std::nullopt},
      {"another key",
       task(u"T5"_s, request({asker.team, asker.computer, asker.client, TeamKey::random()}, u"T5"_s, {base64(f1)}, {})),
       std::nullopt},
      {"a packet past the bound", task(u"T6"_s, QByteArray(AIShare::maxTaskPacket + 1, 'x')), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto read = AIShare::readRequest(c.task, helper);
    EXPECT_EQ(read ? std::optional(read->images) : std::nullopt, c.images) << c.what;
  }
  EXPECT_EQ(AIShare::readRequest(cases[0].task, helper)->hints, QStringList{u"fête"_s});
}

// Through the directory: a task of five pictures is described from its first three.
TEST(AIShare, AHelperDescribesATaskOfTooManyPicturesFromItsFirstThree) {
  ai_test::FakeModelServer model;
  Directory d;
  const AIShare::Team asker = d.member(u"ORDI-A-0001"_s);
  Computer b(d.member(u"ORDI-B-0001"_s));
  b.useModel(model.address());
  QJsonArray images;
  for (int i = 0; i < 4; ++i) images.append(base64(jpegFrame(40 * i)));
  images.append(u"pas une image"_s);
  // The same string must serve as the task's id and in its binding, or the helper could not open
  // the packet.
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  asker.client.addTasks({{id, request(asker, id, images, {})}});
  ASSERT_TRUE(b.cycle());
  EXPECT_EQ(b.share->helped(), 1);
  EXPECT_EQ(b.pictures(), QList<int>{3});
  const auto done = asker.client.doneTasks();
  ASSERT_EQ(done.size(), 1);
  // The answer is bound to the team and the task id, without a computer name. Its model name
  // carries no mark of another computer; the first test shows that mark on the asker's stored row.
  const auto answer =
      TeamTasks::open<TeamTasks::Answer>(done[0].second, asker.key, TeamTasks::answerBinding(asker.team, id));
  EXPECT_EQ(answer.model, u"Vision + Ollama llava:7b"_s);
}

// What stops a tick before anything is asked of the directory.
TEST(AIShare, TicksThatDoNothing) {
  struct Case {
    const char* what;
    std::function<void(Computer&)> set;
  } cases[] = {
      {"descriptions off", [](Computer& c) { c.settings.aiDescribe = false; }},
      {"a shoot running", [](Computer& c) { c.event = true; }},
      {"the team paused", [](Computer& c) { c.settings.teamPaused = true; }},
      {"a copy running", [](Computer& c) { c.transfer = true; }},
      {"the library closed", [](Computer& c) { c.open = false; }},
      {"no team", [](Computer& c) { c.team.reset(); }},
  };
  Directory d;
  const AIShare::Team member = d.member(u"ORDI-A-0001"_s);
  for (const Case& c : cases) {
    Computer a(member);
    // Gives each case something to hand out, so that silence comes from the setting and not from
    // an empty library.
    a.clip(u"P-Fete/CARTE-1/A001.mov"_s, 3);
    c.set(a);
    const int before = d.requests;
    EXPECT_FALSE(a.cycle()) << c.what;
    EXPECT_EQ(d.requests, before) << c.what;
  }
  // A tick while a cycle runs starts none.
  Computer a(member);
  // This computer has no clips and no model, so a cycle costs one request; a second cycle would
  // raise the count further.
  const int before = d.requests;
  a.share->tick();
  ASSERT_TRUE(a.share->busy());
  a.share->tick();
  EXPECT_TRUE(waitUntil([&] { return !a.share->busy(); }));
  EXPECT_EQ(d.requests, before + 1) << "one cycle: its collection only";
}

// Forty tasks out stop the handing out; thirty-nine let a whole round of twenty go.
TEST(AIShare, HandsOutNothingWithFortyTasksOut) {
  Directory d;
  const AIShare::Team member = d.member(u"ORDI-A-0001"_s);
  // The limit is checked before a round and does not shorten it: 39 tasks out plus 20 new ones
  // makes 59. The 25 clips exceed a round, so 20 is the round's own bound.
  for (int out : {40, 39}) {
    Computer a(member);
    QList<std::pair<QString, qint64>> tasks;
    for (int i = 0; i < out; ++i)
      tasks << std::pair{u"ANCIENNE-%1"_s.arg(i), *fixture::addFile(*a.db, kDisk, u"P-A/old%1.mov"_s.arg(i), 1).id};
    a.db->recordAITasks(tasks);
    for (int i = 0; i < 25; ++i) a.clip(u"P-Fete/CARTE-1/B%1.mov"_s.arg(i), 1);
    ASSERT_TRUE(a.cycle());
    EXPECT_EQ(a.share->sent(), out == 40 ? 0 : 20) << out;
  }
}

// Answers come back whatever the sharing settings; one for a task this computer does not know is acknowledged and
// forgotten, and stores nothing.
TEST(AIShare, CollectsAnswersEvenWithSharingOffAndDropsUnknownOnes) {
  Directory d;
  Computer a(d.member(u"ORDI-A-0001"_s));
  const AIShare::Team helper = d.member(u"ORDI-B-0001"_s);
  const qint64 id = a.clip(u"P-Fete/CARTE-1/A001.mov"_s, 2);
  ASSERT_TRUE(a.cycle());
  ASSERT_EQ(a.share->sent(), 1);
  const QString asked = helper.client.takeTasks(3).value(0).id;
  ASSERT_FALSE(asked.isEmpty());
  // A clip that could be handed out, so that the count staying at 1 shows the setting at work.
  a.clip(u"P-Fete/CARTE-1/A002.mov"_s, 2);
  a.settings.aiShareOwn = false;
  a.settings.aiHelpOthers = false;
  auto answer = [&](const QString& task, const QString& text) {
    const TeamTasks::Answer said{text, {u"danse"_s, u"image"_s}, u"Vision + Ollama llava:7b"_s};
    return TeamTasks::Item{task,
                           TeamTasks::seal(said.toJson(), helper.key, TeamTasks::answerBinding(helper.team, task))};
  };
  // The directory takes answers only to tasks it gave out: an unknown one stands for a task this computer forgot.
  a.db->removeAITasks({asked});
  helper.client.sendResults({answer(asked, u"Oubliée"_s)});
  ASSERT_TRUE(a.cycle());
  EXPECT_EQ(a.share->received(), 0);
  EXPECT_EQ(a.share->sent(), 1) << "sharing off";
  EXPECT_EQ(a.db->aiDescription(id), u"Vignettes"_s);
  EXPECT_TRUE(a.team->client.doneTasks().isEmpty()) << "acknowledged";
}

// A teammate's task is outside input even once it opens with the team key: JSON of any shape, pictures of any text,
// are read within bounds or refused, never a crash.
TEST(AIShare, HostileTasksAreReadWithinBoundsOrRefused) {
  Directory d;
  const AIShare::Team asker = d.member(u"ORDI-A-0001"_s);
  const AIShare::Team helper = d.member(u"ORDI-B-0001"_s);
  // A fixed seed repeats the same rounds on each run, so a reported round number can be replayed.
  std::mt19937 random(3);
  // Gives 0 to `most` - 1 printable ASCII characters, from 0x20 to 0x7e.
  const auto text = [&](int most) {
    QString s(int(random() % most), u' ');
    for (QChar& c : s) c = QChar(char16_t(0x20 + random() % 0x5f));
    return s;
  };
  // None of these is an array, so they serve as wrong shapes for the whole `images` or `hints`
  // value as well as for single pictures.
  const QJsonValue shapes[] = {QJsonValue(), QJsonValue(7), QJsonValue(u"x"_s), QJsonValue(QJsonObject{})};
  for (int round = 0; round < 300; ++round) {
    QJsonArray images;
    // Up to five entries, which goes past the three pictures a helper accepts.
    for (int i = int(random() % 6); i > 0; --i)
      images.append(random() % 3 ? QJsonValue(text(400)) : shapes[random() % 4]);
    QJsonObject body{{u"images"_s, random() % 5 ? QJsonValue(images) : shapes[random() % 4]}};
    if (random() % 2)
      body.insert(u"hints"_s, random() % 2 ? QJsonValue(QJsonArray{text(50), 3}) : shapes[random() % 4]);
    const QString id = u"T"_s + QString::number(round);
    QByteArray packet = TeamTasks::seal(body, asker.key, TeamTasks::requestBinding(asker.team, asker.computer, id));
    // Changes one byte of the sealed packet every seventh round. The new byte may happen to equal
    // the old one, so refusal is not asserted.
    if (round % 7 == 0 && !packet.isEmpty()) packet[int(random() % packet.size())] = char(random());
    const auto read = AIShare::readRequest(TeamTasks::Task{id, asker.computer, packet}, helper);
    if (read) {
      EXPECT_LE(read->images.size(), AIShare::framesSent) << round;
    }
  }
}
