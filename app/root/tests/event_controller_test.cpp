/*
 * Runs the event controller inside a test stand and checks what a start, a cancel, a card or a
 * disk leaves behind: stored event, journal, cards, notices, screen and settings. A test calls
 * startWithDisks, usually activates an event, acts, then calls settle so that queued work ends
 * before the results are read. Checks placed before settle look at work still in progress. The
 * journal is read both from the controller's log in memory and from its file in the support
 * folder. Resetting model_ and calling startWithDisks again plays a restart, so what is found
 * afterwards came from storage.
 */
#include "app/root/tests/event_fixture.h"

#include "app/import/import_controller.h"
#include "core/events/event_journal.h"
#include "core/events/event_library.h"

#include <QDirIterator>

namespace {

// The journal files of the support folder, by name.
QStringList journalFiles() {
  // Sorting by name gives the indexes used below a fixed meaning. A folder that does not exist
  // gives an empty list, so the tests that expect no journal hold in that case too.
  return QDir(AppDatabase::appSupport() + QStringLiteral("/Evenements")).entryList(QDir::Files, QDir::Name);
}

}  // namespace

TEST_F(EventTest, ActivationStoresTheEventAndSaysWhichDisksItUses) {
  // A network share and an archive disk join the two disks with roles.
  const QString share = volumeFolder(QStringLiteral("PARTAGE"), false);
  startWithDisks();
  mount(share, std::nullopt, 4'000'000'000'000, QStringLiteral("nas.local"));
  disk(QStringLiteral("VERT"), QStringLiteral("EV-ARCH"));
  QString netUUID;
  // The share gets its id when it is mounted, so the id is looked up by its "net:" prefix instead
  // of being a constant like those of the other disks.
  for (const VolumeIdentity& v : model().volumes())
    if (v.uuid.startsWith(QLatin1String("net:"))) netUUID = v.uuid;
  // An empty id would turn the network row below into a second "empty backup" row, so the test
  // stops here.
  ASSERT_FALSE(netUUID.isEmpty());

  // mirror and archive go into the activation; twoDisks, storedMirror and line are what must come
  // out. Two disks are expected when a backup is named, unless one disk first is set or the backup
  // is a mounted share. An absent share still counts: "net:nas.local/ailleurs" gives true and
  // shows as "?" in the line, while an absent archive disk is left out of the line but kept in the
  // record.
  const struct {
    const char* name;
    StationRole role;
    bool oneDiskFirst;
    std::optional<QString> mirror;
    std::optional<QString> archive;
    bool twoDisks;
    std::optional<QString> storedMirror;
    const char* line;
  } cases[] = {
      {"two disks",
       StationRole::seul,
       false,
       backupUUID,
       {},
       true,
       backupUUID,
       "Tournage démarré : Travail ROUGE, Sauvegarde BLEU"},
      {"no backup", StationRole::seul, false, {}, {}, false, {}, "Tournage démarré : Travail ROUGE"},
      {"an empty backup is none",
       StationRole::seul,
       false,
       QString(),
       {},
       false,
       {},
       "Tournage démarré : Travail ROUGE"},
      {"one disk first",
       StationRole::seul,
       true,
       backupUUID,
       {},
       false,
       backupUUID,
       "Tournage démarré : Travail ROUGE, Sauvegarde BLEU"},
      {"a backup not plugged in yet",
       StationRole::seul,
       false,
       QStringLiteral("EV-GHOST"),
       {},
       true,
       QStringLiteral("EV-GHOST"),
       "Tournage démarré : Travail ROUGE, Sauvegarde ?"},
      {"a network backup",
       StationRole::seul,
       false,
       netUUID,
       {},
       false,
       netUUID,
       "Tournage démarré : Travail ROUGE, Sauvegarde PARTAGE"},
      {"a network backup not mounted",
       StationRole::seul,
       false,
       QStringLiteral("net:nas.local/ailleurs"),
       {},
       true,
       QStringLiteral("net:nas.local/ailleurs"),
       "Tournage démarré : Travail ROUGE, Sauvegarde ?"},
      {"an archive disk", StationRole::seul, false, backupUUID, QStringLiteral("EV-ARCH"), true, backupUUID,
       "Tournage démarré : Travail ROUGE, Sauvegarde BLEU, Archive VERT"},
      {"an archive disk not plugged in", StationRole::seul, false, backupUUID, QStringLiteral("EV-NOARCH"), true,
       backupUUID, "Tournage démarré : Travail ROUGE, Sauvegarde BLEU"},
      {"an editing station",
       StationRole::monteur,
       false,
       backupUUID,
       {},
       true,
       backupUUID,
       "Poste de montage démarré : Travail ROUGE, Sauvegarde BLEU"},
  };
  // Empty for the first row, and an empty optional differs from any id, so the comparison at the
  // end of the loop needs no special case.
  std::optional<qint64> previous;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The role and the one disk choice must be in the settings before the activation, which takes
    // its line and its disk count from them.
    model().changeSettings([&](AppSettings& s) {
      s.eventRole = c.role;
      s.oneDiskFirst = c.oneDiskFirst;
    });
    // Put on the opposite of the expected value, so the check below passes only if the activation
    // sets it. The screen and the sub-project are moved away for the same reason.
    model().cardsModel().setTwoDisks(!c.twoDisks);
    model().windowModel().setScreen(Screen::library);
    model().cardsModel().setCardSubProject(QString());
    const EventRecord& ev = activateEvent(c.mirror, c.archive);
    EXPECT_EQ(model().cardsModel().twoDisks(), c.twoDisks);
    EXPECT_EQ(ev.mirrorUUID, c.storedMirror);
    EXPECT_EQ(ev.archiveUUID, c.archive);
    // The whole list is compared, so a line left over from the previous row's event would fail
    // here as well.
    EXPECT_EQ(journalTexts(), QStringList{QString::fromUtf8(c.line)})
        << journalTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(model().cardsModel().selectedProject(), project);
    EXPECT_EQ(model().cardsModel().cardSubProject(), QStringLiteral("Général"));
    EXPECT_EQ(model().windowModel().screen(), Screen::event);
    // The library holds the new event open and the one before closed.
    EXPECT_EQ(EventLibrary::activeEvent(*model().db()), ev);
    EXPECT_NE(ev.id, previous);
    previous = ev.id;
  }
}

TEST_F(EventTest, ANameThatCannotBeAFolderStartsNoEvent) {
  startWithDisks();
  for (const QString& name : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral("  ")}) {
    SCOPED_TRACE(name.toStdString());
    // Cleared in each pass; otherwise the error of ".." would satisfy the check for "." and for
    // the blank name.
    model().windowModel().setLastError(std::nullopt);
    events().activate(name, workUUID, backupUUID, std::nullopt);
    settle();
    EXPECT_FALSE(model().event());
    EXPECT_FALSE(EventLibrary::activeEvent(*model().db()));
    ASSERT_TRUE(model().windowModel().lastError());
    EXPECT_TRUE(model().windowModel().lastError()->startsWith(QStringLiteral("Impossible de démarrer le tournage : ")));
  }
  // Checked once after all three names: a refused start must not leave a journal file behind
  // either.
  EXPECT_TRUE(journalFiles().isEmpty());
}

TEST_F(EventTest, EveryStartHoldsOneWatcherOneHeartbeatJobAndOneKeepAwake) {
  startWithDisks();
  activateEvent();
  // Two more starts on an event already running. The counts below must stay at one, so a start has
  // to replace what the one before it set up, not add to it.
  events().start();
  events().start();
  settle();
  EXPECT_EQ(stand_->watchers.load(), 1);
  EXPECT_EQ(stand_->awake.load(), 1);
  EXPECT_EQ(jobsNamed(QStringLiteral("Tournage")), 1);
  {
    QMutexLocker locked(&stand_->lock);
    // What is watched is the event's project folder on the work disk, not the root of that disk.
    EXPECT_EQ(stand_->watched.last(), workRoot_ + QLatin1Char('/') + project);
  }
  // The journal is read again, not doubled, and the cards are there.
  const qint64 card = seedCard(QStringLiteral("A001"), workUUID);
  events().start();
  settle();
  // Still the single line written by the activation, after three further starts that each read the
  // file again.
  EXPECT_EQ(journalTexts().size(), 1) << journalTexts().join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(events().cards().size(), 1);
  EXPECT_EQ(events().cards()[0].id, card);

  // Without an event everything goes.
  events().setLastGreen(card);
  // Only the model forgets the event here; the start that follows has to notice this and let go of
  // the watcher, the keep-awake and the job. The last green card was set just before, so finding
  // it empty afterwards proves that it was cleared.
  model().libraryModel().setEvent(std::nullopt);
  events().start();
  settle();
  EXPECT_EQ(stand_->watchers.load(), 0);
  EXPECT_EQ(stand_->awake.load(), 0);
  EXPECT_EQ(jobsNamed(QStringLiteral("Tournage")), 0);
  EXPECT_TRUE(events().log().isEmpty());
  EXPECT_TRUE(events().cards().isEmpty());
  EXPECT_FALSE(events().lastGreen());
}

TEST_F(EventTest, CancelEndsTheEventAndWritesItsLastLine) {
  // Studio mode begins as if the event had turned it on, which gives the cancel something to undo.
  startWithDisks([](AppSettings& s) { s.studioModeByEvent = s.studioMode = true; });
  const EventRecord ev = activateEvent();
  events().cancel();
  settle();
  EXPECT_FALSE(model().event());
  EXPECT_FALSE(EventLibrary::activeEvent(*model().db()));
  EXPECT_EQ(model().windowModel().screen(), Screen::importer);
  EXPECT_FALSE(events().interrupted());  // no copy ran
  EXPECT_FALSE(model().settings().studioMode);
  EXPECT_FALSE(model().settings().studioModeByEvent);
  EXPECT_TRUE(events().log().isEmpty());
  EXPECT_EQ(stand_->watchers.load(), 0);
  // The file keeps the whole day.
  const QStringList files = journalFiles();
  ASSERT_EQ(files.size(), 1);
  // Cancelling empties the log in memory, so the last line can only be checked in the file. Entry
  // 0 is the start line and entry 1 the cancellation.
  const auto kept = EventJournal::load(AppDatabase::appSupport() + QStringLiteral("/Evenements/") + files[0]);
  ASSERT_EQ(kept.entries.size(), 2);
  EXPECT_EQ(kept.entries[1].text, QStringLiteral("Événement annulé (rien n'est supprimé sur les disques)."));
  EXPECT_EQ(kept.entries[1].level, -1);
  // Nothing to cancel twice.
  events().cancel();
  settle();
  // Still two entries: the second cancel found no event and wrote nothing.
  EXPECT_EQ(EventJournal::load(AppDatabase::appSupport() + QStringLiteral("/Evenements/") + files[0]).entries.size(),
            2);
  (void)ev;
}

TEST_F(EventTest, StudioModeTurnedOnByTheEventGoesWithItAndTheUsersOwnStays) {
  // With studio mode off before, the activation turns it on, marks it as the event's and calls
  // startStudio once; the cancel turns it off again. With it on before, there is no mark and no
  // call, and the cancel leaves it on.
  const struct {
    const char* name;
    bool studioBefore;
    bool studioAfterCancel;
  } cases[] = {{"turned on by the event", false, false}, {"already on", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startWithDisks([&](AppSettings& s) {
      s.eventRole = StationRole::central;
      s.studioMode = c.studioBefore;
    });
    int studioStarts = 0;
    // Set again in each pass because the controller is a new one. The lambda holds a reference to
    // this pass's counter, so the model must be reset before the counter goes out of scope, as the
    // end of the loop does.
    events().services().startStudio = [&] { ++studioStarts; };
    activateEvent();
    const AppSettings& s = model().settings();
    EXPECT_TRUE(s.studioMode);
    EXPECT_EQ(s.studioModeByEvent, !c.studioBefore);
    EXPECT_EQ(studioStarts, c.studioBefore ? 0 : 1);
    EXPECT_EQ(s.studioDisks, QStringList{workUUID});
    EXPECT_EQ(s.studioBackup, backupUUID);
    EXPECT_EQ(s.studioProjects, QStringList{project});
    events().cancel();
    settle();
    EXPECT_EQ(model().settings().studioMode, c.studioAfterCancel);
    EXPECT_FALSE(model().settings().studioModeByEvent);
    model_.reset();
    settle();
  }
}

TEST_F(EventTest, TheEditorsNameNamesFolders) {
  startWithDisks();
  // Spaces at the ends are dropped, "/" and ":" become "-", and a tab or a backslash becomes "_".
  // A blank name, "." or ".." cannot name a folder, so the computer's name is used and gets the
  // same treatment: "." with " Mac:Mini " gives "Mac-Mini".
  const struct {
    const char* setting;
    const char* computer;
    const char* name;
  } cases[] = {
      {"  Léa  ", "poste", "Léa"}, {"Léa/Paul:2", "poste", "Léa-Paul-2"}, {"   ", "Mac/Pro:2", "Mac-Pro-2"},
      {"..", "poste", "poste"},    {".", " Mac:Mini ", "Mac-Mini"},       {"A\tB", "poste", "A_B"},
      {"a\\b", "poste", "a_b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    model().changeSettings([&](AppSettings& s) { s.editorName = QString::fromUtf8(c.setting); });
    events().services().computerName = [&] { return QString::fromUtf8(c.computer); };
    EXPECT_EQ(events().editorName(), QString::fromUtf8(c.name));
  }
  events().services().computerName = [] { return QStringLiteral("poste"); };
  // Each of this computer's own folders gets one named after it.
  model().changeSettings([](AppSettings& s) { s.editorName = QStringLiteral("Léa"); });
  activateEvent();
  for (const QString& folder : {QStringLiteral("3-SONS/MUSIQUE"), QStringLiteral("5-EXPORTS/INTERMEDIAIRES")})
    EXPECT_TRUE(
        QFileInfo(workRoot_ + QLatin1Char('/') + project + QLatin1Char('/') + folder + QStringLiteral("/Léa")).isDir())
        << folder.toStdString();
}

TEST_F(EventTest, TheJournalComesBackAfterARestart) {
  startWithDisks();
  const EventRecord ev = activateEvent();
  // Quotes, a slash and a line break are the characters that a badly escaped file would lose or
  // split on.
  const QString awkward = QStringLiteral("« Carte » A/B\nsur \"deux\" lignes");
  events().note(awkward, 1);
  events().note(QStringLiteral("Problème"), 2);
  // The lines must have reached the file before the model is reset below, since the restart has
  // nothing else to read them from.
  settle();
  const QList<EventController::LogEntry> before = events().log();
  // The start line and the two notes.
  ASSERT_EQ(before.size(), 3);

  model_.reset();
  settle();
  startWithDisks();
  ASSERT_TRUE(model().event());
  EXPECT_EQ(*model().event(), ev);
  // Whole entries are compared in order, not just their number, so the reading must give back what
  // was in memory before the restart.
  EXPECT_EQ(events().log(), before);
  // A line after the restart goes on the same file.
  events().note(QStringLiteral("Après"), 0);
  settle();
  ASSERT_EQ(journalFiles().size(), 1);
  const auto kept = EventJournal::load(AppDatabase::appSupport() + QStringLiteral("/Evenements/") + journalFiles()[0]);
  // Three lines from before the restart and one from after it. Were the file begun anew, only the
  // last would be here.
  ASSERT_EQ(kept.entries.size(), 4);
  EXPECT_EQ(kept.entries[1].text, awkward);
  EXPECT_EQ(kept.entries[3].text, QStringLiteral("Après"));
}

TEST_F(EventTest, AnUnreadableJournalIsSetAsideAndTheDayGoesOn) {
  startWithDisks();
  activateEvent();
  settle();
  const QString file = AppDatabase::appSupport() + QStringLiteral("/Evenements/") + journalFiles().value(0);
  // The list is opened and never closed, so the file cannot be parsed although its beginning looks
  // right.
  ASSERT_TRUE(vantel::test::writeFile(file, "[{\"id\":\"x\"}"));
  events().start();
  settle();
  EXPECT_TRUE(events().log().isEmpty());
  events().note(QStringLiteral("Nouvelle ligne"), 0);
  settle();
  const QStringList files = journalFiles();
  // The new journal takes the original name and the unreadable one is kept under a longer name,
  // which sorts after it.
  ASSERT_EQ(files.size(), 2) << files.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(files[1].contains(QStringLiteral(".illisible-")));
  // The set-aside file keeps its bytes exactly as they were, so nothing in it is lost by the move.
  EXPECT_EQ(vantel::test::readFile(AppDatabase::appSupport() + QStringLiteral("/Evenements/") + files[1]),
            "[{\"id\":\"x\"}");
  const auto kept = EventJournal::load(file);
  // One entry only: the new file begins with the new line, and the start line that was overwritten
  // above does not come back.
  ASSERT_EQ(kept.entries.size(), 1);
  EXPECT_EQ(kept.entries[0].text, QStringLiteral("Nouvelle ligne"));
}

TEST_F(EventTest, TwoEventsStartedInOneSecondKeepTheirOwnJournals) {
  startWithDisks();
  activateEvent();
  // Started on the same project with no cancel in between, so neither the project's name nor the
  // time in seconds is enough to tell the two journals apart.
  activateEvent(backupUUID, std::nullopt, project);
  settle();
  // Either two seconds or one: in both cases each event's file holds only its own first line.
  const QStringList files = journalFiles();
  ASSERT_EQ(files.size(), 2);
  for (const QString& f : files) {
    const auto kept = EventJournal::load(AppDatabase::appSupport() + QStringLiteral("/Evenements/") + f);
    // value(1) gives an empty entry when there is no second one, so the message can be built even
    // for an empty file.
    EXPECT_EQ(kept.entries.size(), 1) << f.toStdString() << " " << kept.entries.value(1).text.toStdString();
  }
}

TEST_F(EventTest, WithoutAnEventALineGoesNowhere) {
  startWithDisks();
  events().note(QStringLiteral("Perdue"), 0);
  settle();
  EXPECT_TRUE(events().log().isEmpty());
  EXPECT_TRUE(journalFiles().isEmpty());
}

TEST_F(EventTest, ACardIsAnnouncedOnceWhenItTurnsFormatable) {
  startWithDisks();
  activateEvent();
  // A card's disks are held as one comma-separated text. A card with both ids is formatable, and
  // one with the work disk alone still waits.
  const QString both = workUUID + QLatin1Char(',') + backupUUID;
  seedCard(QStringLiteral("A001"), both);  // formatable before this start: never announced
  const qint64 b = seedCard(QStringLiteral("B001"), workUUID, QStringLiteral("A7S"));
  const qint64 c = seedCard(QStringLiteral("C001"), workUUID);
  const qint64 d = seedCard(QStringLiteral("D001"), workUUID);
  // This start takes the cards as they are for its baseline: A001 is already formatable and must
  // stay silent, while the other three are known as waiting.
  events().start();
  settle();
  EXPECT_TRUE(notices().isEmpty());
  EXPECT_FALSE(events().lastGreen());
  ASSERT_EQ(events().cards().size(), 4);

  markCard(b, both);
  refreshCards();
  refreshCards();  // still formatable: nothing more
  EXPECT_EQ(events().lastGreen(), b);
  const Notice told{QStringLiteral("✅ Carte B001 formatable"),
                    QStringLiteral("Copiée et vérifiée sur Travail et Sauvegarde. Tu peux la formater."),
                    QStringLiteral("Glass")};
  EXPECT_EQ(notices(), QList<Notice>{told});
  // The journal line is not a copy of the notice: it adds the camera in brackets and leaves out
  // the sentence addressed to the user.
  EXPECT_EQ(journalTexts().last(),
            QStringLiteral("Carte B001 (A7S) formatable. Copiée et vérifiée sur Travail et Sauvegarde."));

  // Two in one refresh: in the order of the cards (newest first), the last one told is the latest green.
  clearNotices();
  markCard(c, both);
  markCard(d, both);
  // Both cards change before a single refresh. C001 was marked first, yet D001 is told first, so
  // the order comes from the card list and not from the marking.
  refreshCards();
  ASSERT_EQ(notices().size(), 2);
  EXPECT_EQ(notices()[0].title, QStringLiteral("✅ Carte D001 formatable"));
  EXPECT_EQ(notices()[1].title, QStringLiteral("✅ Carte C001 formatable"));
  EXPECT_EQ(events().lastGreen(), c);

  // One that stops being formatable and comes back is told again.
  clearNotices();
  markCard(d, workUUID);
  // This refresh is needed: without it the controller would never see D001 stop being formatable,
  // and the return to both disks would look like no change.
  refreshCards();
  markCard(d, both);
  refreshCards();
  ASSERT_EQ(notices().size(), 1);
  EXPECT_EQ(notices()[0].title, QStringLiteral("✅ Carte D001 formatable"));
}

TEST_F(EventTest, AFailingCardQueryKeepsWhatWasKnown) {
  startWithDisks();
  activateEvent();
  const QString both = workUUID + QLatin1Char(',') + backupUUID;
  const qint64 a = seedCard(QStringLiteral("A001"), both);
  refreshCards();
  const QList<EventCard> known = events().cards();
  ASSERT_EQ(known.size(), 1);
  clearNotices();

  // Renaming the table makes the card query fail with a real database error, which is not the same
  // as a query that finds no card.
  auto renameTable = [&](const char* from, const char* to) {
    model().db()->queue().write([&](DatabaseConnection& c) {
      const QByteArray sql = QByteArray("ALTER TABLE ") + from + " RENAME TO " + to;
      c.prepare(sql.constData()).run();
    });
  };
  renameTable("ingest", "ingest_away");
  refreshCards();
  // An empty list here would mean that a failed read had been taken for "no cards".
  EXPECT_EQ(events().cards(), known);
  renameTable("ingest_away", "ingest");
  refreshCards();
  // Had the failure wiped the known states, A001 would look newly formatable now and be announced
  // a second time.
  EXPECT_TRUE(notices().isEmpty());  // A001 was formatable all along
  EXPECT_EQ(events().cards(), known);
  (void)a;
}

TEST_F(EventTest, TheEndOfAnImportIsWrittenInTheJournal) {
  startWithDisks();
  activateEvent();
  // A row without a line expects no entry at all, as for a job of another project. A message is
  // added after the full stop of the sentence; without one the sentence ends there. Level 0 goes
  // with a finished import and 2 with a stopped one.
  const struct {
    const char* name;
    ImportJob::Step step;
    QString project;
    std::optional<QString> message;
    std::optional<const char*> line;
    int level;
  } cases[] = {
      {"done", ImportJob::Step::done, project, {}, "Carte importée : A001 · FX6 → P-Tournage.", 0},
      {"stopped", ImportJob::Step::failed, project, QStringLiteral("Le disque est plein."),
       "Import arrêté : A001 · FX6 → P-Tournage. Le disque est plein.", 2},
      {"stopped without a word", ImportJob::Step::failed, project, {}, "Import arrêté : A001 · FX6 → P-Tournage.", 2},
      {"another project", ImportJob::Step::done, QStringLiteral("P-Autre"), {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportJob job;
    job.title = QStringLiteral("A001 · FX6 → P-Tournage");
    job.project = c.project;
    job.step = c.step;
    job.message = c.message;
    // The log grows from row to row, so each row is measured against its own starting size.
    const qsizetype before = events().log().size();
    events().importFinished(job);
    settle();
    if (!c.line) {
      EXPECT_EQ(events().log().size(), before);
      continue;
    }
    ASSERT_EQ(events().log().size(), before + 1);
    EXPECT_EQ(events().log().last().text, QString::fromUtf8(*c.line));
    EXPECT_EQ(events().log().last().level, c.level);
  }
  // No job at all still reads the cards.
  const qint64 card = seedCard(QStringLiteral("B001"), workUUID);
  // B001 was added straight to the database with no refresh, so finding it below proves that this
  // call reads the cards again.
  events().importFinished(std::nullopt);
  settle();
  ASSERT_EQ(events().cards().size(), 1);
  EXPECT_EQ(events().cards()[0].id, card);
}

TEST_F(EventTest, StateTextsSayWhatACardWaitsFor) {
  startWithDisks([](AppSettings& s) { s.eventRole = StationRole::monteur; });
  using S = EventCard::State;
  // No state that waits for its second copy reads as formatable.
  activateEvent(std::nullopt);
  // An editing station without a backup disk waits for the central computer's copy. Once a backup
  // disk is given, as in the next activation, that disk is the second copy.
  EXPECT_EQ(events().secondCopy(), QStringLiteral("copie de l'ordinateur central"));
  EXPECT_EQ(events().stateText(S::workOnly), QStringLiteral("Attends · ordinateur central pas encore vérifié"));
  activateEvent();
  EXPECT_EQ(events().secondCopy(), QStringLiteral("Sauvegarde"));
  EXPECT_EQ(events().stateText(S::workOnly), QStringLiteral("Attends · Sauvegarde pas encore vérifiée"));
  // Going through allStates covers a state added there later: its text may begin with "Formatable"
  // only if canFormat agrees, in both directions.
  for (S s : EventCard::allStates())
    EXPECT_EQ(events().stateText(s).startsWith(QStringLiteral("Formatable")), EventCard::canFormat(s))
        << toString(s).toStdString();
  // The count of files not imported belongs to the card and not to the state, so this text needs
  // the overload that takes a whole card.
  EventCard partial;
  partial.state = S::partial;
  partial.notImported = 12;
  EXPECT_EQ(events().stateText(partial), QStringLiteral("Attends · 12 fichier(s) de la carte pas encore importé(s)"));
}

TEST_F(EventTest, CancelWhileTheDiskIsBusy) {
  const struct {
    const char* name;
    std::function<void(EventController&)> busy;
    bool ended;
    bool interrupted;
  } cases[] = {
      {"a mirror pass runs: the copy may be resumed", [](EventController& e) { e.syncMirror(); }, true, true},
      {"the closing verification runs: nothing is cancelled", [](EventController& e) { e.close(); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startWithDisks();
    // Gives the disk work a file to handle, and is written before the activation so that it is
    // there when the work begins.
    vantel::test::writeFile(workRoot_ + QLatin1Char('/') + project + QStringLiteral("/2-RUSHS/A001/C0001.MP4"),
                            QByteArray(4096, 'x'));
    const EventRecord ev = activateEvent();
    c.busy(events());
    // No settle between the two calls: the cancel has to meet the work while it runs, and waiting
    // first would let it finish.
    events().cancel();
    EXPECT_EQ(!model().event(), c.ended);
    // The event is kept as interrupted only when the cancel ended it during a copy. During the
    // closing verification the cancel is refused, so there is nothing to take up again.
    EXPECT_EQ(events().interrupted(), c.interrupted ? std::optional<EventRecord>(ev) : std::nullopt);
    settle();
    if (!c.ended) {
      // Checked after settle, so a refused cancel must not take effect late, once the verification
      // is over, either.
      EXPECT_FALSE(journalTexts().contains(QStringLiteral("Événement annulé (rien n'est supprimé sur les disques).")));
    }
    model_.reset();
    settle();
  }
}

TEST_F(EventTest, TheEventsDisksAreFollowedAsTheyComeAndGo) {
  startWithDisks();
  activateEvent();
  fake_.unmount(backupRoot_);
  settle();
  ASSERT_FALSE(events().log().isEmpty());
  EXPECT_EQ(events().log().last().text, QStringLiteral("Sauvegarde débranché (BLEU)."));
  EXPECT_EQ(events().log().last().level, 1);
  mount(backupRoot_, backupUUID, 4'000'000'000'000);
  EXPECT_TRUE(journalTexts().contains(QStringLiteral("Sauvegarde rebranché (BLEU).")));
  // A disk that is not the event's is not written down.
  const qsizetype lines = events().log().size();
  const QString other = disk(QStringLiteral("AUTRE"), QStringLiteral("EV-OTHER"));
  fake_.unmount(other);
  settle();
  EXPECT_EQ(events().log().size(), lines);
}

TEST_F(EventTest, TheImportTellsTheEventWhenACardEnds) {
  startWithDisks();
  activateEvent();
  ImportJob job;
  job.title = QStringLiteral("A001 · FX6 → P-Tournage");
  job.project = project;
  job.step = ImportJob::Step::done;
  // Called through the import controller's own hook and not on the event controller, which checks
  // that the model has joined the two.
  model().imports().services().eventImportFinished(job);
  settle();
  EXPECT_EQ(journalTexts().last(), QStringLiteral("Carte importée : A001 · FX6 → P-Tournage."));
}

TEST_F(EventTest, TheComputersRole) {
  // The role is worked out from two settings. Studio mode wins over the stored role, so an editing
  // station with it on reads as central; without it, a stored archive station reads as alone.
  const struct {
    const char* name;
    StationRole stored;
    bool studioMode;
    StationRole role;
  } reads[] = {
      {"alone", StationRole::seul, false, StationRole::seul},
      {"an archive station reads as alone", StationRole::stationArchive, false, StationRole::seul},
      {"an editing station", StationRole::monteur, false, StationRole::monteur},
      {"central", StationRole::central, false, StationRole::central},
      {"the stations' sync makes it central", StationRole::monteur, true, StationRole::central},
  };
  startWithDisks();
  for (const auto& c : reads) {
    SCOPED_TRACE(c.name);
    model().changeSettings([&](AppSettings& s) {
      s.eventRole = c.stored;
      s.studioMode = c.studioMode;
    });
    EXPECT_EQ(model().macRole(), c.role);
  }

  // Choosing central turns studio mode on and starts it at once, except for a shoot, where only
  // the role is stored. Choosing another role turns it off. In no row may the mark that the event
  // turned it on remain.
  const struct {
    const char* name;
    bool studioBefore;
    StationRole chosen;
    bool forShoot;
    StationRole stored;
    bool studioAfter;
    int studioStarts;
  } choices[] = {
      {"central from the settings turns the sync on", false, StationRole::central, false, StationRole::central, true,
       1},
      {"central for a shoot leaves it to the event", false, StationRole::central, true, StationRole::central, false, 0},
      {"an editing station turns the sync off", true, StationRole::monteur, false, StationRole::monteur, false, 0},
      {"alone turns it off too", true, StationRole::seul, true, StationRole::seul, false, 0},
  };
  int studioStarts = 0;
  events().services().startStudio = [&] { ++studioStarts; };
  for (const auto& c : choices) {
    SCOPED_TRACE(c.name);
    studioStarts = 0;
    model().changeSettings([&](AppSettings& s) {
      s.eventRole = StationRole::seul;
      // When studio mode starts on, it is marked as the event's too, so the rows that turn it off
      // also show that the mark is cleared.
      s.studioMode = s.studioModeByEvent = c.studioBefore;
    });
    model().setMacRole(c.chosen, c.forShoot);
    EXPECT_EQ(model().settings().eventRole, c.stored);
    EXPECT_EQ(model().settings().studioMode, c.studioAfter);
    EXPECT_FALSE(model().settings().studioModeByEvent);
    EXPECT_EQ(studioStarts, c.studioStarts);
  }
  // The archive station is a screen; while an event runs nothing changes at all.
  model().setMacRole(StationRole::stationArchive, false);
  EXPECT_EQ(model().windowModel().screen(), Screen::archiveStation);
  // Opening the archive station changes the screen only; the stored role is still the one left by
  // the last row.
  EXPECT_EQ(model().settings().eventRole, StationRole::seul);
  activateEvent();
  for (StationRole r : {StationRole::central, StationRole::stationArchive}) {
    // Central would change the stored role and the archive station the screen, so between them the
    // two calls show that both are held while the event runs.
    model().setMacRole(r, false);
    EXPECT_EQ(model().settings().eventRole, StationRole::seul);
    EXPECT_EQ(model().windowModel().screen(), Screen::event);
  }
}

TEST_F(EventTest, TheHeartbeatAndTheWatcherRunAMirrorPass) {
  startWithDisks();
  activateEvent();
  {
    QMutexLocker locked(&stand_->lock);
    stand_->battery = true;
  }
  const QList<Heartbeat::Job>& jobs = model().heartbeat().jobs();
  const auto job = std::find_if(jobs.begin(), jobs.end(), [](const Heartbeat::Job& j) { return j.name == "Tournage"; });
  ASSERT_NE(job, jobs.end());
  EXPECT_EQ(job->every, 60);
  // Copied out of the list, so the call does not depend on the job staying in place while its
  // action runs.
  const std::function<void()> beat = job->action;
  beat();
  // Must be read before settle, after which the pass is over and the flag is down again.
  EXPECT_TRUE(events().mirrorBusy());  // the pass starts at once, the readings follow
  settle();
  EXPECT_FALSE(events().mirrorBusy());
  ASSERT_FALSE(events().log().isEmpty());
  // The stand was put on battery above, and the pass notes this in the journal as a level 1 line.
  EXPECT_TRUE(events().log().last().text.contains(QStringLiteral("batterie")));
  EXPECT_EQ(events().log().last().level, 1);

  std::function<void()> changed;
  {
    QMutexLocker locked(&stand_->lock);
    // Taken under the lock but called after its release: a callback that came back to the stand
    // for the same lock would otherwise block for good.
    changed = stand_->onChange;
  }
  ASSERT_TRUE(changed);
  changed();
  EXPECT_TRUE(events().mirrorBusy());
  settle();

  // A project folder missing at the start is watched once it is there.
  const QString folder = workRoot_ + QLatin1Char('/') + project;
  // With the folder gone, a start leaves the event running but has nothing to watch, hence no
  // watcher below.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  events().start();
  settle();
  EXPECT_EQ(stand_->watchers.load(), 0);
  QDir().mkpath(folder);
  std::function<void()> again;
  // Looked up again because the start above may have registered the job anew, which would leave
  // the earlier copy out of date.
  for (const Heartbeat::Job& j : model().heartbeat().jobs())
    if (j.name == QLatin1String("Tournage")) again = j.action;
  ASSERT_TRUE(again);
  // The beat alone puts the watcher in place once the folder is back; no further start is called.
  again();
  settle();
  EXPECT_EQ(stand_->watchers.load(), 1);
}

// Taken back after a restart, an event imports on the disks it was set up with: one set up without a backup disk
// (an editing station's) imports on its own disk, not waiting for a backup disk.
TEST_F(EventTest, AnEventTakenBackAfterARestartImportsOnItsOwnDisks) {
  for (const bool withBackup : {false, true}) {
    SCOPED_TRACE(withBackup);
    // Both starts use the same role, so the backup disk is the only thing that differs between the
    // two passes.
    startWithDisks([](AppSettings& s) { s.eventRole = StationRole::monteur; });
    activateEvent(withBackup ? std::optional<QString>(backupUUID) : std::nullopt);
    EXPECT_EQ(model().cardsModel().twoDisks(), withBackup);
    model_.reset();
    settle();
    startWithDisks([](AppSettings& s) { s.eventRole = StationRole::monteur; });
    ASSERT_TRUE(vantel::test::waitUntil([&] { return model().event().has_value(); }));
    // The same value as before the restart. With no backup it must be false again: a true here
    // would make the import wait for a disk the event never had.
    EXPECT_EQ(model().cardsModel().twoDisks(), withBackup);
    events().stopStation();
    settle();
  }
}
