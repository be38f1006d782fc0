// The describer's road: a library of fifty generated clips (ffmpeg's test picture with French words burnt in) and
// photos, one of a person, on two disks; descriptions switched on with clicks on the search page, a blocked word typed
// there; a local model server on loopback that first answers too slowly, then in time. Each clip ends with a
// description found by the library search, typed by keys, both by a word of its burnt-in text and by a keyword the
// server gave; the keyword rules hold on every clip. The classifier is a stand-in (none is shipped); text and people
// are this computer's own, on the describer's own way to each clip.
#include "app/ai/ai_describer.h"
#include "app/ai/tests/fake_model_server.h"
#include "app/ai/tests/lettered_image.h"
#include "app/ai/tests/person_picture.h"
#include "app/entry/tests/user_road_fixture.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/sidebar.h"
#include "app/entry/vantel_app.h"
#include "app/model/library_browser_model.h"
#include "app/root/app_model.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/library/library_view.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/search_page.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/setup_gate.h"
#include "core/database/tests/library_fixture.h"
#include "core/integrations/local_ai.h"
#include "core/integrations/on_device_describer.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

namespace {

using vantel::test::waitUntil;

const QString font = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");

// The test picture with the words in black on a white band across the middle: a short clip gives one frame to read,
// a longer one three.
QProcess* startClip(const QString& path, const QString& words, double seconds) {
  auto* ffmpeg = new QProcess;
  ffmpeg->start(QStringLiteral("ffmpeg"),
                {"-v", "error", "-y", "-f", "lavfi", "-i",
                 QStringLiteral("testsrc=size=640x360:rate=10:duration=%1").arg(seconds), "-vf",
                 QStringLiteral("drawbox=x=0:y=ih/2-60:w=iw:h=120:color=white:t=fill,drawtext=fontfile=%1:text='%2':"
                                "fontsize=64:fontcolor=black:x=(w-tw)/2:y=(h-th)/2")
                     .arg(font, words),
                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
  return ffmpeg;
}

// A classifier standing in for a local model that gives labels: the same labels for every picture, some below the
// minimum confidence, one blocked by default, more than five words in all.
class StandInLabels : public ImageAnalysis {
 public:
  std::optional<QList<Label>> classify(const QImage&) const override {
    return QList<Label>{{"structure", 0.95f}, {"crowd", 0.9f},    {"stage", 0.85f}, {"guitar", 0.8f}, {"night", 0.75f},
                        {"tree", 0.7f},       {"wedding", 0.65f}, {"sky", 0.62f},   {"boat", 0.3f}};
  }
  std::optional<QStringList> text(const QImage& image) const override { return system().text(image); }
  std::optional<int> people(const QImage& image) const override { return system().people(image); }
};

struct Clip {
  QString disk;
  QString path;  // on the disk
  QString words;
  MediaKind kind;
  double seconds = 0.4;  // of a video
  bool person = false;   // a photo of a person, without words
  QString name() const { return QFileInfo(path).fileName(); }
};

// Fifty: RUSH-A is described while the model server is too slow, RUSH-B once it answers; each disk has short and
// longer clips and photos.
QList<Clip> library() {
  const QStringList words{"BALLON ROUGE", "VIEUX PORT",  "CHAPITEAU",  "FANFARE",    "PANIER",      "LANTERNE",
                          "GRANDE ROUE",  "PLAGE",       "TAMBOUR",    "VOILIER",    "MOULIN",      "PHARE",
                          "CERISIER",     "FONTAINE",    "JONGLEUR",   "MARCHE",     "BOULANGERIE", "CATHEDRALE",
                          "GIROUETTE",    "PASSERELLE",  "CARROUSEL",  "TROMPETTE",  "VIOLON",      "ESCALIER",
                          "LAVANDE",      "TOURNESOL",   "HIRONDELLE", "COQUELICOT", "CHALOUPE",    "FALAISE",
                          "GLACIER",      "REMPART",     "PIGEONNIER", "CLOCHER",    "BELVEDERE",   "TONNELLE",
                          "PRAIRIE",      "RUISSEAU",    "CITADELLE",  "KIOSQUE",    "GUIRLANDE",   "ACCORDEON",
                          "MANÈGE",       "CERF-VOLANT", "BROCANTE",   "POTAGER",    "VERGER",      "ORANGERIE",
                          "CHAUDRON",     "CALVAIRE"};
  QList<Clip> clips;
  for (int i = 0; i < 50; ++i) {
    const QString disk = i < 5 ? QStringLiteral("RUSH-A") : QStringLiteral("RUSH-B");
    const QString folder = QStringLiteral("P-Festival/") + disk.back() + u'/';
    const QString number = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    if (i % 3 == 1) {
      clips.append({disk, folder + QStringLiteral("IMG_00") + number + QStringLiteral(".jpg"), words.value(i),
                    MediaKind::photo});
    } else {
      clips.append({disk, folder + QStringLiteral("CLIP") + number + QStringLiteral(".mp4"), words.value(i),
                    MediaKind::video, i % 16 == 2 ? 2.0 : 0.4});
    }
  }
  // The last photo is of a person.
  clips[49].words.clear();
  clips[49].person = true;
  return clips;
}

class DescriberRoad : public ModelTest {
 protected:
  // Events only: the describer's requests wait on the model server, which answers on this thread.
  static void settle() {
    for (int i = 0; i < 6; ++i) QApplication::processEvents();
  }
  void plugIn(const QString& name, const QString& uuid) {
    VolumeInfo v;
    v.mountPoint = volumeFolder(name, false);
    v.uuid = uuid;
    v.label = name;
    fake_.mount(v, {2'000'000'000'000, 4'000'000'000'000});
    settle();
  }
};

QAbstractButton* sidebarItem(MainWindow& window, const QString& title) {
  for (QAbstractButton* b : window.rootView()->sidebar()->itemButtons())
    if (b->text() == title) return b;
  return nullptr;
}

QStringList names(const QList<FileRow>& rows) {
  QStringList out;
  for (const FileRow& r : rows) out << QFileInfo(r.file.relativePath).fileName();
  out.sort();
  return out;
}

}  // namespace

TEST_F(DescriberRoad, ClipsDescribedThroughTheSearchPageAreFoundByTheirTextAndKeywords) {
  ASSERT_TRUE(QFileInfo::exists(font)) << "the font of the burnt-in words is missing";
  QElapsedTimer clock;
  clock.start();

  // The media, made at once, a few ffmpeg at a time.
  const QList<Clip> clips = library();
  const QMap<QString, QString> uuids{{"RUSH-A", "A-0001"}, {"RUSH-B", "B-0002"}};
  std::vector<std::unique_ptr<QProcess>> making;
  const auto finished = [](std::unique_ptr<QProcess>& p) {
    const bool ok = p->waitForFinished(60000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    if (!ok) std::cerr << p->readAllStandardError().toStdString();
    return ok;
  };
  for (const Clip& c : clips) {
    const QString file = volumeFolder(c.disk, false) + u'/' + c.path;
    QDir().mkpath(QFileInfo(file).path());
    if (c.kind == MediaKind::video) {
      if (making.size() == 6) {
        ASSERT_TRUE(finished(making.front())) << "ffmpeg could not make a clip";
        making.erase(making.begin());
      }
      making.emplace_back(startClip(file, c.words, c.seconds));
    } else {
      ASSERT_TRUE((c.person ? personPicture() : letteredImage(c.words)).save(file, "JPG", 90)) << c.path.toStdString();
    }
  }
  for (auto& p : making) ASSERT_TRUE(finished(p)) << "ffmpeg could not make a clip";
  making.clear();
  std::cerr << "describer road: media made in " << double(clock.elapsed()) / 1000 << " s\n";

  // Descriptions off until the page switches them on.
  AppSettings start;
  start.roleSoloMigrated = start.teamShareMigrated = true;
  start.aiDescribe = false;
  start.save();
  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1280, 860);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return model.db() != nullptr; }));
  std::shared_ptr<AppDatabase> db = model.db();
  QMap<QString, qint64> ids;  // by file name
  for (const QString& disk : uuids.keys()) {
    const QString root = volumeFolder(disk, false);
    db->upsertVolume({uuids[disk], disk, true, root}, std::nullopt);
  }
  for (const Clip& c : clips) {
    const QString file = volumeFolder(c.disk, false) + u'/' + c.path;
    ids.insert(c.name(), *fixture::addFile(*db, uuids[c.disk], c.path, QFileInfo(file).size(), c.kind).id);
  }

  // The model server on loopback, first slower than the describer waits; the stand-in classifier.
  ai_test::FakeModelServer server;
  server.description = QStringLiteral("Des gens dansent au festival.");
  server.keywords = {QStringLiteral("danse"), QStringLiteral("fête"), QStringLiteral("machine")};
  server.delayMs = 4000;
  StandInLabels labels;
  AIDescriber& describer = model.describer();
  describer.services().findOllama = [address = server.address()](const QString&) {
    return LocalAI::make(address, QStringLiteral("llava:7b"));
  };
  // The real wait is three minutes; here it is short while the server is to be too slow, then long. Passes follow
  // each other after a second here, five for the user.
  describer.setEngines({&labels, 600});
  describer.setDelays({60'000, 1'000, 20'000});
  plugIn(QStringLiteral("RUSH-A"), uuids["RUSH-A"]);
  settle();
  EXPECT_FALSE(describer.running()) << "descriptions are off: nothing starts";

  // Réglages › Recherche: a word blocked by keys, then descriptions switched on by a click.
  QToolButton* openSettings = nullptr;
  for (QToolButton* b : window.findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("Réglages")) openSettings = b;
  ASSERT_NE(openSettings, nullptr);
  QTest::mouseClick(openSettings, Qt::LeftButton);
  SettingsWindow* settings = app->settingsWindow();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }));
  settings->resize(820, 900);
  QListWidget* rows = settings->sidebar();
  int searchRow = -1;
  for (int i = 0; i < rows->count(); ++i)
    if (rows->item(i)->text() == QStringLiteral("Recherche")) searchRow = i;
  ASSERT_GE(searchRow, 0) << "no Recherche row";
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(searchRow)).center());
  auto* page = qobject_cast<SearchPage*>(settings->page());
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->describe()->isChecked());
  QTest::mouseClick(page->fold()->button(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->blocked()->isVisible(); }));
  page->blocked()->setFocus();
  page->blocked()->end(false);
  QTest::keyClicks(page->blocked(), QStringLiteral(", guitare"));
  EXPECT_TRUE(model.settings().keywordRules.blocked.contains(QStringLiteral("guitare")));
  QTest::mouseClick(page->describe(), Qt::LeftButton, {}, QPoint(4, page->describe()->height() / 2));
  EXPECT_TRUE(model.settings().aiDescribe);

  // RUSH-A: every request to the server gives up at the time-out; the clips are described from what this computer
  // saw, and the pass ends.
  const auto described = [&](const QString& disk) {
    for (const Clip& c : clips)
      if (c.disk == disk && !db->aiDescription(ids[c.name()])) return false;
    return true;
  };
  ASSERT_TRUE(waitUntil([&] { return described("RUSH-A") && !describer.running(); }, 120000))
      << "RUSH-A was not described";
  const double slowDone = double(clock.elapsed()) / 1000;
  EXPECT_EQ(server.generated.load(), 5) << "each clip asked the server once";
  // Given up on, the server leaves no message on the screen: only the main window and the settings are shown.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w != &window && w != settings) ADD_FAILURE() << "shown: " << w->metaObject()->className();
  // The counts come back from the library after the pass: the page shows them once they are read.
  const QString counted = QStringLiteral(
      "5 / 50 copies décrites, en arrière-plan. Les 45 restantes sont sur RUSH-B (débranché) : décrites dès qu'il est "
      "branché.");
  EXPECT_TRUE(waitUntil([&] { return page->describeLabel()->help()->text() == counted; }, 20000))
      << page->describeLabel()->help()->text().toStdString();
  EXPECT_TRUE(page->progress()->isVisible());
  vantel::road::shoot(settings, QStringLiteral("describer-search-page"));
  // The model in use, as the server named it.
  EXPECT_TRUE(page->ollamaGate()->configured());
  EXPECT_EQ(page->ollamaGate()->summaryLabel()->text(),
            QStringLiteral("Modèle : llava:7b. Sur cet ordinateur, rien ne part sur Internet."));

  // RUSH-B plugged in with the server answering in time: the next pass takes up the rest.
  server.delayMs = 0;
  describer.setEngines({&labels, 60000});
  plugIn(QStringLiteral("RUSH-B"), uuids["RUSH-B"]);
  ASSERT_TRUE(waitUntil([&] { return described("RUSH-B") && !describer.running(); }, 120000))
      << "RUSH-B was not described";
  const double allDone = double(clock.elapsed()) / 1000;
  EXPECT_TRUE(waitUntil(
      [&] {
        return page->describeLabel()->help()->text() == QStringLiteral("50 / 50 copies décrites, en arrière-plan.");
      },
      20000))
      << page->describeLabel()->help()->text().toStdString();
  EXPECT_TRUE(page->progress()->isVisible());
  vantel::road::shoot(settings, QStringLiteral("describer-search-page-done"));
  // Switched off: the bar goes, the counts stay.
  QTest::mouseClick(page->describe(), Qt::LeftButton, {}, QPoint(4, page->describe()->height() / 2));
  settle();
  EXPECT_FALSE(model.settings().aiDescribe);
  EXPECT_FALSE(page->progress()->isVisible());
  EXPECT_EQ(page->describeLabel()->help()->text(), QStringLiteral("50 / 50 copies décrites, en arrière-plan."));

  // The rules on every clip: at most five words of this computer's, none blocked, none below the minimum; the
  // server's words after them, its blocked word left out.
  const QStringList serverWords{QStringLiteral("danse"), QStringLiteral("fête")};
  for (const Clip& c : clips) {
    const qint64 id = ids[c.name()];
    const QStringList words = db->keywords(id);
    const QString description = db->aiDescription(id).value_or(QString());
    SCOPED_TRACE(c.path.toStdString() + " : " + description.toStdString() + " | " + words.join(", ").toStdString());
    QStringList own = words;
    for (const QString& w : serverWords) own.removeAll(w);
    EXPECT_EQ(own.size(), 5);
    EXPECT_EQ(own.contains(QStringLiteral("une personne")), c.person) << "the people seen";
    EXPECT_TRUE(own.contains(QStringLiteral("foule")));
    EXPECT_TRUE(own.contains(QStringLiteral("scène")));
    for (const QString& never : {QStringLiteral("structure"), QStringLiteral("guitare"), QStringLiteral("machine"),
                                 OnDeviceDescriber::french(QStringLiteral("boat"))})
      EXPECT_FALSE(words.contains(never)) << never.toStdString();
    const bool slow = c.disk == QStringLiteral("RUSH-A");
    EXPECT_EQ(description.contains(server.description), !slow);
    for (const QString& w : serverWords) EXPECT_EQ(words.contains(w), !slow) << w.toStdString();
  }

  // The library search, typed by keys: a word of the burnt-in text, then a keyword of the server's.
  settings->hide();
  QAbstractButton* search = sidebarItem(window, QStringLiteral("Rechercher"));
  ASSERT_NE(search, nullptr);
  QTest::mouseClick(search, Qt::LeftButton);
  auto* library = qobject_cast<LibraryView*>(window.rootView()->currentView());
  ASSERT_NE(library, nullptr);
  const auto typed = [&](const QString& text, const QStringList& expected) {
    library->searchField()->setFocus();
    library->searchField()->selectAll();
    QTest::keyClick(library->searchField(), Qt::Key_Delete);
    QTest::keyClicks(library->searchField(), text);
    EXPECT_TRUE(waitUntil([&] { return names(model.libraryBrowser().state().rows) == expected; }, 10000))
        << text.toStdString() << " found " << names(model.libraryBrowser().state().rows).join(' ').toStdString();
  };
  const auto named = [&](const std::function<bool(const Clip&)>& which) {
    QStringList out;
    for (const Clip& c : clips)
      if (which(c)) out << c.name();
    out.sort();
    return out;
  };
  const auto withWords = [&](const QString& words) { return named([&](const Clip& c) { return c.words == words; }); };
  // A longer clip of the slow disk; a longer clip, a short one and a photo of the other.
  typed(QStringLiteral("chapiteau"), withWords(QStringLiteral("CHAPITEAU")));
  typed(QStringLiteral("girouette"), withWords(QStringLiteral("GIROUETTE")));
  typed(QStringLiteral("lavande"), withWords(QStringLiteral("LAVANDE")));
  typed(QStringLiteral("passerelle"), withWords(QStringLiteral("PASSERELLE")));
  typed(QStringLiteral("danse"), named([](const Clip& c) { return c.disk == QStringLiteral("RUSH-B"); }));
  typed(QStringLiteral("personne"), named([](const Clip& c) { return c.person; }));
  vantel::road::shoot(&window, QStringLiteral("describer-library"));
  std::cerr << "describer road: RUSH-A described at " << slowDone << " s, RUSH-B at " << allDone << " s, all done at "
            << double(clock.elapsed()) / 1000 << " s\n";
  app.reset();
}
