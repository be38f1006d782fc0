// The central computer's sync screen on a real model: the disks mounted under the test's mount root, the ticks and
// the picker clicked, the settings read back; the sync controller's own state put in where only a run over real
// disks would reach it.
#include "app/screens/event/studio_view.h"
#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/event/transfer_row.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "common/french_dates.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

// Drives StudioView with mouse and keyboard events and checks both ends: what the widgets show and
// what reaches the model's settings. The fixture mounts disks through the model, then replaces the
// view's readers with lambdas over its own fields, so a test assigns a field, calls redraw() and
// reads the widgets. Ticks and picker choices go the other way, into the settings, and refresh and
// sync requests only raise counters. The model has to be started before a view is built on it. The
// printer for QString makes a failed comparison show readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QString kEd1 = QStringLiteral("ED-1");
const QString kEd2 = QStringLiteral("ED-2");
// Holds the same "nas" and volume name that startStudio() gives to mount(). They have to change
// together, or the view has no box under this key.
const QString kNet = QStringLiteral("net:nas/MONTAGE-NAS");

// processEvents() alone leaves objects handed to deleteLater() alive when no event loop is
// running, so their DeferredDelete events are sent by hand. Without that, replaced widgets could
// still be found by a later lookup.
void drain() {
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Keeps the rows in display order, so first() on the result is the picker's top row.
QStringList entries(QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

// A click where a user clicks a check box: on its indicator.
void tick(QCheckBox* box) {
  // In a helper, ASSERT_TRUE returns from the helper only: a null box is recorded as a failure and
  // not clicked, but the calling test goes on to its next check.
  ASSERT_TRUE(box);
  // Without a position, mouseClick() aims at the widget's centre, which in a box stretched wider
  // than its text can miss the clickable area and toggle nothing.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  drain();
}

class StudioViewTest : public EventPieceTest {
 protected:
  // The model without an event, with two editors' disks and a network disk besides the work and backup disks.
  void startStudio(const std::function<void(AppSettings&)>& change = {}) {
    startWithDisks([&](AppSettings& s) {
      s.studioMode = true;
      s.archiveDisks = {{kNet, QString()}};  // a network disk is offered once it has a role
      // Runs last, so a test can override the two defaults above as well as add to them.
      if (change) change(s);
    });
    disk(QStringLiteral("MONTEUR1"), kEd1);
    disk(QStringLiteral("MONTEUR2"), kEd2);
    mount(volumeFolder(QStringLiteral("MONTAGE-NAS"), false), std::nullopt, 4'000'000'000'000, QStringLiteral("nas"));
  }

  // The view with the controller's state as the test says; the asks counted.
  StudioView& studioView() {
    auto& view = show<StudioView>();
    // A reference into the view itself: assigning to its members replaces what the view calls. The
    // lambdas capture the fixture and not a value, so a field changed later is seen at the next
    // redraw().
    StudioView::Readers& r = view.readers();
    r.status = [this] { return status_; };
    r.busy = [this] { return busy_; };
    r.progress = [this] { return progress_; };
    r.checking = [this] { return checking_; };
    r.message = [this] { return message_; };
    r.lastSync = [this] { return lastSync_; };
    r.lastSkip = [this] { return lastSkip_; };
    r.offered = [this] { return offered_; };
    // Counting instead of running keeps the view's requests from starting real work, and lets a
    // test check how often they were made.
    r.refresh = [this] { ++refreshes_; };
    r.syncAll = [this] { ++syncs_; };
    // The readers were replaced after the view was built, so it has to be drawn again before its
    // widgets reflect the test's fields.
    view.redraw();
    drain();
    return view;
  }

  // Reads the model and not the view, so a check through it proves that a click was really stored.
  const AppSettings& settings() { return model().settingsModel().settings(); }

  // Keyed by project name. A followed project with no entry here counts as not computed yet.
  QMap<QString, StudioController::Status> status_;
  std::optional<QString> busy_;
  std::optional<CopyProgress> progress_;
  // Files checked so far, then files in total; empty when no check is running.
  std::optional<std::pair<int, int>> checking_;
  std::optional<QString> message_;
  std::optional<QDateTime> lastSync_;
  std::optional<QString> lastSkip_;
  QStringList offered_;
  int refreshes_ = 0;
  int syncs_ = 0;
};

TEST_F(StudioViewTest, TickingDisksFillsTheEditorsListAndTheBackupPickerNeverOffersThem) {
  // MONTEUR1 starts as the backup so that the very first tick meets the clash between the two
  // roles.
  startStudio([](AppSettings& s) { s.studioBackup = kEd1; });
  StudioView& view = studioView();

  // Each disk with where it is reached.
  ASSERT_TRUE(view.diskBox(kEd1) && view.diskBox(kNet));
  EXPECT_EQ(view.diskBox(kEd1)->text(), QStringLiteral("MONTEUR1 · branché ici"));
  EXPECT_EQ(view.diskBox(kNet)->text(), QStringLiteral("MONTAGE-NAS · réseau"));
  EXPECT_FALSE(view.noDisks()->isVisibleTo(&view));
  QComboBox* picker = view.backupPicker();
  EXPECT_EQ(entries(picker).first(), QStringLiteral("Aucune"));
  EXPECT_TRUE(entries(picker).contains(QStringLiteral("MONTEUR1")));
  EXPECT_EQ(picker->currentText(), QStringLiteral("MONTEUR1"));

  // Ticking the backup disk makes it an editor's disk and leaves no backup.
  tick(view.diskBox(kEd1));
  EXPECT_EQ(settings().studioDisks, QStringList{kEd1});
  EXPECT_EQ(settings().studioBackup, std::nullopt);
  EXPECT_EQ(picker->currentText(), QStringLiteral("Aucune"));
  EXPECT_TRUE(view.diskBox(kEd1)->isChecked());
  EXPECT_EQ(refreshes_, 1);

  struct Step {
    QString uuid;
    QStringList disks;
  };
  // Unticked and ticked again, a disk goes to the end.
  const Step steps[] = {{kEd2, {kEd1, kEd2}}, {kEd1, {kEd2}}, {kEd1, {kEd2, kEd1}}, {kNet, {kEd2, kEd1, kNet}}};
  // Each row starts from the state the one before left, with kEd1 already ticked above, so the
  // rows can't be reordered. The second row unticks kEd1 and leaves {kEd2}; the third ticks it
  // again and gives {kEd2, kEd1}.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.uuid.toStdString());
    tick(view.diskBox(s.uuid));
    EXPECT_EQ(settings().studioDisks, s.disks);
    // A name must be offered exactly when its disk is not ticked. After the second row, with
    // {kEd2}, MONTEUR1 and MONTAGE-NAS are offered and MONTEUR2 is not.
    for (const QString& name : {QStringLiteral("MONTEUR1"), QStringLiteral("MONTEUR2"), QStringLiteral("MONTAGE-NAS")})
      EXPECT_EQ(entries(picker).contains(name), !(name == QStringLiteral("MONTEUR1") && s.disks.contains(kEd1)) &&
                                                    !(name == QStringLiteral("MONTEUR2") && s.disks.contains(kEd2)) &&
                                                    !(name == QStringLiteral("MONTAGE-NAS") && s.disks.contains(kNet)))
          << name.toStdString() << " in " << entries(picker).join(u'|').toStdString();
  }
  // One request from the first tick and four from the rows: unticking asks too.
  EXPECT_EQ(refreshes_, 5);

  // The backup chosen from the picker, by the keyboard: the first disk after "Aucune".
  tick(view.diskBox(kEd2));  // MONTEUR2 back among the choices
  picker->setFocus();
  QTest::keyClick(picker, Qt::Key_Home);
  QTest::keyClick(picker, Qt::Key_Down);
  drain();
  // Stops here if the keys moved nothing, since the checks below would then compare the data of
  // the "Aucune" row. Which disk comes first is not assumed: its key is read from the row's data.
  ASSERT_NE(picker->currentText(), QStringLiteral("Aucune"));
  const QString chosen = picker->currentData().toString();
  EXPECT_EQ(settings().studioBackup, std::optional<QString>(chosen));
  EXPECT_FALSE(settings().studioDisks.contains(chosen));
  QTest::keyClick(picker, Qt::Key_Home);
  drain();
  // No backup is stored as an empty optional; an empty string would not compare equal.
  EXPECT_EQ(settings().studioBackup, std::nullopt);
}

TEST_F(StudioViewTest, SyncNowNeedsAFollowedProjectAndNoRunningSync) {
  startStudio();
  offered_ = {QStringLiteral("P-Alpha"), QStringLiteral("P-Beta"), QStringLiteral("P-Gamma")};
  StudioView& view = studioView();
  QPushButton* sync = view.syncButton();
  EXPECT_FALSE(sync->isEnabled());
  EXPECT_FALSE(view.busyRow()->isVisibleTo(&view));
  EXPECT_FALSE(view.noProjects()->isVisibleTo(&view));

  // Projects follow in the order they are ticked; unticked and ticked again, one goes to the end.
  struct Step {
    QString project;
    QStringList followed;
  };
  // P-Beta is ticked first although P-Alpha is offered before it, so an order copied from the
  // offered list would fail at the second row. Each row leaves at least one project followed,
  // which is why the button stays enabled throughout.
  const Step steps[] = {{QStringLiteral("P-Beta"), {QStringLiteral("P-Beta")}},
                        {QStringLiteral("P-Alpha"), {QStringLiteral("P-Beta"), QStringLiteral("P-Alpha")}},
                        {QStringLiteral("P-Beta"), {QStringLiteral("P-Alpha")}},
                        {QStringLiteral("P-Beta"), {QStringLiteral("P-Alpha"), QStringLiteral("P-Beta")}}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.project.toStdString());
    tick(view.projectBox(s.project));
    EXPECT_EQ(settings().studioProjects, s.followed);
    EXPECT_TRUE(sync->isEnabled());
  }
  EXPECT_EQ(refreshes_, 4);
  // Only followed projects carry a status.
  EXPECT_TRUE(view.projectStatus(QStringLiteral("P-Alpha"))->isVisibleTo(&view));
  EXPECT_FALSE(view.projectStatus(QStringLiteral("P-Gamma"))->isVisibleTo(&view));

  QTest::mouseClick(sync, Qt::LeftButton);
  EXPECT_EQ(syncs_, 1);

  // While a sync runs the header shows it, and the button waits.
  struct Run {
    qint64 done;
    qint64 total;
    double fraction;
  };
  // The bar shows done over total: 250 of 1000 gives 0.25. A zero total can't be divided by, so 0
  // of 0 reads as empty and 7 of 0 as full.
  for (const Run& r : {Run{0, 0, 0.0}, Run{250, 1000, 0.25}, Run{7, 0, 1.0}}) {
    busy_ = QStringLiteral("P-Alpha");
    // A fresh value fills the optional before its members are written through the arrow, and drops
    // what the previous run left.
    progress_ = CopyProgress{};
    progress_->bytesDone = r.done;
    progress_->bytesTotal = r.total;
    view.redraw();
    EXPECT_FALSE(sync->isEnabled());
    EXPECT_TRUE(view.busyRow()->isVisibleTo(&view));
    EXPECT_EQ(view.busyText()->text(), QStringLiteral("Synchro de P-Alpha…"));
    EXPECT_DOUBLE_EQ(fraction(view.busyBar()), r.fraction) << r.done << " / " << r.total;
  }
  // A disabled button ignores the click, so the count stays at 1.
  QTest::mouseClick(sync, Qt::LeftButton);
  EXPECT_EQ(syncs_, 1);
  // progress_ keeps its last value, which shows that clearing busy_ is enough to bring the button
  // back.
  busy_.reset();
  view.redraw();
  EXPECT_TRUE(sync->isEnabled());

  // Nothing followed any more: the button waits again.
  tick(view.projectBox(QStringLiteral("P-Alpha")));
  tick(view.projectBox(QStringLiteral("P-Beta")));
  EXPECT_TRUE(settings().studioProjects.isEmpty());
  EXPECT_FALSE(sync->isEnabled());

  // With nothing offered, the hint takes the place of the rows and projectBox() returns null for a
  // project it knew before.
  offered_.clear();
  view.redraw();
  drain();
  EXPECT_TRUE(view.noProjects()->isVisibleTo(&view));
  EXPECT_EQ(view.noProjects()->text(), QStringLiteral("Aucun projet P- sur les disques cochés."));
  EXPECT_FALSE(view.projectBox(QStringLiteral("P-Alpha")));
}

TEST_F(StudioViewTest, StatusTextOfAFollowedProject) {
  startStudio([](AppSettings& s) { s.studioProjects = {QStringLiteral("P-Alpha")}; });
  offered_ = {QStringLiteral("P-Alpha")};
  StudioView& view = studioView();

  QStringList twelve;
  // Zero-padded to four digits, C0001 to C0012: two paths more than the tip may list, so the cut
  // at ten is really tested.
  for (int i = 1; i <= 12; ++i) twelve << QStringLiteral("2-RUSHS/A001/C%1.MP4").arg(i, 4, 10, QLatin1Char('0'));
  struct Case {
    const char* what;
    // Empty means that no entry is put in the map at all, which differs from a status full of
    // zeros.
    std::optional<StudioController::Status> status;
    QString text;
    QColor colour;
    QString tip;
  };
  using S = StudioController::Status;
  // The rows fix the precedence: fewer than two disks hides everything else, then conflicts win
  // over copies, and only with neither is the project up to date. The second row has 3 copies and
  // 12 conflicts but one disk, so it keeps the secondary colour and has no tip.
  const Case cases[] = {
      {"no status yet", std::nullopt, QStringLiteral("calcul…"), Theme::secondary(), {}},
      {"one disk, even with conflicts and copies",
       S{3, 3000, twelve, 1, {}},
       QStringLiteral("un seul disque branché"),
       Theme::secondary(),
       {}},
      {"no disk", S{0, 0, {}, 0, {}}, QStringLiteral("un seul disque branché"), Theme::secondary(), {}},
      {"conflicts before copies, the first ten in the tip", S{3, 3000, twelve, 2, {}},
       QStringLiteral("12 rush(s) différent(s) selon les disques"), Theme::red(), twelve.mid(0, 10).join(u'\n')},
      {"one conflict", S{0, 0, {twelve[0]}, 3, {}}, QStringLiteral("1 rush(s) différent(s) selon les disques"),
       Theme::red(), twelve[0]},
      {"copies to make",
       S{4, 2'500'000'000, {}, 2, {}},
       QStringLiteral("4 copie(s) à faire · ") + FrenchCounts::bytes(2'500'000'000),
       Theme::orange(),
       {}},
      {"the same everywhere", S{0, 0, {}, 3, {}}, QStringLiteral("à jour partout ✓"), Theme::green(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous row's entry, so a case without a status really finds none.
    status_.clear();
    if (c.status) status_.insert(QStringLiteral("P-Alpha"), *c.status);
    view.redraw();
    QLabel* label = view.projectStatus(QStringLiteral("P-Alpha"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), c.text);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), c.colour);
    EXPECT_EQ(label->toolTip(), c.tip);
    // In help mode the same paths in one bubble, never one more per redraw.
    view.redraw();
    // Nothing is drained here, so a bubble still attached to this label while awaiting deletion
    // would be counted. A case with an empty tip must end with none, even straight after a
    // conflict.
    const auto bubbles = label->findChildren<HelpBubble*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(bubbles.size(), c.tip.isEmpty() ? 0 : 1);
    if (!bubbles.isEmpty()) {
      EXPECT_EQ(bubbles[0]->text(), c.tip);
    }
  }
}

TEST_F(StudioViewTest, CheckingMessageAndLastSyncLines) {
  startStudio([](AppSettings& s) { s.studioProjects = {QStringLiteral("P-Alpha")}; });
  offered_ = {QStringLiteral("P-Alpha")};
  StudioView& view = studioView();
  // The casts give the braced list one element type, which the loop needs to deduce it. These
  // lines start hidden because the optionals behind them are empty.
  for (QWidget* w : {view.checkingRow(), static_cast<QWidget*>(view.messageLabel()),
                     static_cast<QWidget*>(view.lastSyncLabel()), static_cast<QWidget*>(view.lastSkipLabel())})
    EXPECT_FALSE(w->isVisibleTo(&view)) << w->objectName().toStdString();

  struct Check {
    int done;
    int total;
    double fraction;
  };
  // 3 of 12 files gives 0.25. With a total of zero the bar is full, while the text still shows the
  // raw numbers, "2 / 0".
  for (const Check& c : {Check{3, 12, 0.25}, Check{2, 0, 1.0}}) {
    checking_ = std::pair{c.done, c.total};
    view.redraw();
    EXPECT_TRUE(view.checkingRow()->isVisibleTo(&view));
    EXPECT_EQ(view.checkingText()->text(),
              QStringLiteral("Vérification des copies déjà faites… %1 / %2 fichiers (relus, rien n'est réécrit)")
                  .arg(c.done)
                  .arg(c.total));
    EXPECT_DOUBLE_EQ(fraction(view.checkingBar()), c.fraction);
  }

  message_ = QStringLiteral("Disque de sauvegarde absent : rien n'a été copié.");
  // Built in the machine's own time zone, so that the label reads 14:07 wherever the test runs.
  const QDateTime at(QDate(2026, 6, 1), QTime(14, 7), QTimeZone::systemTimeZone());
  lastSync_ = at;
  lastSkip_ = QStringLiteral("Pas de synchro : aucun disque de monteur branché.");
  view.redraw();
  EXPECT_EQ(view.messageLabel()->text(), *message_);
  EXPECT_EQ(view.messageLabel()->palette().color(QPalette::WindowText), Theme::orange());
  EXPECT_EQ(view.lastSyncLabel()->text(),
            QStringLiteral("Dernière synchro : 14:07. Ensuite toutes les 5 minutes et à chaque retour d'un disque."));
  EXPECT_TRUE(view.lastSkipLabel()->isVisibleTo(&view));
  EXPECT_EQ(view.lastSkipLabel()->text(), *lastSkip_);
}

TEST_F(StudioViewTest, NoDiskHintAndTheResolvePanelOnlyWhereResolveIs) {
  // Started without startStudio(), so none of its editor or network disks are mounted and the
  // picker is left with its "Aucune" row.
  startWith([](AppSettings& s) { s.studioMode = true; });
  StudioView& view = studioView();
  EXPECT_TRUE(view.noDisks()->isVisibleTo(&view));
  EXPECT_EQ(view.noDisks()->text(), QStringLiteral("Aucun disque visible. Sur chaque ordinateur de montage, active le "
                                                   "Partage de fichiers et partage son disque."));
  EXPECT_EQ(entries(view.backupPicker()), QStringList{QStringLiteral("Aucune")});

  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed);
    StudioView& v = studioView();
    // The first callable tells whether Resolve is there, the second builds the panel. The flag is
    // captured by value, so the view's copy doesn't depend on the loop variable.
    v.setResolvePanel({[installed] { return installed; }, [] { return new QLabel(QStringLiteral("panneau")); }});
    settle();
    EXPECT_EQ(v.resolveBlock()->isVisibleTo(&v), installed);
    // Counting labels shows whether the panel was built, beyond the block being visible: the label
    // from the factory takes the count above one, and without Resolve it must stay at one or less.
    EXPECT_EQ(v.resolveBlock()->findChildren<QLabel*>().size() > 1, installed);
  }
}

TEST_F(StudioViewTest, AppearingAsksForFreshStatusesAndTheScreenAsItLooks) {
  startStudio([](AppSettings& s) {
    s.studioDisks = {kEd1, kNet};
    s.studioBackup = kEd2;
    s.studioProjects = {QStringLiteral("P-Alpha"), QStringLiteral("P-Mariage")};
  });
  // Built by hand and not through studioView(), because the counter has to be in place before the
  // view is first shown. The host owns the layout and the view, and deletes them with itself.
  auto host = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(host.get());
  auto* view = new StudioView(parts(), host.get());
  layout->addWidget(view);
  int asked = 0;
  view->readers().refresh = [&] { ++asked; };
  offered_ = {QStringLiteral("P-Alpha"), QStringLiteral("P-Mariage"), QStringLiteral("P-Archives")};
  status_ = {{QStringLiteral("P-Alpha"), {2, 14'300'000'000, {}, 3, {}}},
             {QStringLiteral("P-Mariage"), {0, 0, {}, 3, {}}}};
  busy_ = QStringLiteral("P-Alpha");
  progress_ = CopyProgress{};
  progress_->bytesDone = 6'000'000'000;
  progress_->bytesTotal = 14'300'000'000;
  lastSync_ = QDateTime::currentDateTime().addSecs(-240);
  // Only the readers this screen needs are replaced; the others stay as the view set them.
  StudioView::Readers& r = view->readers();
  r.status = [this] { return status_; };
  r.busy = [this] { return busy_; };
  r.progress = [this] { return progress_; };
  r.offered = [this] { return offered_; };
  r.lastSync = [this] { return lastSync_; };
  view->redraw();
  host->resize(960, 820);
  host->show();
  drain();
  // Exactly one request, from the first showing: the redraw() before it must not ask for statuses.
  EXPECT_EQ(asked, 1);
  host->hide();
  host->show();
  // Checked before drain(), so the request has to be made during show() itself and not in a posted
  // event.
  EXPECT_EQ(asked, 2);
  drain();
  // The picture is written only when the variable names a folder. The folder must already exist:
  // save() doesn't create it and returns false, which fails the test.
  if (const QString shots = qEnvironmentVariable("VANTEL_SHOTS"); !shots.isEmpty()) {
    EXPECT_TRUE(host->grab().save(shots + QStringLiteral("/studio.png")));
  }
}

}  // namespace
