// The event screen on a real model: which face shows, what its buttons allow and call, and how its card rows read.
#include "app/event/event_controller.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/root/app_import_services.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/event/card_register.h"
#include "app/screens/event/event_setup.h"
#include "app/screens/event/event_view.h"
#include "app/screens/event/tournage_wizard.h"
#include "app/model/window_model.h"
#include "app/screens/monitoring/suivi_views.h"
#include "app/screens/shell/theme.h"
#include "core/database/database_connection.h"
#include "core/events/event_library.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vantel::test::waitUntil;

const QString kWork = QStringLiteral("EVV-WORK");
const QString kBackup = QStringLiteral("EVV-BACK");
const QString kArchive = QStringLiteral("EVV-ARCH");
const QString kProject = QStringLiteral("P-Mariage");

class EventViewTest : public ModelTest {
 protected:
  // The model on its two disks, each holding the project's one clip, and the event's disks (Archive only when asked)
  // stored in the library before the model starts, as a run that stopped with an event open leaves it.
  AppModel& startWithEvent(bool withArchive = false, bool withEvent = true) {
    const auto settings = [](AppSettings& s) {
      s.workDisks = {DiskRole{kWork, QString()}};
      s.backupDisks = {DiskRole{kBackup, QString()}};
    };
    startWith(settings);
    separateDisks();
    if (workRoot_.isEmpty()) {
      const QMap<QString, QByteArray> clip{{kProject + QStringLiteral("/2-RUSHS/A001/C0001.MP4"), "images"}};
      workRoot_ = disk(QStringLiteral("ROUGE"), kWork, clip);
      backupRoot_ = disk(QStringLiteral("BLEU"), kBackup, clip);
    }
    if (!withEvent) return model();
    EventRecord ev;
    ev.project = kProject;
    ev.workUUID = kWork;
    ev.mirrorUUID = kBackup;
    if (withArchive) ev.archiveUUID = kArchive;
    ev.startedAt = QDateTime::currentDateTimeUtc().addSecs(-600);
    EventLibrary::startEvent(*model().db(), ev);
    model_.reset();
    settle();
    start();
    separateDisks();
    EXPECT_TRUE(waitUntil([&] { return model().event().has_value(); }));
    settle();
    return model();
  }

  // The disks' folders share the test's file system: each one is told to be a drive of its own.
  void separateDisks() {
    model().db()->setPhysicalDisksSource([] {
      return QHash<QString, QString>{{kWork, QStringLiteral("sda")}, {kBackup, QStringLiteral("sdb")}};
    });
  }

  EventParts parts() { return eventParts(model()); }

  std::unique_ptr<EventView> showView() {
    services_ = std::make_unique<AppImportServices>(model());
    auto view = std::make_unique<EventView>(parts(), services_.get());
    view->resize(1100, 900);
    view->show();
    settle();
    return view;
  }

  // One card of the event: an ingest of its project after the event's start, its one file verified on `verifiedOn`
  // (comma-separated UUIDs).
  qint64 seedCard(const QString& label, const QString& verifiedOn, int minute) {
    const QDateTime at = model().event()->startedAt.addSecs(qint64(60) * minute);
    return model().db()->queue().write([&](DatabaseConnection& c) {
      c.prepare("INSERT INTO ingest(date, camera, project, cardLabel, mode, status) VALUES (?, ?, ?, ?, 2, 'complete')")
          .bind(at, QStringLiteral("FX6"), kProject, label)
          .run();
      const qint64 id = c.lastInsertRowid();
      const QString fingerprint = QStringLiteral(R"({"name":"%1.MP4","size":100,"modified":700000000})").arg(label);
      c.prepare("INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget) VALUES (?, ?, ?, ?)")
          .bind(id, fingerprint, verifiedOn, QStringLiteral("2-RUSHS/") + label + QStringLiteral(".MP4"))
          .run();
      return id;
    });
  }

  ImportJob job(ImportJob::Step step, const QString& project = kProject) {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.title = QStringLiteral("B00") + QString::number(++jobs_);
    j.project = project;
    j.step = step;
    return j;
  }

  static QStringList texts(QWidget* w) {
    QStringList all;
    for (QLabel* l : w->findChildren<QLabel*>())
      if (l->isVisibleTo(w)) all << l->text();
    return all;
  }

  static void click(QAbstractButton* b) {
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }

  QString workRoot_;
  QString backupRoot_;
  std::unique_ptr<AppImportServices> services_;
  int jobs_ = 0;
};

TEST_F(EventViewTest, TheSetUpShowsWithoutAnEventAndTheRunningEventWithOne) {
  startWithEvent(false, false);
  {
    auto view = showView();
    EXPECT_TRUE(view->setupFace()->isVisible());
    EXPECT_TRUE(view->setup()->isVisible());
    EXPECT_FALSE(view->activeFace()->isVisible());
    EXPECT_FALSE(view->interruptedBanner()->isVisible());  // nothing was stopped
  }

  startWithEvent();
  auto view = showView();
  EXPECT_FALSE(view->setupFace()->isVisible());
  ASSERT_TRUE(view->activeFace()->isVisible());
  EXPECT_EQ(view->projectTitle()->text(), kProject);
  EXPECT_TRUE(view->noCardLine()->isVisible());
  EXPECT_TRUE(view->finishButton()->isEnabled());
  EXPECT_TRUE(view->cancelButton()->isEnabled());
  EXPECT_FALSE(view->archiveButton()->isVisible());  // the event has no Archive disk
  EXPECT_FALSE(view->closingText()->isVisible());

  // The shoot's settings are folded; a click opens them, with the crew's fields.
  EXPECT_FALSE(view->settingsSection()->isVisible());
  if (!qEnvironmentVariableIsEmpty("VANTEL_SHOTS"))
    view->grab().save(qEnvironmentVariable("VANTEL_SHOTS") + "/running.png");
  click(view->settingsToggle());
  EXPECT_TRUE(view->settingsSection()->isVisible());
  EXPECT_FALSE(view->settingsSection()->findChildren<QWidget*>().isEmpty());
}

TEST_F(EventViewTest, CancelAsksFirstAndOnlyTheDestructiveAnswerEndsTheEvent) {
  startWithEvent();
  auto view = showView();
  click(view->cancelButton());
  QMessageBox* question = view->cancelQuestion();
  ASSERT_TRUE(question && waitUntil([&] { return question->isVisible(); }));
  EXPECT_EQ(question->text(), QStringLiteral("Annuler l'événement « P-Mariage » ?"));
  EXPECT_EQ(question->informativeText(),
            QStringLiteral("Le tournage s'arrête, sans vérification ni rapport. Aucun fichier n'est supprimé : les "
                           "fichiers restent sur Travail et sur Sauvegarde."));
  click(question->findChild<QPushButton*>(QStringLiteral("keepEvent")));
  EXPECT_TRUE(waitUntil([&] { return !view->cancelQuestion(); }));
  settle();
  EXPECT_TRUE(model().event().has_value());
  EXPECT_TRUE(view->activeFace()->isVisible());

  click(view->cancelButton());
  question = view->cancelQuestion();
  ASSERT_TRUE(question && waitUntil([&] { return question->isVisible(); }));
  click(question->findChild<QPushButton*>(QStringLiteral("confirmCancel")));
  EXPECT_TRUE(waitUntil([&] { return !model().event(); }));
  settle();
  EXPECT_TRUE(view->setupFace()->isVisible());
  EXPECT_FALSE(view->activeFace()->isVisible());
  EXPECT_FALSE(EventLibrary::activeEvent(*model().db()));
}

// The window replaces the screen when the event ends, as the root view does: a double click asks once, and the
// answer given inside the question survives the screen going away under it.
TEST_F(EventViewTest, ADoubleClickAsksOnceAndCancellingReplacesTheScreenSafely) {
  startWithEvent();
  std::unique_ptr<EventView> view = showView();
  model().windowModel().setScreen(Screen::event);
  QObject::connect(&model().windowModel(), &WindowModel::screenChanged, view.get(), [&view] { view.reset(); });
  // A double click: a click, then the second press comes as a double click.
  QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
  QTest::mouseDClick(view->cancelButton(), Qt::LeftButton);
  QApplication::processEvents();
  QPointer<QMessageBox> question = view->cancelQuestion();
  ASSERT_TRUE(question && waitUntil([&] { return question->isVisible(); }));
  EXPECT_EQ(view->findChildren<QMessageBox*>().size(), 1);
  // Freed inside its own click, the question's buttons go on running on freed memory.
  bool inClick = true;
  bool freedInClick = false;
  QObject::connect(question, &QObject::destroyed, [&] { freedInClick = inClick; });
  QPushButton* confirm = question->findChild<QPushButton*>(QStringLiteral("confirmCancel"));
  QTest::mousePress(confirm, Qt::LeftButton);
  const QPointF at = QRectF(confirm->rect()).center();
  QMouseEvent release(QEvent::MouseButtonRelease, at, confirm->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(confirm, &release);  // the click, and nothing after it
  inClick = false;
  EXPECT_TRUE(waitUntil([&] { return !model().event(); }));
  settle();
  EXPECT_FALSE(freedInClick);
  EXPECT_FALSE(view);
  EXPECT_FALSE(question);
  EXPECT_FALSE(EventLibrary::activeEvent(*model().db()));
}

TEST_F(EventViewTest, FinishingVerifiesThenEndsTheEventAndShowsTheSetUpAgain) {
  startWithEvent();
  auto view = showView();
  click(view->finishButton());
  // The closing's own text shows at once, beside its spinner.
  EXPECT_TRUE(view->closingText()->isVisible());
  EXPECT_TRUE(view->closingSpinner()->isVisible());
  EXPECT_TRUE(view->closingText()->text().startsWith(QStringLiteral("Vérification")))
      << view->closingText()->text().toStdString();
  ASSERT_TRUE(waitUntil([&] { return model().events().closingResult().has_value(); }));
  settle();
  // Sauvegarde was checked whole: the event is over.
  EXPECT_FALSE(model().event());
  EXPECT_TRUE(view->setupFace()->isVisible());
  EXPECT_FALSE(view->closingText()->isVisible());
  // Its result stays under the set-up until another event starts.
  EXPECT_TRUE(view->closingResult()->isVisible());
  if (!qEnvironmentVariableIsEmpty("VANTEL_SHOTS"))
    view->grab().save(qEnvironmentVariable("VANTEL_SHOTS") + "/closed.png");
}

// « Démarrer le tournage » pressed by Return and « Terminer l'événement » by Space: the keyboard goes to the face shown
// next (its first control; the closed event's report), never to the window's next control beside the screen, as the
// floating « Aide » is.
TEST_F(EventViewTest, TheKeyboardThatStartsOrEndsTheEventGoesToTheFaceShownNext) {
  startWithEvent(false, false);
  services_ = std::make_unique<AppImportServices>(model());
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* view = new EventView(parts(), services_.get(), nullptr, &window);
  column->addWidget(view, 1);
  column->addWidget(new QPushButton(QStringLiteral("Aide"), &window));
  window.resize(1100, 900);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  settle();

  // Up to the summary by clicks, then the start by Return.
  TournageWizard* wizard = view->setup()->wizard();
  ASSERT_NE(wizard, nullptr);
  for (int i = 0; i < 10 && wizard->step() != TournageWizard::Step::ready; ++i) {
    if (wizard->step() == TournageWizard::Step::project) {
      for (WizardTile* t : wizard->projectTiles()->tiles())
        if (t->text() == kProject) click(t);
    }
    click(wizard->nextButton());
  }
  ASSERT_EQ(wizard->step(), TournageWizard::Step::ready);
  QPushButton* start = wizard->startButton();
  ASSERT_TRUE(start->isEnabled());
  start->setFocus(Qt::TabFocusReason);
  QTest::keyClick(start, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return model().event().has_value(); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return view->activeFace()->isVisible(); }));
  settle();
  const auto expectOn = [&](QWidget* face) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "the keyboard went nowhere";
    EXPECT_TRUE(face->isAncestorOf(focus) && focus->isVisible() && (focus->focusPolicy() & Qt::TabFocus))
        << focus->metaObject()->className() << " « " << focus->accessibleName().toStdString() << " »";
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(focus);
    EXPECT_FALSE(heard && heard->text(QAccessible::Name).isEmpty()) << focus->metaObject()->className();
  };
  expectOn(view->activeFace());

  // The end by Space: the button greys while the event closes, the set-up comes back with its result.
  QPushButton* finish = view->finishButton();
  ASSERT_TRUE(waitUntil([&] { return finish->isEnabled(); }));
  finish->setFocus(Qt::TabFocusReason);
  QTest::keyClick(finish, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return model().events().closingResult().has_value() && !model().event(); }, 20000));
  ASSERT_TRUE(waitUntil([&] { return view->setupFace()->isVisible(); }));
  settle();
  expectOn(view->setupFace());
  QPushButton* report = view->closingResult()->reportButton();
  if (report->isVisible()) {
    EXPECT_EQ(QApplication::focusWidget(), report) << "the result first";
  }
}

TEST_F(EventViewTest, ImportsAndDisksDecideWhichActionsArePossible) {
  struct Case {
    const char* name;
    QList<ImportJob::Step> jobs;
    bool otherProject;
    bool unplugBackup;
    bool cancel, finish, noCardLine;
  };
  using S = ImportJob::Step;
  const Case cases[] = {
      {"nothing imports", {}, false, false, true, true, true},
      {"a card copies", {S::copying}, false, false, false, false, false},
      {"a card is being read", {S::preparing}, false, false, false, false, false},
      {"a card waits its turn", {S::waiting}, false, false, true, false, false},
      {"finished imports", {S::done, S::failed}, false, false, true, true, true},
      {"another project's card copies", {S::copying}, true, false, true, true, true},
      {"Sauvegarde unplugged", {}, false, true, true, false, true},
  };
  startWithEvent();
  auto view = showView();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<ImportJob> jobs;
    for (S step : c.jobs) jobs << job(step, c.otherProject ? QStringLiteral("P-Autre") : kProject);
    model().importsModel().setJobs(jobs);
    if (c.unplugBackup) fake_.unmount(backupRoot_);
    settle();
    EXPECT_EQ(view->cancelButton()->isEnabled(), c.cancel);
    EXPECT_EQ(view->finishButton()->isEnabled(), c.finish);
    EXPECT_EQ(view->noCardLine()->isVisible(), c.noCardLine);
    model().importsModel().setJobs({});
    if (c.unplugBackup) mount(backupRoot_, kBackup, 4'000'000'000'000);
  }
}

TEST_F(EventViewTest, AnArchiveDiskThatIsNotPluggedInShowsItsButtonDisabled) {
  startWithEvent(true);
  auto view = showView();
  EXPECT_TRUE(view->archiveButton()->isVisible());
  EXPECT_FALSE(view->archiveButton()->isEnabled());
}

TEST_F(EventViewTest, ACardRowSaysFormatableOnlyWhenTheCardMayBeFormatted) {
  startWithEvent();
  seedCard(QStringLiteral("A001"), kWork, 1);                               // only on Travail
  seedCard(QStringLiteral("A002"), kWork + QLatin1Char(',') + kBackup, 2);  // on both disks
  auto view = showView();
  model().events().refresh();
  ASSERT_TRUE(waitUntil([&] { return view->cardRows().size() == 2; }));
  EXPECT_FALSE(view->noCardLine()->isVisible());

  struct Want {
    QString label;
    QString state;
    QColor colour;
    std::optional<QString> hint;
    QString advice;
  };
  // The controller's order: the newest import first.
  const Want wants[] = {
      {"A002", "formatable", Theme::greenDot(), QStringLiteral("Formatable · 2 copies vérifiées"),
       "Tu peux formater la carte."},
      {"A001", "Attends · Sauvegarde pas encore vérifiée", Theme::orange(), std::nullopt,
       "Ne formate pas : attends le vert."},
  };
  const QList<QWidget*> rows = view->cardRows();
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(wants[i].label.toStdString());
    QWidget* row = rows[i];
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("label"))->text(), wants[i].label);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("camera"))->text(), QStringLiteral("FX6"));
    const auto* state = row->findChild<QLabel*>(QStringLiteral("state"));
    EXPECT_EQ(state->text(), wants[i].state);
    EXPECT_EQ(state->property("colour").toString(), wants[i].colour.name());
    const auto* hint = row->findChild<QLabel*>(QStringLiteral("hint"));
    EXPECT_EQ(hint ? std::optional<QString>(hint->text()) : std::nullopt, wants[i].hint);
    EXPECT_EQ(row->toolTip(), wants[i].advice);
    // Told to wait, a card never reads "Formatable" anywhere on its row.
    if (wants[i].advice.startsWith(QStringLiteral("Ne formate pas"))) {
      for (const QString& t : texts(row)) EXPECT_FALSE(t.contains(QStringLiteral("ormatable"))) << t.toStdString();
    }
  }
}

// A card left on Travail alone with nothing copying: the board's "now" never says that everything is copied and
// verified, until the card is verified on Sauvegarde too.
TEST_F(EventViewTest, TheNowBoardSaysAllIsCopiedOnlyOnceEveryCardIsOnBothDisks) {
  startWithEvent();
  const qint64 alone = seedCard(QStringLiteral("A001"), kWork, 1);
  auto view = showView();
  const auto shown = [&] { return texts(view->nowBoard()); };
  model().events().refresh();
  EXPECT_TRUE(waitUntil([&] { return shown().contains(QStringLiteral("1 carte pas encore en sûreté")); }))
      << shown().join(u'|').toStdString();
  EXPECT_FALSE(shown().contains(QStringLiteral("Tout est copié et vérifié")));

  model().db()->queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE ingestFile SET verifiedOn = ? WHERE ingestID = ?")
        .bind(kWork + QLatin1Char(',') + kBackup, alone)
        .run();
  });
  model().events().refresh();
  EXPECT_TRUE(waitUntil([&] { return shown().contains(QStringLiteral("Tout est copié et vérifié")); }))
      << shown().join(u'|').toStdString();
}

// The running event's screen with its cards shows every text whole at the window's smallest, middle and large sizes.
TEST_F(EventViewTest, EveryTextShowsWholeAtEveryWindowSize) {
  startWithEvent();
  seedCard(QStringLiteral("A001"), kWork, 1);
  seedCard(QStringLiteral("A002"), kWork + QLatin1Char(',') + kBackup, 2);
  auto view = showView();
  model().events().refresh();
  ASSERT_TRUE(waitUntil([&] { return view->cardRows().size() == 2; }));
  for (const QSize window : {QSize(1080, 620), QSize(1200, 700), QSize(1600, 900)}) {
    const std::string size = std::to_string(window.width()) + "x" + std::to_string(window.height());
    view->resize(window - QSize(237, 0));
    settle();
    if (qEnvironmentVariableIsSet("VANTEL_SHOTS_DIR"))
      view->grab().save(qEnvironmentVariable("VANTEL_SHOTS_DIR") + QStringLiteral("/event-") +
                        QString::fromStdString(size) + QStringLiteral(".png"));
    const QStringList cut = cutTexts(view.get());
    EXPECT_TRUE(cut.isEmpty()) << size << ":\n" << cut.join(u'\n').toStdString();
  }
}

TEST_F(EventViewTest, FolderRowsAreCountedAgainEachTimeTheScreenShows) {
  startWithEvent();
  auto view = showView();
  struct Want {
    const char* name;
    bool backupPlugged;
    QColor dot;
    QString where;
  };
  const Want wants[] = {
      {"on both disks", true, Theme::greenDot(), QStringLiteral("sur les 2 disques")},
      {"Sauvegarde unplugged", false, Theme::red(), QStringLiteral("1 pas encore sur Sauvegarde")},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    if (!w.backupPlugged) fake_.unmount(backupRoot_);
    // The user leaves the screen and comes back to it.
    view->hide();
    view->show();
    ASSERT_TRUE(waitUntil([&] {
      const QList<QWidget*> rows = view->folderRows();
      return rows.size() == 1 && rows[0]->findChild<QLabel*>(QStringLiteral("where"))->text() == w.where;
    }));
    QWidget* row = view->folderRows()[0];
    EXPECT_TRUE(view->foldersTitle()->isVisible());
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("name"))->text(), QStringLiteral("2-RUSHS/A001"));
    EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("dot"))->property("colour").toString(), w.dot.name());
    EXPECT_TRUE(texts(row).contains(QStringLiteral("1 fichier · 6 octets"))) << texts(row).join(u'|').toStdString();
  }
}

TEST_F(EventViewTest, AnEventCancelledDuringTheBackupCopyLeavesABannerThatResumesOrWaits) {
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "Reprendre la copie" : "Plus tard");
    model_.reset();
    settle();
    startWithEvent();
    const QString clip = kProject + QStringLiteral("/2-RUSHS/A002/C0002.MP4");
    vantel::test::writeFile(workRoot_ + u'/' + clip, "nouveau");
    auto view = showView();
    model().events().syncMirror();  // a backup copy under way
    ASSERT_TRUE(model().events().mirrorBusy());
    click(view->cancelButton());
    QMessageBox* question = view->cancelQuestion();
    ASSERT_TRUE(question && waitUntil([&] { return question->isVisible(); }));
    click(question->findChild<QPushButton*>(QStringLiteral("confirmCancel")));
    ASSERT_TRUE(waitUntil([&] { return view->interruptedBanner()->isVisible(); }));
    EXPECT_TRUE(view->setupFace()->isVisible());
    EXPECT_TRUE(texts(view->interruptedBanner())
                    .contains(QStringLiteral("Le tournage P-Mariage a été annulé pendant la copie vers la Sauvegarde : "
                                             "elle est incomplète. Rien n'a été écrasé.")))
        << texts(view->interruptedBanner()).join(u'|').toStdString();
    // The copy may be taken up again once nothing copies to Sauvegarde.
    ASSERT_TRUE(waitUntil([&] { return view->resumeButton()->isEnabled(); }));
    EXPECT_FALSE(model().events().mirrorBusy());
    click(resume ? view->resumeButton() : view->laterButton());
    EXPECT_TRUE(waitUntil([&] { return !view->interruptedBanner()->isVisible(); }));
    settle();
    EXPECT_TRUE(waitUntil([&] { return !model().events().mirrorBusy(); }));
    EXPECT_EQ(QFileInfo::exists(backupRoot_ + u'/' + clip), resume);
    EXPECT_FALSE(view->interruptedBanner()->isVisible());
    QFile::remove(workRoot_ + u'/' + clip);
    QFile::remove(backupRoot_ + u'/' + clip);
  }
}

TEST_F(EventViewTest, TheBoardListsTheCardsToFormatNewestImportFirstThenTheOthers) {
  startWithEvent();
  const QString both = kWork + QLatin1Char(',') + kBackup;
  const qint64 late = seedCard(QStringLiteral("A010"), kWork, 5);  // imported last, only on Travail
  seedCard(QStringLiteral("A002"), both, 2);
  seedCard(QStringLiteral("A000"), both, 0);
  auto view = showView();
  // The board's pills, in the grid's order, by the card label each one shows.
  const auto pills = [&] {
    QStringList order;
    for (QWidget* pill : view->toFormatBoard()->findChildren<QWidget*>(QStringLiteral("pill"))) {
      const QStringList shown = texts(pill);
      for (const char* label : {"A000", "A002", "A010"})
        if (shown.contains(QString::fromLatin1(label))) order << QString::fromLatin1(label);
    }
    return order;
  };
  model().events().refresh();
  EXPECT_TRUE(waitUntil([&] {
    return pills() == QStringList{"A002", "A000", "A010"};
  })) << pills().join(u',').toStdString();

  // Verified on Sauvegarde too, the last import takes its place among the cards to format: first.
  model().db()->queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE ingestFile SET verifiedOn = ? WHERE ingestID = ?").bind(both, late).run();
  });
  model().events().refresh();
  EXPECT_TRUE(waitUntil([&] {
    return pills() == QStringList{"A010", "A002", "A000"};
  })) << pills().join(u',').toStdString();
}

}  // namespace
