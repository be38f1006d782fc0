// The shoot across two computers as a crew lives it (root only, in host copies of the test's own): a central
// computer and an editing station, each in a network namespace of its own joined by a veth pair, each with its own
// /etc, /run, Samba state and removable-media folder, its own system bus with polkitd and avahi-daemon, and no
// systemd. On each, the application runs as an ordinary user: opening the computer to the other goes through pkexec,
// allowed by a polkit rule of the test, and the sharing helper starts smbd through its start script. The work disks'
// roots belong to root. The session's Secret Service refuses every write, so the codes go to the owner-only file and
// the window says so. Each computer is three processes of this program: the computer itself (root: daemons, disks,
// cards, killing and restarting the application), the refusing Secret Service, and the application driven by its
// window. They wait for each other through flag files, always with a bound.
#include "app/entry/tests/user_road_fixture.h"
#include "app/entry/tests/window_clicks.h"
#include "app/linking/mac_link.h"
#include "app/linking/tests/link_network.h"
#include "app/model/team_secrets.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/screens/event/event_setup.h"
#include "app/screens/event/role_chooser.h"
#include "app/screens/event/station_view.h"
#include "app/screens/event/stations_view.h"
#include "app/screens/event/transfer_row.h"
#include "app/screens/event/tournage_wizard.h"
#include "app/screens/import/job_panel.h"
#include "app/screens/linking/link_assistant.h"
#include "app/screens/linking/team_code_view.h"
#include "app/screens/monitoring/poste_board.h"
#include "app/screens/settings/shoot_container.h"
#include "app/screens/shell/elided_label.h"
#include "common/platform_words.h"
#include "core/ingest/tests/card_fixtures.h"
#include "core/copy/xxh64.h"
#include "core/linking/team_codes.h"
#include "platform/app_paths.h"
#include "platform/keychain.h"
#include "platform/tests/loop_image.h"
#include "tests/support/silent_bus_name.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QJsonDocument>
#include <QDirIterator>
#include <QRegularExpression>
#include <QMenuBar>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <pwd.h>
#include <unistd.h>

namespace {

using namespace vantel::test;
using namespace vantel::road;

const QString kUser = QStringLiteral("camille");
const QString kProject = QStringLiteral("P-Mariage");
// Seen by both computers: made in the private host's /home, which neither computer covers.
const QString kRoad = QStringLiteral("/home/vantel-route");
const QString kCentralHost = QStringLiteral("regie");
const QString kStationHost = QStringLiteral("poste1");
const QString kCentralName = QStringLiteral("Régie");
const QString kStationName = QStringLiteral("Montage 1");
// Every wait is bounded by one of these; the whole road stays under five minutes.
constexpr int kWorldMs = 290000;
constexpr int kStepMs = 45000;
// The central's second card: a clip that takes seconds to cross the link made slow for it.
constexpr qint64 kLongClipBytes = 40 << 20;
const QString kSlowRate = QStringLiteral("24mbit");
// From the end of the station's own import to its card green there: the central's sync sees the import, copies the
// card to its backup and signs the receipt, which the station reads at its next pass.
constexpr int kGreenMs = 90000;
// How long the link stays out at most, whatever the screens say.
constexpr int kLinkOutMostMs = 90000;
// After the link is back, the copy that failed is taken up again within this (its retry waits seconds, not the
// periodic sync's five minutes).
constexpr int kResumeMs = 60000;
// The project's folders the central's sync takes to the stations.
const QStringList kSynced = {QStringLiteral("2-RUSHS"), QStringLiteral("7-PHOTOS/BRUTES")};

QString part() { return qEnvironmentVariable("VANTEL_SHOOT_SIDE"); }
bool isCentral() { return part() == QLatin1String("central"); }

// The helper as pkexec names it to polkit: its path with every link resolved.
QString helperPath() {
  return QFileInfo(QCoreApplication::applicationDirPath() +
                   QStringLiteral("/../share/vantel-studio/scripts/vantel-partage"))
      .canonicalFilePath();
}

// --- The flags both computers see.

void raise(const QString& flag, const QByteArray& content = "1") {
  const QString path = kRoad + u'/' + flag;
  // Both computers may raise one flag ("abort"), even at once: each writes its own draft, and the second replaces
  // the first (which QFile::rename refuses to do).
  const QString draft = path + u'.' + part() + QStringLiteral(".tmp");
  ASSERT_TRUE(writeFile(draft, content)) << flag.toStdString();
  ASSERT_EQ(std::rename(QFile::encodeName(draft).constData(), QFile::encodeName(path).constData()), 0)
      << flag.toStdString();
}

bool raised(const QString& flag) { return QFileInfo::exists(kRoad + u'/' + flag); }

// The flag's content once raised; nothing when it was not within the time or a computer gave up.
std::optional<QByteArray> awaitFlag(const QString& flag, int timeoutMs = kStepMs) {
  if (!waitUntil([&] { return raised(flag) || raised(QStringLiteral("abort")); }, timeoutMs) || !raised(flag))
    return std::nullopt;
  return readFile(kRoad + u'/' + flag);
}

void say(const QString& line) {
  std::fprintf(stderr, "[%s %s] %s\n", qPrintable(part()),
               qPrintable(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"))), qPrintable(line));
}

// --- What the window shows.

// Every text of every window shown now, dialogs and message boxes included.
std::string everyWindow() {
  std::string out;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) {
      out += std::string("\n[") + w->metaObject()->className() + "] " + shownTexts(w);
      if (auto* box = qobject_cast<QMessageBox*>(w)) out += " / " + box->text().toStdString();
    }
  return out;
}

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

void picture(QWidget* window, const QString& name) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  window->grab().save(shotsDir() + QStringLiteral("/shoot-") + part() + u'-' + name + QStringLiteral(".png"));
}

// A text shown on any window the application has up: its labels, its message boxes.
bool showsAnywhere(const QString& part) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (!labels(w, part).isEmpty()) return true;
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->text().contains(part)) return true;
  }
  return false;
}

TournageWizard* showWizard(MainWindow& window) {
  if (!goTo(window, {QStringLiteral("Tournage")})) return nullptr;
  EventSetup* setup = nullptr;
  if (!waitUntil([&] { return (setup = shownChild<EventSetup>(&window, QStringLiteral("eventSetup"))); }, 10000))
    return nullptr;
  TournageWizard* wizard = setup->wizard();
  return wizard && waitUntil([&] { return wizard->isVisible(); }, 10000) ? wizard : nullptr;
}

void clickTile(WizardTiles* grid, const QString& title) {
  for (WizardTile* t : grid->tiles())
    if (t->text() == title) return click(t);
  ADD_FAILURE() << "no tile " << title.toStdString() << " among " << grid->titles().join(u',').toStdString();
}

void next(TournageWizard& wizard) {
  ASSERT_TRUE(waitUntil([&] { return wizard.nextButton()->isEnabled(); }, 20000))
      << "the wizard holds at " << wizard.pageTitle()->text().toStdString() << ": " << shownTexts(&wizard);
  const int at = wizard.position();
  click(wizard.nextButton());
  ASSERT_TRUE(waitUntil([&] { return wizard.position() == at + 1; }, 5000));
}

// A name SMB cannot carry: one of " < > \ : | ? * or a line break, or a last character that is a dot or a space.
bool carriedBySmb(const QString& relative) {
  static const QRegularExpression unsafe(QStringLiteral("[\"<>\\\\:|?*\\n]|[. ]$"));
  for (const QString& part : relative.split(u'/'))
    if (unsafe.match(part).hasMatch()) return false;
  return true;
}

// The XXH64 of every file under the folder, by relative path.
QJsonObject digests(const QString& folder) {
  QJsonObject out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    out[QDir(folder).relativeFilePath(path)] = xxh64Hex(xxh64OfFile(path, 1 << 20));
  }
  return out;
}

// The files of `wanted` missing under the folder or with other bytes.
QStringList notThere(const QJsonObject& wanted, const QString& folder) {
  QStringList out;
  for (auto it = wanted.begin(); it != wanted.end(); ++it) {
    const QString path = folder + u'/' + it.key();
    if (!QFileInfo(path).isFile() || xxh64Hex(xxh64OfFile(path, 1 << 20)) != it.value().toString()) out << it.key();
  }
  return out;
}

// The station's own screen, where a joined station lands; from the sidebar when another screen is up.
bool showStation(MainWindow& window) {
  const auto shown = [&] {
    const QList<StationView*> views = window.findChildren<StationView*>();
    return std::any_of(views.begin(), views.end(), [&](StationView* v) { return v->isVisibleTo(&window); });
  };
  if (!shown()) goTo(window, {QStringLiteral("Mon poste")});
  return waitUntil(shown, 10000);
}

// The compact link assistant of the wizard's link page, as shown.
LinkAssistant* assistantOf(TournageWizard& wizard) {
  LinkAssistant* a = wizard.linkAssistant();
  return a && a->isVisibleTo(wizard.window()) ? a : nullptr;
}

// The applications' options of an earlier day; the user takes the rest by clicks.
void earlierOptions(const QString& editor) {
  QJsonObject options;
  options[QStringLiteral("parallelImports")] = 1;
  options[QStringLiteral("ejectWhenDone")] = false;
  options[QStringLiteral("editorName")] = editor;
  options[QStringLiteral("roleSoloMigrated")] = true;
  saveOptions(options);
}

// The user's own folders, which outlive this process when the station is killed and started again.
void userFolders() {
  const passwd* me = ::getpwuid(::getuid());
  ASSERT_NE(me, nullptr);
  const QString home = QString::fromLocal8Bit(me->pw_dir);
  qputenv("HOME", home.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toLocal8Bit());
  qputenv("XDG_STATE_HOME", (home + QStringLiteral("/.local/state")).toLocal8Bit());
}

// What the central's sync of the stations' disks knows, for a failure's message.
std::string studioState(AppModel& model) {
  QStringList out;
  out << QStringLiteral("skip: ") + model.studio().lastSkip().value_or(QString())
      << QStringLiteral("message: ") + model.studio().message().value_or(QString())
      << QStringLiteral("disks: ") + model.settings().studioDisks.join(u',');
  for (const VolumeIdentity& v : model.volumes())
    out << v.uuid + QStringLiteral(" = ") + v.rootPath.value_or(QString());
  out << QStringLiteral("link: ") + model.link().message().value_or(QString());
  for (const MacLink::Peer& p : model.link().peers())
    out << QStringLiteral("peer %1 %2 %3 [%4] linked %5")
               .arg(p.name, p.role, p.host, p.shares.join(u','), model.link().isLinked(p) ? "yes" : "no");
  out << QStringLiteral("codes: ") + model.link().codes().pairing + u' ' +
             QStringList(model.link().codes().peers.keys()).join(u',');
  return out.join(u'\n').toStdString();
}

// Types into the code prompt the linking opens and clicks "Relier".
void answerPrompt(const QString& typed) {
  QDialog* prompt = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->isVisible() && w->objectName() == QStringLiteral("codePrompt")) prompt = qobject_cast<QDialog*>(w);
        return prompt != nullptr;
      },
      10000))
      << "no code prompt:" << everyWindow();
  auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("codeField"));
  ASSERT_NE(field, nullptr);
  field->setFocus();
  QTest::keyClicks(field, typed);
  click(prompt->findChild<QPushButton*>(QStringLiteral("codeLink")));
}

// The station typed the central's code once: the central links it by itself, with no code typed here. The settings'
// linking page of the shoot shows it linked, its disk mounted, and offers no "Relier" for it.
void stationLinkedByItself(VantelApp& app) {
  QAbstractButton* open = button(&app.window(), QStringLiteral("Réglages"));
  ASSERT_NE(open, nullptr);
  QTest::mouseClick(open, Qt::LeftButton);
  SettingsWindow* settings = app.settingsWindow();
  ASSERT_TRUE(settings && waitUntil([&] { return settings->isVisible(); }, 10000));
  settings->resize(860, 900);
  clickRow(settings->sidebar(), QStringLiteral("Tournage"));
  auto* shoot = qobject_cast<ShootContainer*>(settings->page());
  ASSERT_NE(shoot, nullptr);
  QPushButton* segment = shoot->segment(ShootPages::Page::postes);
  ASSERT_NE(segment, nullptr);
  QTest::mouseClick(segment, Qt::LeftButton);
  EXPECT_TRUE(waitUntil(
      [&] {
        for (QWidget* row : settings->findChildren<QWidget*>(QStringLiteral("peerRow")))
          if (row->isVisibleTo(settings) && !labels(row, kStationName).isEmpty() &&
              !labels(row, QStringLiteral("Relié")).isEmpty())
            return true;
        return false;
      },
      kStepMs + 60000))
      << "the station is not linked by itself: " << shownTexts(settings);
  for (QWidget* row : settings->findChildren<QWidget*>(QStringLiteral("peerRow"))) {
    if (!row->isVisibleTo(settings) || labels(row, kStationName).isEmpty()) continue;
    const auto* relier = row->findChild<QPushButton*>(QStringLiteral("linkPeer"));
    EXPECT_FALSE(relier && relier->isVisibleTo(settings) && relier->isEnabled()) << "the code is asked again";
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && w->objectName() == QStringLiteral("codePrompt")) << "the code is asked again";
  picture(settings, QStringLiteral("5-station-linked"));
  settings->close();
}

// --- The central computer's application.

// The XXH64 of the central's files the stations receive that SMB can carry, by project path; the others in
// `uncarried`.
QJsonObject carriedDigests(QStringList* uncarried) {
  const QString project = QStringLiteral("/media/%1/TRAVAIL/%2").arg(kUser, kProject);
  QJsonObject carried;
  for (const QString& folder : kSynced) {
    const QJsonObject some = digests(project + u'/' + folder);
    for (auto it = some.begin(); it != some.end(); ++it)
      if (carriedBySmb(folder + u'/' + it.key()))
        carried[folder + u'/' + it.key()] = it.value();
      else if (uncarried)
        *uncarried << folder + u'/' + it.key();
  }
  return carried;
}

// The copy to the stations' disks as the stations screen shows it, under way.
bool copyUnderWay(const StationsView& view) {
  const QString toStations =
      QStringLiteral("Ordinateur central · ") + kProject + QStringLiteral(" → disques des monteurs");
  for (TransferRow* row : view.copiesPanel()->findChildren<TransferRow*>())
    if (row->isVisibleTo(view.window()) && row->label()->text() == toStations && row->bar()->value() > 0) return true;
  return false;
}

// The road's last step, on the central: a long card imported here, and, while its files go to the station, the
// link pulled out of the wall until both screens say what happened, then put back. The stations screen says why the
// copy stopped and when it is tried again, and once the link is back the copy is made again within seconds.
void linkOutCentral(VantelApp& app) {
  AppModel& model = app.model();
  MainWindow& window = app.window();
  raise(QStringLiteral("link.slow-please"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("link.slow"))) << "the link was not made slow";
  raise(QStringLiteral("central.card2-please"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("central.card2-ready"))) << "no second card";
  importCard(app, QStringLiteral("EOS_R5_B"), kStepMs, 90000);
  if (::testing::Test::HasFatalFailure()) return;
  raise(QStringLiteral("central.digests2"), QJsonDocument(carriedDigests(nullptr)).toJson(QJsonDocument::Compact));

  ASSERT_EQ(fromMenu(window, QStringLiteral("Aller"), QStringLiteral("Postes et transferts")), "");
  StationsView* view = nullptr;
  ASSERT_TRUE(
      waitUntil([&] { return (view = shownChild<StationsView>(&window, QStringLiteral("stationsView"))); }, 10000));
  ASSERT_TRUE(waitUntil([&] { return copyUnderWay(*view); }, kStepMs))
      << "the copy to the station is not shown under way: " << shownTexts(view) << "\n"
      << studioState(model);
  picture(&window, QStringLiteral("6-copy-under-way"));
  say(QStringLiteral("the copy to the station is under way: the link goes out"));
  raise(QStringLiteral("link.down-please"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("link.down")));

  // The copy stops, and the screen says why and when it is tried again.
  QString failure;
  EXPECT_TRUE(waitUntil(
      [&] {
        failure = view->syncProblemLabel()->isVisibleTo(&window) ? view->syncProblemLabel()->text() : QString();
        // Stuck in a write the network holds, or stopped and tried again; or, when the share answered with an
        // input-output error, stopped until the disk is there again.
        return failure.contains(QStringLiteral("est bloquée, un disque relié par le réseau ne répond plus")) ||
               (failure.contains(QStringLiteral("synchro arrêtée (")) &&
                (failure.contains(QStringLiteral("Nouvel essai dans")) ||
                 failure.contains(QStringLiteral("Elle reprendra quand le disque sera de nouveau là."))));
      },
      kLinkOutMostMs - 15000))
      << "the stopped copy is not shown with its reason: " << shownTexts(view) << "\n"
      << studioState(model);
  say(QStringLiteral("the central shows: ") + failure);
  picture(&window, QStringLiteral("7-link-out"));
  raise(QStringLiteral("central.saw-failure"), failure.toUtf8());

  // Back: every retry is announced within seconds, and the copy is made again.
  ASSERT_TRUE(awaitFlag(QStringLiteral("link.up"), kLinkOutMostMs + 15000)) << "the link did not come back";
  static const QRegularExpression retry(QStringLiteral("Nouvel essai dans (\\d+) s"));
  int longestRetry = 0;
  QElapsedTimer back;
  back.start();
  const bool resumed = waitUntil(
      [&] {
        const QString shown =
            view->syncProblemLabel()->isVisibleTo(&window) ? view->syncProblemLabel()->text() : QString();
        if (const QRegularExpressionMatch m = retry.match(shown); m.hasMatch())
          longestRetry = std::max(longestRetry, m.captured(1).toInt());
        return shown.isEmpty() && !copyUnderWay(*view) &&
               !labels(view, QStringLiteral("Aucune copie en cours.")).isEmpty();
      },
      kResumeMs);
  EXPECT_TRUE(resumed) << "the copy to the station did not resume: " << shownTexts(view) << "\n" << studioState(model);
  say(QStringLiteral("copy made again %1 ms after the link came back; longest retry shown %2 s")
          .arg(back.elapsed())
          .arg(longestRetry));
  EXPECT_LE(longestRetry, 40) << "a retry waits for long";
  // The station's tile says it is there again.
  EXPECT_TRUE(waitUntil(
      [&] {
        for (QWidget* tile : view->stationsPanel()->findChildren<QWidget*>(QStringLiteral("stationTile")))
          if (tile->property("station").toString() == kStationName &&
              !labels(tile, QStringLiteral("connecté")).isEmpty())
            return true;
        return false;
      },
      kStepMs))
      << shownTexts(view);
  picture(&window, QStringLiteral("8-link-back"));
}

// The road's restart of the central: a third long card imported here, and while its files go to the station over
// the link made slow again, once a partial copy stands on the station's disk, this application is killed; the
// computer starts it again.
void centralKilledMidCopy(VantelApp& app) {
  // Once the station has seen the link's step through.
  ASSERT_TRUE(awaitFlag(QStringLiteral("station.link-step-done"), kResumeMs + kStepMs * 2))
      << "the station did not see the link come back";
  raise(QStringLiteral("link.slow2-please"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("link.slow2"))) << "the link was not made slow";
  raise(QStringLiteral("central.card3-please"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("central.card3-ready"))) << "no third card";
  importCard(app, QStringLiteral("EOS_R5_C"), kStepMs, 90000);
  if (::testing::Test::HasFatalFailure()) return;
  raise(QStringLiteral("central.digests3"), QJsonDocument(carriedDigests(nullptr)).toJson(QJsonDocument::Compact));
  EXPECT_TRUE(awaitFlag(QStringLiteral("station.part-seen"), kStepMs + 30000))
      << "no partial copy was seen on the station: " << studioState(app.model());
  say(QStringLiteral("killed in the middle of the copy to the station"));
  raise(QStringLiteral("central.kill-me"), QByteArray::number(::getpid()));
  QTest::qWait(kStepMs);
  ADD_FAILURE() << "the central was not killed";
}

void centralAgain(VantelApp& app);

void runCentralApp() {
  userFolders();
  if (::testing::Test::HasFatalFailure()) return;
  const bool again = qEnvironmentVariableIntValue("VANTEL_SHOOT_ROUND") > 1;
  if (!again) earlierOptions(kCentralName);
  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1400, 950);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return model.db() != nullptr; }, 30000));
  if (again) {
    centralAgain(*app);
    app.reset();
    return;
  }
  giveRoles(*app, QStringLiteral("TRAVAIL"), QStringLiteral("SECOURS"));
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return model.projectsModel().projects().contains(kProject); }, 30000));

  TournageWizard* wizard = showWizard(window);
  ASSERT_NE(wizard, nullptr) << "\"Tournage\" does not lead to the wizard: " << shownTexts(&window);
  click(wizard->roleChooser()->several());
  click(wizard->roleChooser()->central());
  ASSERT_EQ(wizard->role(), StationRole::central);
  next(*wizard);
  if (::testing::Test::HasFatalFailure()) return;
  LinkAssistant* assistant = assistantOf(*wizard);
  ASSERT_NE(assistant, nullptr) << "no link assistant on the link page: " << shownTexts(wizard);
  picture(&window, QStringLiteral("1-link-page"));
  // The assistant draws itself again whenever the linking changes: the button as shown now.
  QAbstractButton* open = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        open = button(assistant, PlatformWords::apply(QStringLiteral("Ouvrir ce Mac")));
        return open && open->isEnabled();
      },
      10000))
      << shownTexts(assistant);
  click(open);
  // pkexec asks polkit, the helper makes the account, writes the shares and starts smbd by its start script.
  TeamCode* code = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        code = assistant->findChild<TeamCode*>();
        return assistant->isOpen() && code && code->isVisible();
      },
      kStepMs))
      << "the computer did not open: " << shownTexts(assistant) << everyWindow();
  EXPECT_TRUE(TeamCodes::isValid(code->code()));
  QString read;
  for (QLabel* box : code->boxes()) read += box->text();
  EXPECT_EQ(read, code->code()) << "the boxes show another code";
  EXPECT_FALSE(labels(assistant, PlatformWords::apply(QStringLiteral("Ce code relie les Mac de l'équipe."))).isEmpty());
  // The code reached no keyring: the window says where it is, and it is there.
  const QString fallback = Keychain::fallbackFile();
  EXPECT_TRUE(
      waitUntil([&] { return showsAnywhere(QStringLiteral("Le trousseau n'a pas enregistré les codes")); }, kStepMs))
      << "the window does not say where the codes went:" << everyWindow();
  EXPECT_TRUE(waitUntil([&] { return readFile(fallback).contains(code->code().toUtf8()); }, 10000))
      << fallback.toStdString() << ": " << readFile(fallback).toStdString();
  picture(&window, QStringLiteral("2-open"));
  // The user reads the code on this screen and carries it to the station.
  say(QStringLiteral("open with ") + read);
  raise(QStringLiteral("central.code"), read.toUtf8());

  // The rest of the wizard, to the start.
  next(*wizard);
  if (::testing::Test::HasFatalFailure()) return;
  clickTile(wizard->projectTiles(), kProject);
  next(*wizard);
  if (::testing::Test::HasFatalFailure()) return;
  clickTile(wizard->workTiles(), QStringLiteral("TRAVAIL"));
  clickTile(wizard->mirrorTiles(), QStringLiteral("SECOURS"));
  while (wizard->step() != TournageWizard::Step::ready) {
    next(*wizard);
    if (::testing::Test::HasFatalFailure()) return;
  }
  ASSERT_TRUE(waitUntil([&] { return wizard->startButton()->isEnabled(); }, 10000)) << shownTexts(wizard);
  click(wizard->startButton());
  ASSERT_TRUE(waitUntil([&] { return model.libraryModel().event().has_value(); }, 30000))
      << "no shoot started: " << shownTexts(&window);
  picture(&window, QStringLiteral("3-started"));
  raise(QStringLiteral("central.started"));

  // The station joins: the stations screen shows it.
  ASSERT_TRUE(awaitFlag(QStringLiteral("station.joined"))) << "the station did not join";
  ASSERT_EQ(fromMenu(window, QStringLiteral("Aller"), QStringLiteral("Postes et transferts")), "");
  EXPECT_TRUE(waitUntil([&] { return !labels(&window, kStationName).isEmpty(); }, kStepMs))
      << "the station is not shown: " << shownTexts(&window);
  picture(&window, QStringLiteral("4-stations"));

  // A card whose names SMB cannot all carry, imported here; the station's disk gets the rest byte for byte.
  raise(QStringLiteral("central.card-please"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("central.card-ready"))) << "no card";
  importCard(*app, QStringLiteral("EOS_R5"), kStepMs, 90000);
  if (::testing::Test::HasFatalFailure()) return;
  QStringList uncarried;
  const QJsonObject carried = carriedDigests(&uncarried);
  EXPECT_EQ(uncarried.size(), 3) << "the card's odd names did not all reach the work disk: "
                                 << QStringList(carried.keys()).join(u',').toStdString();
  raise(QStringLiteral("central.digests"), QJsonDocument(carried).toJson(QJsonDocument::Compact));

  // The code was typed once, on the station: the central links the station by itself, its disk mounted with the
  // code it holds for it, and asks nothing here.
  ASSERT_TRUE(awaitFlag(QStringLiteral("station.saw-uncarried"), kStepMs + 15000))
      << "the station did not read the card's list";
  stationLinkedByItself(*app);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(fromMenu(window, QStringLiteral("Aller"), QStringLiteral("Postes et transferts")), "");
  EXPECT_TRUE(waitUntil(
      [&] {
        return !labels(&window, QStringLiteral("fichier(s) ne peuvent pas aller sur les postes par le réseau"))
                    .isEmpty();
      },
      kStepMs))
      << "the names the network cannot carry are not shown: " << shownTexts(&window) << "\n"
      << studioState(model);
  picture(&window, QStringLiteral("5-uncarried"));

  // The station killed and started again takes a card of its own; then the road's last step.
  ASSERT_TRUE(awaitFlag(QStringLiteral("station.own-card"), kWorldMs)) << "the station did not come back";
  linkOutCentral(*app);
  if (::testing::Test::HasFatalFailure()) return;
  centralKilledMidCopy(*app);
}

// The central started again after it was killed in the middle of a copy to the station: the shoot is taken up as
// before, and the copy the kill cut goes on by itself.
void centralAgain(VantelApp& app) {
  AppModel& model = app.model();
  MainWindow& window = app.window();
  ASSERT_TRUE(waitUntil([&] { return model.libraryModel().event().has_value(); }, 30000))
      << "the shoot is not there after the restart: " << shownTexts(&window);
  raise(QStringLiteral("central.back"));
  say(QStringLiteral("started again"));
  ASSERT_EQ(fromMenu(window, QStringLiteral("Aller"), QStringLiteral("Postes et transferts")), "");
  picture(&window, QStringLiteral("9-restarted"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("station.done"), kWorldMs))
      << "the station did not finish: " << shownTexts(&window) << "\n"
      << studioState(model);
}

// --- The station's application.

// What the station's screen must never show, watched at every turn of its loop from the central's first card on:
// « J'ai tous les fichiers » while a folder of the board still waits for files, and the line about the central's
// names that cannot come taken away once shown while the central is in reach.
class StationWatch {
 public:
  explicit StationWatch(MainWindow& window) : window_(window) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start(50);
  }
  const QStringList& seen() const { return seen_; }

 private:
  void look() {
    const QList<StationView*> views = window_.findChildren<StationView*>();
    const auto shown =
        std::find_if(views.begin(), views.end(), [&](StationView* v) { return v->isVisibleTo(&window_); });
    if (shown == views.end()) return;
    StationView* view = *shown;
    PosteBoard* board = view->board();
    const auto* headline = board->findChild<QLabel*>(QStringLiteral("headline"));
    if (board->isVisibleTo(&window_) && headline && headline->text() == QStringLiteral("J'ai tous les fichiers"))
      for (PosteFolderRow* row : board->folderRows()) {
        // A row drawn again keeps its old labels, hidden, until they are deleted: the one shown counts.
        const QLabel* count = nullptr;
        for (const QLabel* l : row->findChildren<QLabel*>(QStringLiteral("count")))
          if (l->isVisibleTo(&window_)) count = l;
        if (!row->isVisibleTo(&window_) || !count || count->text() == QStringLiteral("tout est là")) continue;
        note(QStringLiteral("« J'ai tous les fichiers » beside « ") + count->text() + QStringLiteral(" » for ") +
             row->findChild<QLabel*>(QStringLiteral("name"))->text());
      }
    const bool uncarried = view->untransferableLabel()->isVisibleTo(&window_);
    const bool linked = !labels(view, QStringLiteral("Relié à l'ordinateur central")).isEmpty() &&
                        !raised(QStringLiteral("link.down-please"));
    if (uncarriedShown_ && !uncarried && linked) note(QStringLiteral("the line about the names that cannot come went"));
    uncarriedShown_ = uncarried;
  }
  void note(const QString& what) {
    if (seen_.contains(what)) return;
    say(what);
    seen_ << what;
    picture(&window_, QStringLiteral("watch-%1").arg(seen_.size()));
  }

  MainWindow& window_;
  QTimer timer_;
  QStringList seen_;
  bool uncarriedShown_ = false;
};

// The partial copies under a folder.
QStringList partsUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, {QStringLiteral("*.part")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(folder).relativeFilePath(it.next());
  return out;
}

// The road's last step, on the station: while the central's long card comes, the link goes out; the screen says the
// central is out of reach, and once the link is back every file of the card is here byte for byte, no partial copy
// is left, and the screen is as before.
void linkOutStation(VantelApp& app) {
  MainWindow& window = app.window();
  const QString project = QStringLiteral("/media/%1/MONTAGE/%2").arg(kUser, kProject);
  const std::optional<QByteArray> sent = awaitFlag(QStringLiteral("central.digests2"), kStepMs + 90000);
  ASSERT_TRUE(sent) << "the central did not import its second card";
  const QJsonObject wanted = QJsonDocument::fromJson(*sent).object();
  ASSERT_TRUE(awaitFlag(QStringLiteral("link.down"), kStepMs + 30000)) << "the link did not go out";
  ASSERT_TRUE(showStation(window));
  QString shown;
  EXPECT_TRUE(waitUntil(
      [&] {
        for (const QString& text : {QStringLiteral("Ordinateur central muet depuis"), ShareTexts::folderMissing(),
                                    QStringLiteral("L'ordinateur central n'arrive pas à copier")})
          if (const QList<QLabel*> found = labels(&window, text); !found.isEmpty()) {
            shown = found.first()->text();
            return true;
          }
        return false;
      },
      kLinkOutMostMs - 15000))
      << "the station does not say the central is out of reach: " << shownTexts(&window);
  say(QStringLiteral("the station shows: ") + shown);
  picture(&window, QStringLiteral("8-link-out"));
  raise(QStringLiteral("station.saw-failure"), shown.toUtf8());
  ASSERT_TRUE(awaitFlag(QStringLiteral("link.up"), kLinkOutMostMs + 15000)) << "the link did not come back";

  EXPECT_TRUE(waitUntil([&] { return notThere(wanted, project).isEmpty() && partsUnder(project).isEmpty(); },
                        kResumeMs + 30000))
      << "not received byte for byte: " << notThere(wanted, project).join(u',').toStdString()
      << "; partial copies: " << partsUnder(project).join(u',').toStdString() << "\n"
      << shownTexts(&window);
  StationView* view = nullptr;
  EXPECT_TRUE(waitUntil(
      [&] {
        for (StationView* v : window.findChildren<StationView*>())
          if (v->isVisibleTo(&window)) view = v;
        const auto* headline = view ? view->board()->findChild<QLabel*>(QStringLiteral("headline")) : nullptr;
        return view && !view->centralSyncLabel()->isVisibleTo(&window) &&
               !labels(view, QStringLiteral("Relié à l'ordinateur central « ") + kCentralName).isEmpty() && headline &&
               headline->text() == QStringLiteral("J'ai tous les fichiers");
      },
      kStepMs))
      << "the station's screen is not as before: " << shownTexts(&window);
  picture(&window, QStringLiteral("9-link-back"));
}

// The station's own card, just imported: its panel says it waits for the central's backup, then, by the receipt the
// central signed, turns green there, and the sidebar no longer counts an import waiting for the Sauvegarde.
void ownCardGreen(MainWindow& window) {
  QElapsedTimer since;
  since.start();
  const QString second = QStringLiteral("Formatable · vérifiée sur ce disque et l'ordinateur central");
  const auto panelSays = [&](const QString& status, const QString& message) {
    for (JobPanel* panel : window.findChildren<JobPanel*>(QStringLiteral("jobPanel"))) {
      if (!panel->isVisibleTo(&window)) continue;
      const auto* s = panel->findChild<QLabel*>(QStringLiteral("status"));
      const auto* m = panel->findChild<QLabel*>(QStringLiteral("message"));
      if (s && m && m->isVisibleTo(&window) && s->text() == status && m->text().contains(message)) return true;
    }
    return false;
  };
  const auto waitingCounted = [&] {
    const auto* banner = window.findChild<QLabel*>(QStringLiteral("backupBanner"));
    return banner && banner->isVisibleTo(&window) ? banner->text() : QString();
  };
  // The panel draws the finished job a moment after the job itself ends.
  EXPECT_TRUE(waitUntil(
      [&] {
        return panelSays(QStringLiteral("Terminé"), QStringLiteral("Ne formate pas : attends le vert.")) ||
               panelSays(second, QStringLiteral("Tu peux formater la carte."));
      },
      kStepMs))
      << "the import's verdict: " << shownTexts(&window);
  picture(&window, QStringLiteral("7-own-card-waits"));
  QString counted;
  EXPECT_TRUE(waitUntil(
      [&] {
        counted = waitingCounted();
        return panelSays(second, QStringLiteral("Tu peux formater la carte.")) && counted.isEmpty();
      },
      kGreenMs))
      << "the station's own card did not turn green (sidebar: « " << counted.toStdString()
      << " »): " << shownTexts(&window);
  say(QStringLiteral("the station's own card green %1 ms after its import ended").arg(since.elapsed()));
  picture(&window, QStringLiteral("7-own-card-green"));
}

// The central killed while its third card comes here and started again: the copy goes on by itself, every file of
// the card is here byte for byte with no partial copy left, and the screen says it has everything.
void centralRestartStation(VantelApp& app) {
  MainWindow& window = app.window();
  const QString project = QStringLiteral("/media/%1/MONTAGE/%2").arg(kUser, kProject);
  raise(QStringLiteral("station.link-step-done"));
  const std::optional<QByteArray> sent = awaitFlag(QStringLiteral("central.digests3"), kStepMs + 90000);
  ASSERT_TRUE(sent) << "the central did not import its third card";
  const QJsonObject wanted = QJsonDocument::fromJson(*sent).object();
  EXPECT_TRUE(waitUntil([&] { return !partsUnder(project).isEmpty() || notThere(wanted, project).isEmpty(); }, kStepMs))
      << "the third card does not come";
  const QStringList parts = partsUnder(project);
  say(QStringLiteral("partial copies before the central's kill: ") + parts.join(u','));
  EXPECT_FALSE(parts.isEmpty()) << "the copy was over before the central could be killed in its middle";
  raise(QStringLiteral("station.part-seen"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("central.back"), kStepMs + 30000)) << "the central did not come back";
  QElapsedTimer back;
  back.start();
  EXPECT_TRUE(waitUntil([&] { return notThere(wanted, project).isEmpty() && partsUnder(project).isEmpty(); },
                        kResumeMs + 30000))
      << "not received after the central's restart: " << notThere(wanted, project).join(u',').toStdString()
      << "; partial copies: " << partsUnder(project).join(u',').toStdString() << "\n"
      << shownTexts(&window);
  say(QStringLiteral("the cut copy ended %1 ms after the central was back").arg(back.elapsed()));
  ASSERT_TRUE(showStation(window));
  EXPECT_TRUE(waitUntil(
      [&] {
        for (StationView* v : window.findChildren<StationView*>()) {
          if (!v->isVisibleTo(&window)) continue;
          const auto* headline = v->board()->findChild<QLabel*>(QStringLiteral("headline"));
          if (headline && headline->text() == QStringLiteral("J'ai tous les fichiers")) return true;
        }
        return false;
      },
      kStepMs))
      << "the station's screen does not say it has everything: " << shownTexts(&window);
  picture(&window, QStringLiteral("10-central-back"));
}

QAbstractButton* peerButton(LinkAssistant* assistant) {
  for (QWidget* row : assistant->findChildren<QWidget*>(QStringLiteral("peerRow")))
    if (row->isVisibleTo(assistant->window()) && !labels(row, kCentralName).isEmpty())
      return row->findChild<QPushButton*>(QStringLiteral("linkPeer"));
  return nullptr;
}

// The station started again after it was killed: the shoot joined as before, its own card onto its own disk.
void stationAgain(VantelApp& app) {
  AppModel& model = app.model();
  MainWindow& window = app.window();
  const StationWatch watch(window);
  ASSERT_TRUE(waitUntil([&] { return model.libraryModel().event().has_value(); }, 30000))
      << "the shoot is not there after the restart: " << shownTexts(&window);
  // The sidebar names its entries once the shoot is taken up again: asked again until it leads there.
  ASSERT_TRUE(waitUntil([&] { return showStation(window); }, kStepMs)) << shownTexts(&window);
  EXPECT_TRUE(waitUntil(
      [&] { return !labels(&window, QStringLiteral("Relié à l'ordinateur central « ") + kCentralName).isEmpty(); },
      kStepMs))
      << "the station does not show the central as linked after its restart: " << shownTexts(&window);
  picture(&window, QStringLiteral("6-restarted"));
  const QString project = QStringLiteral("/media/%1/MONTAGE/%2").arg(kUser, kProject);
  const qsizetype before = digests(project + QStringLiteral("/2-RUSHS")).size();
  const auto cardFolders = [&] {
    return QDir(project + QStringLiteral("/2-RUSHS")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  };
  const QStringList foldersBefore = cardFolders();
  raise(QStringLiteral("station.card-please"));
  ASSERT_TRUE(awaitFlag(QStringLiteral("station.card-ready"))) << "no card";
  importCard(app, QStringLiteral("A7S_M"), kStepMs, 90000);
  if (::testing::Test::HasFatalFailure()) return;
  const qsizetype now = digests(project + QStringLiteral("/2-RUSHS")).size();
  EXPECT_GT(now, before) << "the station's own card is not on its disk";
  // Its folder carries the station's name as the wizard wrote it.
  QStringList made = cardFolders();
  made.removeIf([&](const QString& f) { return foldersBefore.contains(f); });
  say(QStringLiteral("the station's own card folders: ") + made.join(u','));
  EXPECT_FALSE(made.isEmpty()) << "no card folder of the station's own";
  const QRegularExpression promised(QStringLiteral("_C[0-9]+-") + QRegularExpression::escape(kStationName) + u'$');
  for (const QString& folder : made) EXPECT_TRUE(promised.match(folder).hasMatch()) << folder.toStdString();
  ownCardGreen(window);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(showStation(window));
  picture(&window, QStringLiteral("7-own-card"));
  raise(QStringLiteral("station.own-card"));
  linkOutStation(app);
  if (::testing::Test::HasFatalFailure()) return;
  centralRestartStation(app);
  EXPECT_TRUE(watch.seen().isEmpty()) << "the station's screen said what it must not: "
                                      << watch.seen().join(QStringLiteral("; ")).toStdString();
  raise(QStringLiteral("station.done"));
}

void runStationApp() {
  userFolders();
  if (::testing::Test::HasFatalFailure()) return;
  if (qEnvironmentVariableIntValue("VANTEL_SHOOT_ROUND") <= 1) earlierOptions(kStationName);
  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1400, 950);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return model.db() != nullptr; }, 30000));
  if (qEnvironmentVariableIntValue("VANTEL_SHOOT_ROUND") > 1) return stationAgain(*app);
  const std::optional<QByteArray> right = awaitFlag(QStringLiteral("central.code"));
  ASSERT_TRUE(right) << "the central did not open";
  QString wrong;
  do wrong = TeamCodes::generate();
  while (wrong == QString::fromUtf8(*right));

  TournageWizard* wizard = showWizard(window);
  ASSERT_NE(wizard, nullptr) << "\"Tournage\" does not lead to the wizard: " << shownTexts(&window);
  click(wizard->roleChooser()->several());
  click(wizard->roleChooser()->station());
  ASSERT_EQ(wizard->role(), StationRole::monteur);
  next(*wizard);
  if (::testing::Test::HasFatalFailure()) return;
  LinkAssistant* assistant = assistantOf(*wizard);
  ASSERT_NE(assistant, nullptr) << "no link assistant on the link page: " << shownTexts(wizard);
  QAbstractButton* relier = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (relier = peerButton(assistant)) && relier->isEnabled(); }, kStepMs))
      << "the central is not found: " << shownTexts(assistant);
  picture(&window, QStringLiteral("1-central-found"));

  // A wrong code first: the central refuses it, the page says so and offers the link again.
  ASSERT_TRUE(waitUntil([&] { return (relier = peerButton(assistant)) && relier->isEnabled(); }, kStepMs));
  click(relier);
  answerPrompt(TeamCodes::pretty(wrong));
  if (::testing::Test::HasFatalFailure()) return;
  const QString refused = PlatformWords::apply(QStringLiteral("Code refusé par %1.")).arg(kCentralName);
  EXPECT_TRUE(waitUntil([&] { return !labels(assistant, refused).isEmpty(); }, kStepMs))
      << "the refusal is not shown: " << shownTexts(assistant) << everyWindow();
  picture(&window, QStringLiteral("2-refused"));
  say(QStringLiteral("refused"));
  EXPECT_FALSE(model.link().codes().peers.values().contains(wrong)) << "the refused code is kept";

  // The right code.
  ASSERT_TRUE(waitUntil([&] { return (relier = peerButton(assistant)) && relier->isEnabled(); }, kStepMs))
      << "no \"Relier\" again: " << shownTexts(assistant);
  click(relier);
  answerPrompt(QString::fromUtf8(*right));
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_TRUE(waitUntil([&] { return !labels(assistant, QStringLiteral("C'est relié ✓")).isEmpty(); }, kStepMs))
      << "not linked: " << shownTexts(assistant) << everyWindow();
  picture(&window, QStringLiteral("3-linked"));
  // Where the central's code went: the keyring refused it.
  EXPECT_TRUE(
      waitUntil([&] { return showsAnywhere(QStringLiteral("Le trousseau n'a pas enregistré les codes")); }, kStepMs))
      << "the window does not say where the codes went:" << everyWindow();
  // The notice is given once, maybe for an earlier secret: the code itself lands once the keyring's refusal is in.
  EXPECT_TRUE(waitUntil([&] { return readFile(Keychain::fallbackFile()).contains(right->left(10)); }, kStepMs));

  // The rest of the wizard: the central's project, this computer's disk, its name, and it joins.
  next(*wizard);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_TRUE(waitUntil([&] { return wizard->centralProjectButton()->isVisibleTo(&window); }, kStepMs) ||
              wizard->projectTiles()->chosen() == kProject)
      << "the central's project is not offered: " << shownTexts(wizard);
  if (wizard->centralProjectButton()->isVisibleTo(&window))
    click(wizard->centralProjectButton());
  else
    clickTile(wizard->projectTiles(), kProject);
  while (wizard->step() != TournageWizard::Step::ready) {
    // The disk is new to the application: the crew picks it here, with no role given beforehand.
    if (wizard->step() == TournageWizard::Step::myDisk &&
        wizard->myDiskTiles()->chosen() != QStringLiteral("MONTAGE")) {
      EXPECT_TRUE(
          waitUntil([&] { return wizard->myDiskTiles()->titles().contains(QStringLiteral("MONTAGE")); }, kStepMs))
          << "MONTAGE is not offered: " << shownTexts(wizard);
      clickTile(wizard->myDiskTiles(), QStringLiteral("MONTAGE"));
      EXPECT_EQ(wizard->myDiskTiles()->chosen(), QStringLiteral("MONTAGE"));
    }
    // What the station's card folders will be called; its own card, after the restart, is held to it.
    if (wizard->step() == TournageWizard::Step::name) {
      EXPECT_EQ(wizard->nameLine()->text(),
                QStringLiteral("Il s'ajoute à tes dossiers de cartes (…_C1-") + kStationName + QStringLiteral(")."));
    }
    next(*wizard);
    if (::testing::Test::HasFatalFailure()) return;
  }
  ASSERT_TRUE(waitUntil([&] { return wizard->startButton()->isEnabled(); }, 10000)) << shownTexts(wizard);
  EXPECT_EQ(wizard->startButton()->text(), QStringLiteral("Rejoindre le tournage"));
  click(wizard->startButton());
  ASSERT_TRUE(waitUntil([&] { return model.libraryModel().event().has_value(); }, 30000))
      << "the shoot was not joined: " << shownTexts(&window);
  ASSERT_TRUE(showStation(window)) << shownTexts(&window);
  EXPECT_TRUE(waitUntil(
      [&] { return !labels(&window, QStringLiteral("Relié à l'ordinateur central « ") + kCentralName).isEmpty(); },
      kStepMs))
      << "the station does not show the central as linked: " << shownTexts(&window);
  picture(&window, QStringLiteral("4-joined"));
  raise(QStringLiteral("station.joined"));

  // The central's card on this computer's disk, byte for byte, but for the names the network cannot carry.
  const std::optional<QByteArray> sent = awaitFlag(QStringLiteral("central.digests"), 120000);
  ASSERT_TRUE(sent) << "the central did not import its card";
  const StationWatch watch(window);
  const QJsonObject wanted = QJsonDocument::fromJson(*sent).object();
  ASSERT_FALSE(wanted.isEmpty());
  // The central's list of the card says at once which of its files the network cannot carry.
  ASSERT_TRUE(showStation(window));
  EXPECT_TRUE(waitUntil(
      [&] {
        return !labels(&window, QStringLiteral("fichier(s) de l'ordinateur central ne peuvent pas venir par le réseau"))
                    .isEmpty();
      },
      kStepMs))
      << "the names the network cannot carry are not shown: " << shownTexts(&window);
  picture(&window, QStringLiteral("5-uncarried"));
  raise(QStringLiteral("station.saw-uncarried"));
  const QString project = QStringLiteral("/media/%1/MONTAGE/%2").arg(kUser, kProject);
  EXPECT_TRUE(waitUntil([&] { return notThere(wanted, project).isEmpty(); }, 90000))
      << "not received byte for byte: " << notThere(wanted, project).join(u',').toStdString() << "\n"
      << shownTexts(&window);
  picture(&window, QStringLiteral("5-received"));

  EXPECT_TRUE(watch.seen().isEmpty()) << "the station's screen said what it must not: "
                                      << watch.seen().join(QStringLiteral("; ")).toStdString();
  // Killed in the middle of the shoot: the computer starts it again. What went wrong so far is said first.
  raise(QStringLiteral("station.first-run"), ::testing::Test::HasFailure() ? "failed" : "ok");
  raise(QStringLiteral("station.kill-me"), QByteArray::number(::getpid()));
  QTest::qWait(kStepMs);
  ADD_FAILURE() << "the station was not killed";
}

// --- One computer: its daemons and disks as root, then its user's session with the application.

struct Session {
  std::unique_ptr<QProcess> process;
  QString log;
};

int userId() {
  const passwd* p = ::getpwnam(kUser.toLocal8Bit().constData());
  return p ? int(p->pw_uid) : -1;
}

// The user's session: a session bus of its own, a Secret Service there that refuses writes, then the application.
void startSession(Session& session, int round) {
  const int uid = userId();
  const QString runtime = QStringLiteral("/run/user/%1").arg(uid);
  const QString script = QStringLiteral(
      "\"$0\" --gtest_also_run_disabled_tests --gtest_filter=ShootTwoComputers.DISABLED_RefusingSecrets & "
      "i=0; until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true; do "
      "i=$((i+1)); [ $i -gt 100 ] && exit 5; sleep 0.1; done\n"
      "exec $DEBUGGER \"$0\" --gtest_also_run_disabled_tests --gtest_filter=ShootTwoComputers.DISABLED_App");
  session.log = kRoad + QStringLiteral("/%1-app-%2.log").arg(part()).arg(round);
  session.process = std::make_unique<QProcess>();
  session.process->setProcessChannelMode(QProcess::MergedChannels);
  session.process->setStandardOutputFile(session.log);
  const QString home = QStringLiteral("/home/") + kUser;
  session.process->start(
      QStringLiteral("/usr/bin/setpriv"),
      QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                  QStringLiteral("--init-groups"), QStringLiteral("--"), QStringLiteral("/usr/bin/env"),
                  QStringLiteral("-i"), QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"),
                  QStringLiteral("HOME=") + home, QStringLiteral("USER=") + kUser, QStringLiteral("LOGNAME=") + kUser,
                  QStringLiteral("XDG_RUNTIME_DIR=") + runtime, QStringLiteral("VANTEL_TEST_HOME_BASE=") + home,
                  QStringLiteral("VANTEL_SHOOT_SIDE=") + part(), QStringLiteral("VANTEL_SHOOT_ROUND=%1").arg(round),
                  QStringLiteral("VANTEL_SHOTS_DIR=") + kRoad + QStringLiteral("/shots"),
                  QStringLiteral("LANG=C.UTF-8"),
                  QStringLiteral("DEBUGGER=") + qEnvironmentVariable("VANTEL_SHOOT_GDB"),
                  QStringLiteral("/usr/bin/dbus-run-session")}
          // The session bus's socket in this test's temporary folder, not in /tmp.
          << vantel::test::runSessionArgs()
          << QStringList{QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                         QCoreApplication::applicationFilePath()});
}

// A system bus where the system's own configuration puts it, polkitd on it, avahi-daemon announcing this computer.
bool startDaemons(std::vector<std::unique_ptr<QProcess>>& daemons) {
  QDir().mkpath(QStringLiteral("/run/dbus"));
  QByteArray out;
  if (runProgram(QStringLiteral("/usr/bin/dbus-daemon"), {QStringLiteral("--system"), QStringLiteral("--fork")}, &out,
                 10000) != 0) {
    ADD_FAILURE() << "no system bus: " << out.toStdString();
    return false;
  }
  auto polkit = std::make_unique<QProcess>();
  polkit->setProcessChannelMode(QProcess::MergedChannels);
  polkit->setStandardOutputFile(kRoad + u'/' + part() + QStringLiteral("-polkitd.log"));
  polkit->start(QStringLiteral("/usr/lib/polkit-1/polkitd"), {QStringLiteral("--no-debug")});
  daemons.push_back(std::move(polkit));
  const bool owned = waitUntil(
      [] {
        QByteArray answer;
        runProgram(QStringLiteral("gdbus"),
                   {QStringLiteral("call"), QStringLiteral("--system"), QStringLiteral("--dest"),
                    QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                    QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("org.freedesktop.PolicyKit1")},
                   &answer, 5000);
        return answer.contains("true");
      },
      20000);
  if (!owned) {
    ADD_FAILURE() << "polkitd does not own its name: "
                  << readFile(kRoad + u'/' + part() + "-polkitd.log").toStdString();
    return false;
  }
  QByteArray veth;
  runProgram(kIp,
             {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show"), QStringLiteral("type"),
              QStringLiteral("veth")},
             &veth);
  const QByteArray link = veth.split(':').value(1).trimmed().split('@').value(0);
  const QByteArray conf = "[server]\nhost-name=" + (isCentral() ? kCentralHost : kStationHost).toUtf8() +
                          "\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=" + link +
                          "\nenable-dbus=yes\n[publish]\npublish-hinfo=no\npublish-workstation=no\n";
  QDir().mkpath(QStringLiteral("/run/avahi-daemon"));
  if (!writeFile(QStringLiteral("/run/vantel-avahi.conf"), conf) ||
      runProgram(QStringLiteral("/usr/sbin/avahi-daemon"),
                 {QStringLiteral("-D"), QStringLiteral("-f"), QStringLiteral("/run/vantel-avahi.conf"),
                  QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"), QStringLiteral("--no-rlimits")},
                 &out, 10000) != 0) {
    ADD_FAILURE() << "avahi-daemon: " << out.toStdString();
    return false;
  }
  return true;
}

// The device under a mount point, as the mount table names it.
QString deviceOf(const QString& mountPoint) {
  for (const QByteArray& line : readFile(QStringLiteral("/proc/self/mountinfo")).split('\n')) {
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype dash = fields.indexOf("-");
    if (fields.value(4) == QFile::encodeName(mountPoint) && dash > 0) return QString::fromUtf8(fields.value(dash + 2));
  }
  return {};
}

// What udev links for a disk plugged in: its uuid and its label to its device.
bool linkDisk(const QString& mountPoint, const QString& uuid, const QString& label) {
  const QString device = deviceOf(mountPoint);
  return !device.isEmpty() && QFile::link(device, QStringLiteral("/dev/disk/by-uuid/") + uuid) &&
         QFile::link(device, QStringLiteral("/dev/disk/by-label/") + label);
}

// A clip made longer by a "free" atom of random bytes at its end, which players and probes skip.
bool lengthen(const QString& clip, qint64 bytes) {
  QFile f(clip);
  if (!f.open(QIODevice::Append)) return false;
  const auto size = quint32(bytes);
  const char head[8] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size), 'f', 'r', 'e', 'e'};
  if (f.write(head, 8) != 8) return false;
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (qint64 left = bytes - 8; left > 0; left -= chunk.size()) {
    for (qsizetype i = 0; i < chunk.size(); i += 8) {
      const quint64 r = QRandomGenerator::global()->generate64();
      std::memcpy(chunk.data() + i, &r, 8);
    }
    if (f.write(chunk.constData(), std::min<qint64>(left, chunk.size())) < 0) return false;
  }
  return f.flush();
}

// The project's folders on a work disk, the user's; the disk's root stays root's.
bool layOutProject(const QString& disk) {
  for (const char* f : {"1-PROJET", "2-RUSHS", "6-DOCUMENTS/LOGS INGEST", "7-PHOTOS/BRUTES"})
    if (!QDir().mkpath(disk + u'/' + kProject + u'/' + QLatin1String(f))) return false;
  return runProgram(QStringLiteral("/bin/chown"),
                    {QStringLiteral("-R"), kUser + u':' + kUser, disk + u'/' + kProject}) == 0;
}

void runComputer() {
  std::vector<std::unique_ptr<QProcess>> daemons;
  ASSERT_TRUE(startDaemons(daemons));
  const int uid = userId();
  ASSERT_GT(uid, 0);
  const QString runtime = QStringLiteral("/run/user/%1").arg(uid);
  ASSERT_TRUE(QDir().mkpath(runtime));
  ASSERT_EQ(runProgram(QStringLiteral("/bin/chown"), {kUser + u':' + kUser, runtime}), 0);
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString media = QStringLiteral("/media/") + kUser;
  ASSERT_TRUE(QDir().mkpath(media));

  std::vector<std::unique_ptr<LoopImage>> disks;
  const QStringList names = isCentral() ? QStringList{QStringLiteral("TRAVAIL"), QStringLiteral("SECOURS")}
                                        : QStringList{QStringLiteral("MONTAGE")};
  for (const QString& name : names) {
    const QString uuid = newUUID();
    disks.push_back(std::make_unique<LoopImage>(media + u'/' + name, name, uuid, 200));
    ASSERT_TRUE(disks.back()->ok()) << name.toStdString() << " could not be mounted";
    ASSERT_TRUE(linkDisk(media + u'/' + name, uuid, name));
    ASSERT_EQ(QFileInfo(media + u'/' + name).ownerId(), 0u);
    // The central's disks were formatted for its user; the station's is a fresh ext4 whose root stays root's,
    // which only the sharing helper opens to the user when the station joins.
    if (isCentral()) {
      ASSERT_EQ(runProgram(QStringLiteral("/bin/chown"), {kUser + u':' + kUser, media + u'/' + name}), 0);
    }
  }
  // The project is the central's: the station's disk gets it from the central, over the network.
  if (isCentral()) {
    ASSERT_TRUE(layOutProject(media + u'/' + names.first()));
  }

  // The user's session, and what the user does with the computer's hardware: cards in, the application killed.
  Session session;
  int round = 1;
  startSession(session, round);
  ASSERT_TRUE(session.process->waitForStarted(10000));
  // The cards this computer's user puts in, each on its flag: the central's first with names SMB cannot carry, its
  // second with a clip long enough to be still on its way to the station when the link goes down.
  struct Card {
    QString flag, name;
    enum class Kind { oddNames, longClip, plain } kind;
    std::unique_ptr<LoopImage> image;
    QString point;
  };
  std::vector<Card> cards;
  if (isCentral()) {
    cards.push_back({QStringLiteral("central.card"), QStringLiteral("EOS_R5"), Card::Kind::oddNames, {}, {}});
    cards.push_back({QStringLiteral("central.card2"), QStringLiteral("EOS_R5_B"), Card::Kind::longClip, {}, {}});
    cards.push_back({QStringLiteral("central.card3"), QStringLiteral("EOS_R5_C"), Card::Kind::longClip, {}, {}});
  } else {
    cards.push_back({QStringLiteral("station.card"), QStringLiteral("A7S_M"), Card::Kind::plain, {}, {}});
  }
  QElapsedTimer clock;
  clock.start();
  bool ok = false;
  while (clock.elapsed() < kWorldMs) {
    QTest::qWait(100);
    for (Card& card : cards) {
      if (card.image || !raised(card.flag + QStringLiteral("-please"))) continue;
      const QString uuid = newUUID();
      // Filled out of the application's sight, then put where a plugged-in card shows, whole.
      const QString staging = QStringLiteral("/run/vantel-cartes");
      card.image = std::make_unique<LoopImage>(staging + u'/' + card.name, card.name, uuid, 96);
      ASSERT_TRUE(card.image->ok()) << "the card could not be mounted";
      CardOptions options;
      options.volumeName = card.name;
      const FixtureCard made = makeCard(isCentral() ? CardFamily::canonDcim : CardFamily::sonyXavc, staging, options);
      const QString folder = made.root + QStringLiteral("/DCIM/100CANON/");
      QString clip, photo;
      for (const FixtureFile& f : made.files) {
        if (f.kind == MediaKind::video && clip.isEmpty()) clip = made.root + u'/' + f.relativePath;
        if (f.kind == MediaKind::photo && f.relativePath.endsWith(QStringLiteral(".JPG")) && photo.isEmpty())
          photo = made.root + u'/' + f.relativePath;
      }
      if (card.kind == Card::Kind::oddNames) {
        // Names SMB cannot carry, as a camera or a hand on the card may leave them.
        for (const QString& odd : {QStringLiteral("a:b.MOV"), QStringLiteral("x?.JPG"), QStringLiteral("trailing. ")})
          ASSERT_TRUE(QFile::copy(odd.endsWith(QStringLiteral(".JPG")) ? photo : clip, folder + odd))
              << odd.toStdString();
      } else if (card.kind == Card::Kind::longClip) {
        ASSERT_TRUE(lengthen(clip, kLongClipBytes)) << clip.toStdString();
      }
      // Linked as udev links a card before it is mounted: the application, as its user, names a volume by these
      // links alone, and one it sees mounted without them it leaves alone.
      ASSERT_TRUE(linkDisk(made.root, uuid, card.name));
      ASSERT_TRUE(QDir().mkpath(media + u'/' + card.name));
      ASSERT_EQ(runProgram(QStringLiteral("/bin/mount"),
                           {QStringLiteral("--move"), made.root, media + u'/' + card.name}),
                0);
      card.point = media + u'/' + card.name;
      raise(card.flag + QStringLiteral("-ready"));
    }
    if (round == 1 && raised(part() + QStringLiteral(".kill-me"))) {
      const pid_t pid = readFile(kRoad + u'/' + part() + QStringLiteral(".kill-me")).toInt();
      ASSERT_GT(pid, 1);
      ::kill(pid, SIGKILL);
      session.process->waitForFinished(20000);
      if (isCentral()) raise(QStringLiteral("central.killed"));
      // What the killed session left: its share mounts, which no daemon serves any more.
      runProgram(QStringLiteral("/usr/bin/fusermount3"),
                 {QStringLiteral("-u"), QStringLiteral("-z"), runtime + QStringLiteral("/gvfs")});
      startSession(session, ++round);
      ASSERT_TRUE(session.process->waitForStarted(10000));
    }
    if (session.process->state() == QProcess::NotRunning) {
      ok = session.process->exitStatus() == QProcess::NormalExit && session.process->exitCode() == 0;
      break;
    }
  }
  if (session.process->state() != QProcess::NotRunning) {
    session.process->kill();
    session.process->waitForFinished(5000);
  }
  if (!isCentral() && ok) {
    EXPECT_EQ(readFile(kRoad + QStringLiteral("/station.first-run")), "ok")
        << "the station's first run failed:\n"
        << readFile(kRoad + QStringLiteral("/station-app-1.log")).right(20000).toStdString();
  }
  // What the application said of the road (its times among them), in this computer's own output.
  for (int r = 1; r <= round; ++r)
    for (const QByteArray& line : readFile(kRoad + QStringLiteral("/%1-app-%2.log").arg(part()).arg(r)).split('\n'))
      if (line.startsWith('[' + part().toUtf8() + ' ')) std::fprintf(stderr, "%s\n", line.constData());
  if (!ok) raise(QStringLiteral("abort"), part().toUtf8());
  EXPECT_TRUE(ok) << "the " << part().toStdString() << "'s application failed (" << session.process->exitStatus()
                  << ", " << session.process->exitCode() << "):\n"
                  << readFile(session.log).right(30000).toStdString();
  for (const Card& card : cards)
    if (!card.point.isEmpty()) runProgram(QStringLiteral("/bin/umount"), {QStringLiteral("-l"), card.point});
  // The user's share mounts go before the disks under them.
  runProgram(QStringLiteral("/usr/bin/fusermount3"),
             {QStringLiteral("-u"), QStringLiteral("-z"), runtime + QStringLiteral("/gvfs")});
}

// --- The private host: the user, the polkit rule, the two computers' folders and their namespaces.

// A copy of a folder of this host for one computer, mounted over the original in the computer's namespace.
bool copyFor(const QString& from, const QString& to) {
  return runProgram(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), from, to}) == 0;
}

QString computerLine(const QString& dir, const QString& host, const QString& side) {
  return QStringLiteral(
             "set -e; mount -t tmpfs none /run; mount --bind '%1/etc' /etc; "
             // udev's links to the disks, which this machine may not run: a layer of the computer's own over /dev.
             "mkdir -p /run/dev-host /run/dev-layer/up /run/dev-layer/work; mount --rbind /dev /run/dev-host; "
             "mount -t overlay overlay -o "
             "lowerdir=/run/dev-host,upperdir=/run/dev-layer/up,workdir=/run/dev-layer/work "
             "/dev; for m in pts shm mqueue; do if [ -d /run/dev-host/$m ]; then mount --rbind /run/dev-host/$m "
             "/dev/$m; "
             "fi; done; mkdir -p /dev/disk/by-uuid /dev/disk/by-label; "
             "mount --bind '%1/samba-lib' /var/lib/samba; mount --bind '%1/samba-cache' /var/cache/samba; "
             "mount --bind '%1/samba-log' /var/log/samba; mount --bind '%1/media' /media; "
             "mount --bind '%1/home' '/home/%2'; "
             // A /var/tmp of the computer's own; a checkout under this host's /var/tmp (this program, the helper the
             // user's polkit rule names) is bound back at its place.
             "mkdir -p /run/var-tmp-host; mount --rbind /var/tmp /run/var-tmp-host; mount --bind '%1/var-tmp' "
             "/var/tmp; "
             "case '%5' in /var/tmp/?*/*) top=$(echo '%5' | cut -d/ -f4); mkdir -p \"/var/tmp/$top\"; "
             "mount --rbind \"/run/var-tmp-host/$top\" \"/var/tmp/$top\";; esac; hostname %3; "
             "exec /usr/bin/env VANTEL_SHOOT_SIDE=%4 '%5' --gtest_also_run_disabled_tests "
             "--gtest_filter=ShootTwoComputers.DISABLED_Computer")
      .arg(dir, kUser, host, side, QCoreApplication::applicationFilePath());
}

void runWorld() {
  QByteArray out;
  if (runProgram(QStringLiteral("id"), {kUser}) != 0) {
    ASSERT_EQ(runProgram(QStringLiteral("useradd"),
                         {QStringLiteral("-m"), QStringLiteral("-s"), QStringLiteral("/bin/sh"), kUser}, &out),
              0)
        << out.toStdString();
  }
  const QString helper = helperPath();
  ASSERT_FALSE(helper.isEmpty()) << "no sharing helper beside the build";
  // The administrator's consent, given once and for all by the machine's owner: the user may run the helper.
  const QByteArray rule =
      "polkit.addRule(function(action, subject) {\n"
      "  if (action.id == \"org.freedesktop.policykit.exec\" && subject.user == \"" +
      kUser.toUtf8() + "\" && action.lookup(\"program\") == \"" + helper.toUtf8() +
      "\") return polkit.Result.YES;\n});\n";
  ASSERT_TRUE(writeFile(QStringLiteral("/etc/polkit-1/rules.d/40-vantel-route.rules"), rule));
  ASSERT_TRUE(QDir().mkpath(kRoad + QStringLiteral("/shots")));
  for (const QString& d : {kRoad, kRoad + QStringLiteral("/shots")})
    ASSERT_EQ(runProgram(QStringLiteral("/bin/chmod"), {QStringLiteral("1777"), d}), 0);

  const QString base = makeTempDir(QStringLiteral("ordinateurs"));
  struct Computer {
    QString side;
    QString host;
    char ns;
    QProcess* process = nullptr;
  };
  QList<Computer> computers = {{QStringLiteral("central"), kCentralHost, 'a'},
                               {QStringLiteral("station"), kStationHost, 'b'}};
  for (const Computer& c : computers) {
    const QString dir = base + u'/' + c.side;
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/media")));
    ASSERT_TRUE(copyFor(QStringLiteral("/etc"), dir + QStringLiteral("/etc")));
    ASSERT_TRUE(copyFor(QStringLiteral("/var/lib/samba"), dir + QStringLiteral("/samba-lib")));
    for (const char* d : {"samba-cache", "samba-log", "home", "var-tmp"})
      ASSERT_TRUE(QDir().mkpath(dir + u'/' + QLatin1String(d)));
    ASSERT_EQ(runProgram(QStringLiteral("/bin/chmod"), {QStringLiteral("1777"), dir + QStringLiteral("/var-tmp")}), 0);
    ASSERT_EQ(runProgram(QStringLiteral("/bin/chown"), {kUser + u':' + kUser, dir + QStringLiteral("/home")}), 0);
    // Each computer finds the other by its name through multicast DNS: nothing in its hosts file.
  }
  LinkNetwork net(base + QStringLiteral("/net"));
  ASSERT_TRUE(net.up(false)) << "no veth pair between two namespaces";
  for (Computer& c : computers) {
    c.process = net.start(kIp,
                          {QStringLiteral("netns"), QStringLiteral("exec"), net.ns(c.ns),
                           QStringLiteral("/usr/bin/unshare"), QStringLiteral("-m"), QStringLiteral("-u"),
                           QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("/bin/sh"),
                           QStringLiteral("-c"), computerLine(base + u'/' + c.side, c.host, c.side)},
                          QProcess::MergedChannels);
    ASSERT_NE(c.process, nullptr);
  }
  QElapsedTimer clock;
  clock.start();
  QByteArray said[2];
  // The cable between the two computers, which the road's last step makes slow, pulls out and puts back: the
  // central's end of the pair, as seen from neither computer.
  const QString end = net.ns('a');
  const auto cable = [&](const QString& program, const QStringList& args) {
    QByteArray out;
    const int status =
        runProgram(kIp, QStringList{QStringLiteral("netns"), QStringLiteral("exec"), end, program} + args, &out, 10000);
    EXPECT_EQ(status, 0) << program.toStdString() << " " << args.join(u' ').toStdString() << ": " << out.toStdString();
  };
  const QString tc = QStringLiteral("/usr/sbin/tc");
  const QString ip = kIp;
  enum class Cable { in, slow, out, back, slowAgain, fast } state = Cable::in;
  QElapsedTimer outFor;
  while (std::any_of(computers.begin(), computers.end(),
                     [](const Computer& c) { return c.process->state() != QProcess::NotRunning; }) &&
         clock.elapsed() < kWorldMs + 20000) {
    QTest::qWait(200);
    for (int i = 0; i < 2; ++i) said[i] += computers[i].process->readAll();
    if (state == Cable::in && raised(QStringLiteral("link.slow-please"))) {
      cable(tc, {QStringLiteral("qdisc"), QStringLiteral("replace"), QStringLiteral("dev"), end, QStringLiteral("root"),
                 QStringLiteral("tbf"), QStringLiteral("rate"), kSlowRate, QStringLiteral("burst"),
                 QStringLiteral("64kb"), QStringLiteral("latency"), QStringLiteral("400ms")});
      state = Cable::slow;
      raise(QStringLiteral("link.slow"));
    } else if (state == Cable::slow && raised(QStringLiteral("link.down-please"))) {
      cable(ip, {QStringLiteral("link"), QStringLiteral("set"), end, QStringLiteral("down")});
      cable(tc, {QStringLiteral("qdisc"), QStringLiteral("del"), QStringLiteral("dev"), end, QStringLiteral("root")});
      state = Cable::out;
      outFor.start();
      raise(QStringLiteral("link.down"));
    } else if (state == Cable::out &&
               ((raised(QStringLiteral("central.saw-failure")) && raised(QStringLiteral("station.saw-failure"))) ||
                outFor.elapsed() > kLinkOutMostMs || raised(QStringLiteral("abort")))) {
      cable(ip, {QStringLiteral("link"), QStringLiteral("set"), end, QStringLiteral("up")});
      state = Cable::back;
      std::fprintf(stderr, "[world] the link was out %lld ms\n", qint64(outFor.elapsed()));
      raise(QStringLiteral("link.up"));
    } else if (state == Cable::back && raised(QStringLiteral("link.slow2-please"))) {
      cable(tc, {QStringLiteral("qdisc"), QStringLiteral("replace"), QStringLiteral("dev"), end, QStringLiteral("root"),
                 QStringLiteral("tbf"), QStringLiteral("rate"), kSlowRate, QStringLiteral("burst"),
                 QStringLiteral("64kb"), QStringLiteral("latency"), QStringLiteral("400ms")});
      state = Cable::slowAgain;
      raise(QStringLiteral("link.slow2"));
    } else if (state == Cable::slowAgain &&
               (raised(QStringLiteral("central.killed")) || raised(QStringLiteral("abort")))) {
      // The central is down: the copy it takes up again needs no slow link any more.
      cable(tc, {QStringLiteral("qdisc"), QStringLiteral("del"), QStringLiteral("dev"), end, QStringLiteral("root")});
      state = Cable::fast;
    }
  }
  for (int i = 0; i < 2; ++i) {
    Computer& c = computers[i];
    if (c.process->state() != QProcess::NotRunning) {
      c.process->kill();
      c.process->waitForFinished(5000);
    }
    said[i] += c.process->readAll();
    const bool ok = c.process->exitStatus() == QProcess::NormalExit && c.process->exitCode() == 0;
    EXPECT_TRUE(ok) << "the " << c.side.toStdString() << " failed:\n" << said[i].right(40000).toStdString();
    if (qEnvironmentVariableIsSet("VANTEL_SHOOT_VERBOSE")) std::fputs(said[i].constData(), stderr);
  }
  if (qEnvironmentVariableIsSet("VANTEL_SHOOT_KEEP"))
    for (const char* side : {"central", "station"})
      runProgram(QStringLiteral("/bin/cp"),
                 {QStringLiteral("-a"), base + u'/' + QLatin1String(side) + QStringLiteral("/home"),
                  kRoad + u'/' + QLatin1String(side) + QStringLiteral("-home")});
  if (qEnvironmentVariableIsSet("VANTEL_SHOOT_KEEP"))
    runProgram(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), kRoad, qEnvironmentVariable("VANTEL_SHOOT_KEEP")});
}

QString missingTool() {
  for (const char* tool : {"/usr/sbin/smbd",
                           "/usr/sbin/tc",
                           "/etc/init.d/smbd",
                           "/usr/bin/smbpasswd",
                           "/usr/bin/testparm",
                           "/usr/bin/smbcontrol",
                           "/usr/bin/setfacl",
                           "/usr/sbin/useradd",
                           "/usr/bin/unshare",
                           "/usr/bin/setpriv",
                           "/usr/bin/pkexec",
                           "/usr/lib/polkit-1/polkitd",
                           "/usr/bin/dbus-daemon",
                           "/usr/bin/dbus-run-session",
                           "/usr/bin/gdbus",
                           "/usr/sbin/avahi-daemon",
                           "/usr/bin/gio",
                           "/usr/libexec/gvfsd-smb",
                           "/usr/libexec/gvfsd-fuse",
                           "/usr/bin/fusermount3",
                           "/usr/bin/exiftool",
                           "/usr/bin/ffmpeg"})
    if (!QFileInfo(QString::fromLatin1(tool)).isExecutable()) return QString::fromLatin1(tool);
  if (!QFile::exists(QStringLiteral("/lib/x86_64-linux-gnu/libnss_mdns4_minimal.so.2")) &&
      !QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/libnss_mdns4_minimal.so.2")))
    return QStringLiteral("libnss-mdns");
  if (!readFile(QStringLiteral("/etc/nsswitch.conf")).contains("mdns"))
    return QStringLiteral("mdns in /etc/nsswitch.conf");
  return {};
}

}  // namespace

TEST(ShootTwoComputers, CentralAndStationByTheWizardOverTheirOwnSambaAsAnOrdinaryUser) {
  if (insidePrivateHost()) return runWorld();
  if (!isRoot()) GTEST_SKIP() << "network namespaces, accounts and daemons need root";
  if (const QString tool = missingTool(); !tool.isEmpty())
    GTEST_SKIP() << tool.toStdString() << " is missing (scripts/install-deps installs it)";
  EXPECT_EQ(runInPrivateHost(kWorldMs + 40000), 0);
}

// The parts the test above runs in processes of their own.
TEST(ShootTwoComputers, DISABLED_Computer) { runComputer(); }
TEST(ShootTwoComputers, DISABLED_RefusingSecrets) { refuseEverything(QStringLiteral("org.freedesktop.secrets")); }
TEST(ShootTwoComputers, DISABLED_App) {
  if (isCentral())
    runCentralApp();
  else
    runStationApp();
}
