// The card register and the decision panels of the running event, through their widgets on the real model with the
// disks mounted as folders.
#include "app/screens/event/card_register.h"

#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/event/event_follow_up_view.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QDirIterator>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so these two stand in the global
// namespace with Qt's types and not in the anonymous one below. They make a failed comparison show
// readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QStringLiteral(" | ")).toStdString(); }

namespace {

using vantel::test::waitUntil;

// Handles the events already queued after the click, so a test can check at once what the click
// changed on screen. Work that goes on in the background is not waited for; the tests use
// waitUntil for that.
void click(QWidget* w) {
  QTest::mouseClick(w, Qt::LeftButton);
  QApplication::processEvents();
}

// Types the text as key presses, accented letters included.
void type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    // The field inserts the text the event carries, so no key code is needed for a letter such as
    // "é".
    QTest::sendKeyEvent(QTest::Press, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// The texts of every label inside the widgets.
QStringList texts(const QList<QWidget*>& widgets) {
  QStringList out;
  for (QWidget* w : widgets) {
    // findChildren looks at descendants only, so a widget that is itself a label has to be added
    // by hand.
    if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
    for (QLabel* l : w->findChildren<QLabel*>()) out << l->text();
  }
  return out;
}

}  // namespace

// Adds to the event fixture the project's folder on each disk, a way to wait for the mirror to
// rest, and the lookup of a register row by its id.
class CardRegisterTest : public EventPieceTest {
 protected:
  QString workProject() const { return workRoot_ + QLatin1Char('/') + project; }
  QString backupProject() const { return backupRoot_ + QLatin1Char('/') + project; }
  // The first settle lets pending work start, which could still set the mirror going; the second
  // lets the widgets take in what the end of a pass changed. A timeout is recorded as a failure,
  // but the test goes on.
  void idle() {
    settle();
    EXPECT_TRUE(waitUntil([&] { return !events().mirrorBusy(); }));
    settle();
  }
  // Lets a pass of the mirror run to its end.
  void mirror() {
    // Waits first, so that the pass asked for starts from rest and is not mixed up with one
    // already under way.
    idle();
    events().syncMirror();
    idle();
  }

  // Gives null when no row has that id, so a test asserts on the result before reading through it.
  // The id is the card's number as text.
  static const CardRegister::Row* row(const CardRegister& r, const QString& id) {
    for (const CardRegister::Row& row : r.rows())
      if (row.id == id) return &row;
    return nullptr;
  }
};

// Every card row says in its own colour whether it may be formatted; a card on its one copy on Travail is told to
// wait for the green and nothing on its row reads "Formatable".
TEST_F(CardRegisterTest, EachCardRowSaysWhetherItMayBeFormatted) {
  startWithDisks();
  activateEvent();
  auto& reg = show<CardRegister>();
  EXPECT_TRUE(reg.emptyLine()->isVisible());
  // In French zero takes the singular, so the plural starts at two; the three counts checked in
  // this test, 0, 1 and 3 cards, cover both sides of that limit.
  EXPECT_EQ(reg.countLine()->text(), QStringLiteral("0 carte · 0 formatable"));
  EXPECT_TRUE(reg.rows().isEmpty());

  // The second argument lists the disks the card is verified on: Travail alone here, both joined
  // by a comma for the next two. Only those two may count as formattable.
  const qint64 single = seedCard(QStringLiteral("A001"), workUUID);
  refreshCards();
  EXPECT_EQ(reg.countLine()->text(), QStringLiteral("1 carte · 0 formatable"));
  const qint64 both = seedCard(QStringLiteral("B001"), workUUID + QLatin1Char(',') + backupUUID);
  const qint64 other = seedCard(QStringLiteral("C001"), workUUID + QLatin1Char(',') + backupUUID);
  refreshCards();
  EXPECT_FALSE(reg.emptyLine()->isVisible());
  EXPECT_EQ(reg.countLine()->text(), QStringLiteral("3 cartes · 2 formatables"));
  ASSERT_EQ(reg.rows().size(), 3);
  // C001 was seeded last and comes first.
  EXPECT_EQ(reg.rows()[0].id, QString::number(other)) << "newest import first";

  // The two outcomes side by side. The state's text and its light are given apart because they
  // differ in green: the text uses green(), the light greenDot().
  const struct Case {
    qint64 card;
    QString state;
    QColor stateColour;
    QColor light;
    QString advice;
  } cases[] = {
      {single, QStringLiteral("Attends · Sauvegarde pas encore vérifiée"), Theme::orange(), Theme::orange(),
       QStringLiteral("Ne formate pas : attends le vert.")},
      {both, QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde"), Theme::green(), Theme::greenDot(),
       QStringLiteral("Tu peux formater la carte.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state.toStdString());
    const CardRegister::Row* r = row(reg, QString::number(c.card));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->state->text(), c.state);
    // The label carries its colour as a property holding the colour's name, hence the comparison
    // of names.
    EXPECT_EQ(r->state->property("colour").toString(), c.stateColour.name());
    EXPECT_EQ(CardRegister::lightColour(*r), c.light);
    EXPECT_EQ(r->advice->text(), c.advice);
    // The time of the import changes from run to run, so only the start of the text is fixed.
    EXPECT_TRUE(r->progress->text().startsWith(QStringLiteral("importée à ")));
    EXPECT_TRUE(r->files->text().startsWith(QStringLiteral("1 · ")));
  }
  const CardRegister::Row* waiting = row(reg, QString::number(single));
  // The search is case-sensitive: "Ne formate pas" on the waiting row passes, while "Formatable"
  // with its capital would fail.
  for (const QString& t :
       texts({waiting->title, waiting->who, waiting->files, waiting->progress, waiting->state, waiting->advice}))
    EXPECT_FALSE(t.contains(QStringLiteral("Formatable"))) << t.toStdString();
}

// The event's card imports come first: those copying, then those waiting for their turn; the jobs of another project
// and the finished ones are left out, and a copy's progress changes its row's text in place.
TEST_F(CardRegisterTest, TheImportsOfTheEventsProjectComeBeforeTheCards) {
  startWithDisks();
  activateEvent();
  // Each call gives the job a fresh id; copies of the list keep those ids, which is how the later
  // progress can find the same row.
  auto job = [](const char* title, ImportJob::Step step, const QString& of = project) {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.title = QString::fromUtf8(title);
    j.project = of;
    j.step = step;
    j.bytes = 3'000'000;
    return j;
  };
  ImportJob copying = job("A010", ImportJob::Step::copying);
  copying.progress = CopyProgress{};
  copying.progress->bytesDone = 1'500'000;
  copying.progress->bytesTotal = 3'000'000;
  copying.progress->finishAt = QDateTime(QDate(2026, 5, 1), QTime(14, 5));
  const ImportJob verifying = job("A011", ImportJob::Step::verifying);
  const ImportJob waiting = job("A012", ImportJob::Step::waiting);
  // Deliberately out of order: another project's job first, the waiting one before the copying
  // ones, a finished one in between. Of the five, three rows must remain, with the two running
  // ones ahead.
  const QList<ImportJob> jobs{job("Z001", ImportJob::Step::copying, QStringLiteral("P-Autre")), waiting,
                              job("A009", ImportJob::Step::done), copying, verifying};
  auto& reg = show<CardRegister>();
  ASSERT_TRUE(reg.emptyLine()->isVisible());
  model().importsModel().setJobs(jobs);
  settle();
  EXPECT_FALSE(reg.emptyLine()->isVisible()) << "a card on its way is not an empty register";
  // The imports have rows but are not cards yet, so the count stays at zero.
  EXPECT_EQ(reg.countLine()->text(), QStringLiteral("0 carte · 0 formatable"));

  // Sizes are in decimal megabytes: 1 500 000 of 3 000 000 bytes reads "1,5 Mo / 3 Mo". The
  // verifying job has no progress set and shows a fixed text, and the waiting one gives its size
  // in the files column.
  const struct Expect {
    QString kind, title, files, progress, state;
    QColor light;
  } expected[] = {
      {"running", "A010", "—", "1,5 Mo / 3 Mo · fini vers 14 h 05", "En copie", Theme::orange()},
      {"running", "A011", "—", "Comparaison en cours…", "En copie · vérification", Theme::orange()},
      {"waiting", "A012", "3 Mo", "dans la file", "En attente", Theme::secondary()},
  };
  ASSERT_EQ(reg.rows().size(), std::size(expected));
  for (qsizetype i = 0; i < reg.rows().size(); ++i) {
    const CardRegister::Row& r = reg.rows()[i];
    const Expect& e = expected[i];
    SCOPED_TRACE(e.title.toStdString());
    EXPECT_EQ(r.kind, e.kind);
    EXPECT_EQ(r.title->text(), e.title);
    EXPECT_EQ(texts({r.who}), QStringList{QStringLiteral("—")});
    EXPECT_EQ(r.files->text(), e.files);
    EXPECT_EQ(r.progress->text(), e.progress);
    EXPECT_EQ(r.state->text(), e.state);
    EXPECT_EQ(CardRegister::lightColour(r), e.light);
  }

  // Kept to compare the address after the update: the same label with a new text proves that the
  // row was changed in place.
  QLabel* progress = reg.rows()[0].progress;
  QList<ImportJob> later = jobs;
  // Index 3 is the copying job A010 in the list above. Changing this copy leaves `jobs` as it was.
  later[3].progress->bytesDone = 3'000'000;
  model().importsModel().setJobs(later);
  settle();
  // Asserted before the old pointer is read, since a row made again could have destroyed that
  // label.
  ASSERT_EQ(reg.rows()[0].progress, progress) << "the row is not made again";
  EXPECT_EQ(progress->text(), QStringLiteral("3 Mo / 3 Mo · fini vers 14 h 05"));

  seedCard(QStringLiteral("B001"), workUUID);
  refreshCards();
  // Three imports and one card, so the card is at index 3, after all of them.
  ASSERT_EQ(reg.rows().size(), 4);
  EXPECT_EQ(reg.rows()[3].kind, QStringLiteral("card"));
  model().importsModel().setJobs({});
}

// The operator typed on a card's row reaches the library on Return, exactly as typed; an empty field clears it and
// typing without Return stores nothing.
TEST_F(CardRegisterTest, TheOperatorIsStoredOnReturnOnly) {
  startWithDisks();
  activateEvent();
  const qint64 card = seedCard(QStringLiteral("A001"), workUUID);
  refreshCards();
  auto& reg = show<CardRegister>();
  // A missing card answers with a text of its own, so that it cannot pass for a card without
  // operator, which is nullopt.
  auto stored = [&]() -> std::optional<QString> {
    for (const EventCard& c : events().cards())
      if (c.id == card) return c.cardOperator;
    return QStringLiteral("(carte absente)");
  };
  // Looked up anew at each use, since storing an operator or refreshing the cards may make the row
  // again.
  auto field = [&] { return row(reg, QString::number(card))->field; };
  ASSERT_TRUE(row(reg, QString::number(card)));
  EXPECT_EQ(field()->placeholderText(), QStringLiteral("opérateur"));
  EXPECT_TRUE(field()->text().isEmpty());

  field()->setFocus();
  // The spaces at both ends are there to show that the name is not trimmed on its way to the
  // library.
  type(field(), QStringLiteral(" Léa "));
  settle();
  EXPECT_EQ(stored(), std::nullopt) << "nothing before Return";
  QTest::keyClick(field(), Qt::Key_Return);
  // Storing takes place after Return has been handled, so the test waits for the value instead of
  // reading it at once.
  ASSERT_TRUE(waitUntil([&] { return stored() == QStringLiteral(" Léa "); }));
  EXPECT_EQ(field()->text(), QStringLiteral(" Léa ")) << "the field stays as typed";

  field()->selectAll();
  QTest::keyClick(field(), Qt::Key_Backspace);
  QTest::keyClick(field(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return stored() == std::nullopt; }));

  // Typed but not confirmed: the refresh must neither store "Max" nor put the empty stored value
  // back over it.
  type(field(), QStringLiteral("Max"));
  refreshCards();
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(field()->text(), QStringLiteral("Max")) << "a redraw keeps what is being typed";
}

// Files only on Sauvegarde wait under "À valider": "Refuser" on a row brings that file back to Travail, "Tout
// valider" settles every waiting file, those beyond the twelve rows shown too.
TEST_F(CardRegisterTest, RefusingARowBringsTheFileBackAndTheHeaderButtonSettlesTheRest) {
  startWithDisks();
  activateEvent();
  idle();
  // Fourteen files, two more than the panel shows, named C00 to C13. Each has its own content, so
  // the file brought back can be told from the others.
  for (int i = 0; i < 14; ++i)
    ASSERT_TRUE(
        vantel::test::writeFile(backupProject() + QStringLiteral("/2-RUSHS/J1/C%1.MP4").arg(i, 2, 10, QLatin1Char('0')),
                                "prise " + QByteArray::number(i)));
  // Shown before any pass has compared the disks, so it has nothing to list and stays hidden until
  // the mirror has run.
  auto& panel = show<DifferencesPanel>();
  EXPECT_FALSE(panel.isVisible());
  mirror();
  ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
  ASSERT_EQ(panel.rows().size(), 12);
  EXPECT_EQ(panel.moreLine()->text(), QStringLiteral("… et 2 autre(s)"));
  EXPECT_TRUE(panel.moreLine()->isVisible());
  ChangeRow* first = panel.rows().first();
  EXPECT_EQ(first->label()->text(), QStringLiteral("Absent de Travail, seulement sur la Sauvegarde : "));
  const QString path = first->path();
  EXPECT_EQ(path, QStringLiteral("2-RUSHS/J1/C00.MP4"));

  // The checks that follow rely on the decision still running: they look at the buttons right
  // after the click, before any wait.
  click(first->refuseButton());
  EXPECT_FALSE(panel.refuseAll()->isEnabled()) << "no second decision while one runs";
  EXPECT_FALSE(panel.acceptAll()->isEnabled());
  EXPECT_FALSE(panel.rows().last()->acceptButton()->isEnabled()) << "nor on another row";
  ASSERT_TRUE(waitUntil([&] { return QFile::exists(workProject() + QLatin1Char('/') + path); }));
  EXPECT_EQ(vantel::test::readFile(workProject() + QLatin1Char('/') + path), "prise 0");
  idle();
  // 14 less the refused one leaves 13, that is twelve rows and "… et 1 autre(s)".
  ASSERT_TRUE(waitUntil([&] { return events().mirrorDeleted().size() == 13; }));
  settle();
  EXPECT_TRUE(panel.acceptAll()->isEnabled());
  EXPECT_EQ(panel.rows().size(), 12);
  EXPECT_EQ(panel.moreLine()->text(), QStringLiteral("… et 1 autre(s)"));

  // Has to settle all 13, including the one that has no row; the panel hides only when none is
  // waiting.
  click(panel.acceptAll());
  ASSERT_TRUE(waitUntil([&] { return !panel.isVisible(); }, 20000));
  // Sauvegarde follows Travail: its thirteen copies stand in the set-aside store, the refused one stays.
  QStringList left;
  QDirIterator it(backupProject() + QStringLiteral("/2-RUSHS"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) left << QDir(backupProject()).relativeFilePath(it.next());
  // The refused C00 now exists on Travail too, so it is the one file that remains in its place on
  // Sauvegarde.
  EXPECT_EQ(left, QStringList{path});
  int aside = 0;
  QDirIterator store(backupProject() + QStringLiteral("/_SUPPRIMES"), QDir::Files, QDirIterator::Subdirectories);
  while (store.hasNext()) {
    store.next();
    ++aside;
  }
  // Together with the one left in place this accounts for the 14 files: accepting moved the others
  // aside and deleted none.
  EXPECT_EQ(aside, 13);
}

// Files moved on Travail whose copies lie elsewhere on Sauvegarde: the panel lists the renames and its button
// replays them there, without copying anything again.
TEST_F(CardRegisterTest, TheRenameButtonReplaysTheMovesOnSauvegarde) {
  startWithDisks();
  activateEvent();
  idle();
  // The same bytes under the same name in two different folders, one per disk: this is what makes
  // a move rather than a file missing on each side.
  ASSERT_TRUE(vantel::test::writeFile(backupProject() + QStringLiteral("/2-RUSHS/AVANT/C0.MP4"), "prise"));
  ASSERT_TRUE(vantel::test::writeFile(workProject() + QStringLiteral("/2-RUSHS/JOUR 1/C0.MP4"), "prise"));
  auto& panel = show<MovedPanel>();
  EXPECT_FALSE(panel.isVisible());
  mirror();
  mirror();
  ASSERT_TRUE(waitUntil([&] { return panel.isVisible(); }));
  EXPECT_TRUE(panel.explanation()->text().startsWith(
      QStringLiteral("Ces 1 fichier(s) sont déjà sur Sauvegarde, mais à un autre endroit")));
  ASSERT_EQ(panel.rows().size(), 1);
  // The arrow goes from where the file lies on Sauvegarde to where it stands on Travail.
  EXPECT_EQ(panel.rows()[0]->text(), QStringLiteral("2-RUSHS/AVANT/C0.MP4  →  2-RUSHS/JOUR 1/C0.MP4"));
  EXPECT_FALSE(panel.moreLine()->isVisible());

  click(panel.applyButton());
  ASSERT_TRUE(waitUntil([&] { return !panel.isVisible(); }, 20000));
  // Both halves are needed: the new path alone would also be there after a plain copy that left
  // the old one behind.
  EXPECT_TRUE(QFile::exists(backupProject() + QStringLiteral("/2-RUSHS/JOUR 1/C0.MP4")));
  EXPECT_FALSE(QFile::exists(backupProject() + QStringLiteral("/2-RUSHS/AVANT/C0.MP4")));
}

// After the closing: each copy's check, the cards to format, and the report shown in the file manager.
TEST_F(CardRegisterTest, TheClosingResultListsTheChecksAndOpensTheReport) {
  startWithDisks();
  activateEvent();
  idle();
  // Identical content on both disks, so the closing check finds one file and no difference. The
  // card seeded below is verified on both and so belongs in the list to format.
  ASSERT_TRUE(vantel::test::writeFile(workProject() + QStringLiteral("/2-RUSHS/J1/A.MOV"), "image"));
  ASSERT_TRUE(vantel::test::writeFile(backupProject() + QStringLiteral("/2-RUSHS/J1/A.MOV"), "image"));
  seedCard(QStringLiteral("B001"), workUUID + QLatin1Char(',') + backupUUID);
  refreshCards();
  auto& view = show<ClosingResultView>();
  QStringList revealed;
  // Takes the place of the file manager and records the path, so the test opens no window.
  view.setRevealer([&](const QString& path) { revealed << path; });
  EXPECT_FALSE(view.isVisible());

  events().close();
  // The closing runs in the background; its result is the sign that it has ended, and the view is
  // read after a settle that lets it redraw.
  ASSERT_TRUE(waitUntil([&] { return events().closingResult().has_value(); }, 20000));
  settle();
  ASSERT_TRUE(view.isVisible());
  QStringList lines;
  for (QLabel* l : view.lines()) lines << l->text();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), QStringLiteral("Sauvegarde : 1 fichiers identiques à Travail ✓"));
  EXPECT_EQ(view.lines().first()->property("colour").toString(), Theme::green().name());
  EXPECT_TRUE(lines.contains(QStringLiteral("Cartes à formater : B001"))) << lines.join(u'|').toStdString();

  // The button must hand over exactly the path in the result, once; both the value and the button
  // are asserted first because a result may come without a report.
  const std::optional<QString> report = events().closingResult()->report;
  ASSERT_TRUE(report.has_value());
  ASSERT_TRUE(view.reportButton()->isVisible());
  click(view.reportButton());
  EXPECT_EQ(revealed, QStringList{*report});
}
