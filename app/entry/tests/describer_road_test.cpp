// The describer's road: a library of generated clips (ffmpeg's test picture with French words burnt in) and photos on
// two disks; descriptions switched on with clicks on the search page, a blocked word typed there; a local model
// server on loopback that first answers too slowly, then in time. Each clip ends with a description found by the
// library search, typed by keys, both by a word of its burnt-in text and by a keyword the server gave; the keyword
// rules hold on every clip. The classifier is a stand-in (none is shipped); text and people are this computer's own.
#include "app/ai/ai_describer.h"
#include "app/ai/tests/fake_model_server.h"
#include "app/ai/tests/lettered_image.h"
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

// Two seconds of the test picture with the words in black on a white band across the middle.
bool makeClip(const QString& path, const QString& words) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=10:duration=2", "-vf",
                QStringLiteral("drawbox=x=0:y=ih/2-60:w=iw:h=120:color=white:t=fill,drawtext=fontfile=%1:text='%2':"
                               "fontsize=64:fontcolor=black:x=(w-tw)/2:y=(h-th)/2")
                    .arg(font, words),
                "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
  return ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0;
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
};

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

  // The clips, on two disks: RUSH-A is described while the model server is too slow, RUSH-B once it answers.
  const QList<Clip> clips{
      {"RUSH-A", "P-Festival/A/CLIP01.mp4", "BALLON ROUGE", MediaKind::video},
      {"RUSH-A", "P-Festival/A/CLIP02.mp4", "VIEUX PORT", MediaKind::video},
      {"RUSH-A", "P-Festival/A/CLIP03.mp4", "CHAPITEAU", MediaKind::video},
      {"RUSH-A", "P-Festival/A/IMG_0004.jpg", "FANFARE", MediaKind::photo},
      {"RUSH-B", "P-Festival/B/CLIP05.mp4", "LANTERNE", MediaKind::video},
      {"RUSH-B", "P-Festival/B/CLIP06.mp4", "GRANDE ROUE", MediaKind::video},
      {"RUSH-B", "P-Festival/B/CLIP07.mp4", "PLAGE", MediaKind::video},
      {"RUSH-B", "P-Festival/B/CLIP08.mp4", "TAMBOUR", MediaKind::video},
      {"RUSH-B", "P-Festival/B/CLIP09.mp4", "VOILIER", MediaKind::video},
      {"RUSH-B", "P-Festival/B/IMG_0010.jpg", "MOULIN", MediaKind::photo},
      {"RUSH-B", "P-Festival/B/IMG_0011.jpg", "PHARE", MediaKind::photo},
  };
  const QMap<QString, QString> uuids{{"RUSH-A", "A-0001"}, {"RUSH-B", "B-0002"}};
  for (const Clip& c : clips) {
    const QString file = volumeFolder(c.disk, false) + u'/' + c.path;
    QDir().mkpath(QFileInfo(file).path());
    if (c.kind == MediaKind::video)
      ASSERT_TRUE(makeClip(file, c.words)) << c.path.toStdString();
    else
      ASSERT_TRUE(letteredImage(c.words).save(file, "JPG", 90)) << c.path.toStdString();
  }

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
    ids.insert(QFileInfo(c.path).fileName(),
               *fixture::addFile(*db, uuids[c.disk], c.path, QFileInfo(file).size(), c.kind).id);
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
  // The real wait is three minutes; here it is short while the server is to be too slow, then long.
  std::atomic<int> waitMs{1500};
  describer.services().describeFile = [&labels, &waitMs](const QString& path, MediaKind kind,
                                                         const std::optional<LocalAI>& ollama, const QStringList& hints,
                                                         const KeywordRules& rules) {
    ClipDescriber::Engines engines;
    engines.analysis = &labels;
    engines.modelTimeoutMs = waitMs;
    return ClipDescriber::describe(path, kind, ollama, hints, rules, engines);
  };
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
      if (c.disk == disk && !db->aiDescription(ids[QFileInfo(c.path).fileName()])) return false;
    return true;
  };
  ASSERT_TRUE(waitUntil([&] { return described("RUSH-A") && !describer.running(); }, 120000))
      << "RUSH-A was not described";
  EXPECT_GE(server.generated.load(), 4) << "the server was not asked";
  // The counts come back from the library after the pass: the page shows them once they are read.
  const QString counted = QStringLiteral(
      "4 / 11 vantel décrits, en arrière-plan. Les 7 restants sont sur RUSH-B (débranché) : décrits dès qu'il est "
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
  waitMs = 60000;
  plugIn(QStringLiteral("RUSH-B"), uuids["RUSH-B"]);
  ASSERT_TRUE(waitUntil([&] { return described("RUSH-B") && !describer.running(); }, 120000))
      << "RUSH-B was not described";
  EXPECT_TRUE(waitUntil(
      [&] {
        return page->describeLabel()->help()->text() == QStringLiteral("11 / 11 vantel décrits, en arrière-plan.");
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
  EXPECT_EQ(page->describeLabel()->help()->text(), QStringLiteral("11 / 11 vantel décrits, en arrière-plan."));

  // The rules on every clip: at most five words of this computer's, none blocked, none below the minimum; the
  // server's words after them, its blocked word left out.
  const QStringList serverWords{QStringLiteral("danse"), QStringLiteral("fête")};
  for (const Clip& c : clips) {
    const qint64 id = ids[QFileInfo(c.path).fileName()];
    const QStringList words = db->keywords(id);
    const QString description = db->aiDescription(id).value_or(QString());
    SCOPED_TRACE(c.path.toStdString() + " : " + description.toStdString() + " | " + words.join(", ").toStdString());
    QStringList own = words;
    for (const QString& w : serverWords) own.removeAll(w);
    EXPECT_EQ(own.size(), 5);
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
  typed(QStringLiteral("chapiteau"), {QStringLiteral("CLIP03.mp4")});
  typed(QStringLiteral("voilier"), {QStringLiteral("CLIP09.mp4")});
  typed(QStringLiteral("danse"),
        {QStringLiteral("CLIP05.mp4"), QStringLiteral("CLIP06.mp4"), QStringLiteral("CLIP07.mp4"),
         QStringLiteral("CLIP08.mp4"), QStringLiteral("CLIP09.mp4"), QStringLiteral("IMG_0010.jpg"),
         QStringLiteral("IMG_0011.jpg")});
  vantel::road::shoot(&window, QStringLiteral("describer-library"));
  std::cerr << "describer road: " << clock.elapsed() / 1000.0 << " s\n";
  app.reset();
}
