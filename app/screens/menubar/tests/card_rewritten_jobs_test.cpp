// A card imported and verified, then one of its files rewritten on the card while it stays plugged in: the card's own
// panel says a clip is to be copied again, and the finished import's panel under it, with the menu bar's activity,
// must stop inviting to format the card until it is imported again or unplugged.
#include "app/import/card_intake_controller.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/import/tests/two_disk_card_fixture.h"
#include "app/screens/import/tests/shown_import.h"
#include "app/screens/menubar/menu_bar_panel.h"
#include "app/screens/shell/status_light.h"
#include "core/ingest/tests/card_fixtures.h"
#include "tests/support/test_support.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace {

using two_disk_card::waitFor;

// Reads two views of one model side by side: the import screen's job panels, passed in by the
// test, and the menu-bar panel, which the fixture builds for itself. Both are reduced to a list of
// Said, so each stage of the test is a single comparison.
class JobPanelCardRewrittenTest : public two_disk_card::TwoDiskCardTest {
 protected:
  // What the job panels and the menu bar say of the finished imports.
  struct Said {
    QString status;
    // True when the "formatHint" widget is shown, whatever its text.
    bool hint = false;
    QString message;
    QString verdictStep;
    // The detail of the activity row paired with this job panel; empty when the list has fewer
    // matching rows than there are panels.
    QString menuBar;
    // Compares all five fields, so a single line of either view left out of step fails the check.
    friend bool operator==(const Said&, const Said&) = default;
  };
  // GoogleTest finds this by argument-dependent lookup, Said being a member of the class that
  // befriends it, and prints the five texts on a mismatch instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const Said& s) {
    return os << s.status.toStdString() << " | hint " << s.hint << " | " << s.message.toStdString() << " | "
              << s.verdictStep.toStdString() << " | " << s.menuBar.toStdString();
  }
  // The tray panel, as the application opens it from the menu bar.
  MenuBarPanel& tray() {
    // Built at the first reading and kept, so the same panel has to follow every later change of
    // the card instead of starting from a fresh state.
    if (!tray_) {
      AppModel& m = model();
      // Parts holds references, so this panel and the import screen look at the same model. The
      // actions stay empty functions: the test presses nothing in the panel that would call them.
      tray_ = std::make_unique<MenuBarPanel>(MenuBarPanel::Parts{m.settingsModel(), m.cardsModel(), m.importsModel(),
                                                                 m.disksModel(), m.libraryModel(), m.projectsModel(),
                                                                 m.backupsModel(), m.intake(), m.events(), m.share(),
                                                                 m.describer()},
                                             services_, MenuBarPanel::Actions{});
      tray_->show();
    }
    return *tray_;
  }
  // Gives one Said per "jobPanel" found under the view, in child order, after letting pending
  // redraws run. The n-th panel is paired with the n-th activity row kept below, so the two lists
  // must follow the same order.
  QList<Said> said(const QWidget* view) {
    drawn();
    QList<Said> out;
    // The activity's rows of the finished cards, by the job's title.
    QStringList lights;
    // Keeps the rows titled like the first job, which leaves out the activity's other lights.
    // value(0) gives a default job when the list is empty, where an index would be out of range.
    for (StatusLight* l : tray().activity()->findChildren<StatusLight*>())
      if (l->title() == model().importsModel().jobs().value(0).title) lights << l->detail();
    const QList<QWidget*> panels = view->findChildren<QWidget*>(QStringLiteral("jobPanel"));
    for (int i = 0; i < panels.size(); ++i) {
      const QWidget* p = panels[i];
      // A hidden message counts as empty text: the label may still hold words the user can't see.
      out.append({text(p, "status"), shown(find(p, "formatHint")), shown(find(p, "message")) ? text(p, "message") : "",
                  text(p, "step4"), i < lights.size() ? lights[i] : QString()});
    }
    return out;
  }

  std::unique_ptr<MenuBarPanel> tray_;
};

TEST_F(JobPanelCardRewrittenTest, AFinishedImportNoLongerSaysFormatWhileItsCardStillPluggedInHoldsAFileNotSaved) {
  // One work disk and one backup disk, hence two verified copies and the "2 disques" of the
  // expected message.
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  plugBackup(other_.path() + QStringLiteral("/Sauvegarde"), QStringLiteral("B-1"));
  ShownImport screen(model(), parts());
  CardPanel* panel = screen.view.cardPanel();
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));

  makeTwoClipCard();
  QString clip;
  // The clip to be rewritten is the card's video; with several, the last one listed would be
  // taken.
  for (const vantel::test::FixtureFile& f : card_.files)
    if (f.kind == MediaKind::video) clip = card_.root + u'/' + f.relativePath;
  ASSERT_FALSE(clip.isEmpty());

  plugCard();
  ASSERT_TRUE(cardSettled());
  auto* importButton = find<QPushButton>(panel, "importButton");
  ASSERT_TRUE(importButton->isEnabled());
  importButton->click();
  ASSERT_TRUE(waitFor([&] {
    const QList<ImportJob>& jobs = model().importsModel().jobs();
    return jobs.size() == 1 && jobs[0].finished();
  }));
  settle();
  // The record itself must say formatable first, or the later "no longer formatable" would prove
  // nothing.
  ASSERT_TRUE(model().importsModel().jobs()[0].formatable);
  fake_.unmount(card_.root);
  settle();

  const Said formatable{QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde"), true,
                        QStringLiteral("Tout est vérifié sur les 2 disques. Tu peux formater la carte."),
                        QStringLiteral("✓ Formatable · vérifiée sur Travail et Sauvegarde"),
                        QStringLiteral("Formatable")};
  // The step keeps its text and the names of its disks; its mark alone goes from ✓ to ○.
  const Said notSaved{QStringLiteral("Carte plus entièrement sauvegardée"), false,
                      QStringLiteral("La carte ne sera formatable que quand tous ses fichiers seront sauvegardés "
                                     "(ici ou dans un autre projet)."),
                      QStringLiteral("○ Formatable · vérifiée sur Travail et Sauvegarde"),
                      QStringLiteral("Carte plus entièrement sauvegardée")};
  ASSERT_EQ(said(&screen.view), QList<Said>{formatable});

  // Content and date are kept before any change, so that each row can start from the card as it
  // was imported.
  const QByteArray bytes = vantel::test::readFile(clip);
  const QDateTime date = QFileInfo(clip).lastModified();
  // A file time is set through an open file. ReadWrite opens it without emptying it, which
  // WriteOnly alone would do.
  const auto setDate = [](const QString& path, const QDateTime& when) {
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
  };
  struct Row {
    const char* change;
    std::function<bool()> apply;
    Said then;
  };
  // The two rows pull in opposite directions. The first keeps size and date but not the bytes, so
  // comparing size and date would miss it; the second alters the file's metadata but not the
  // bytes, so taking any change for a rewrite would wrongly withdraw the format advice.
  const Row rows[] = {
      {"other bytes written over the clip, its size and date put back (cp -p)",
       [&] {
         QByteArray other = bytes;
         // XOR with a non-zero value is sure to alter the byte (0x00 becomes 0x5a) and leaves the
         // length as it was.
         other[other.size() / 2] = char(other[other.size() / 2] ^ 0x5a);
         return vantel::test::writeFile(clip, other) && setDate(clip, date);
       },
       notSaved},
      {"the clip's permissions changed (chmod)",
       [&] { return ::chmod(QFile::encodeName(clip).constData(), 0444) == 0; }, formatable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.change);
    plugCard();
    ASSERT_TRUE(cardSettled());
    EXPECT_EQ(said(&screen.view), QList<Said>{formatable}) << "the card plugged back, untouched";

    pastChangeTimeOf(clip);
    ASSERT_TRUE(row.apply());
    // Read before later_ moves, so that the wait below ends on a review with another key, not on
    // the one already there.
    const CacheKey before = model().intake().lastReview().key;
    later_ += CardIntakeController::savedFresh.count();
    // Both rows must bring a new key, the chmod too. Its unchanged verdict therefore comes from a
    // new review and not from one that was never redone.
    ASSERT_TRUE(cardSettled([&] { return model().intake().lastReview().key != before; }, 30000))
        << "no review since the change";
    EXPECT_EQ(said(&screen.view), QList<Said>{row.then});
    // The import's own record is not rewritten: it was true when it was made.
    EXPECT_TRUE(model().importsModel().jobs()[0].formatable);

    // Unplugged, the import says again what it said when it ended.
    fake_.unmount(card_.root);
    settle();
    EXPECT_EQ(said(&screen.view), QList<Said>{formatable}) << "the card unplugged";
    // Removed before being written again: after the chmod row the file is read-only and might
    // refuse to be opened for writing, while removing it depends on the folder's permissions.
    QFile::remove(clip);
    ASSERT_TRUE(vantel::test::writeFile(clip, bytes) && setDate(clip, date));
  }

  // Imported again once rewritten: both imports may say format once the new one is verified.
  plugCard();
  ASSERT_TRUE(cardSettled());
  pastChangeTimeOf(clip);
  QByteArray other = bytes;
  // Another byte and another mask than in the table, again with the same length and date.
  other[1] = char(other[1] ^ 0x33);
  ASSERT_TRUE(vantel::test::writeFile(clip, other) && setDate(clip, date));
  const CacheKey before = model().intake().lastReview().key;
  later_ += CardIntakeController::savedFresh.count();
  // Also waits for the button, since click() on a disabled button does nothing and the second
  // import would never start.
  ASSERT_TRUE(
      cardSettled([&] { return model().intake().lastReview().key != before && importButton->isEnabled(); }, 30000));
  // Still one entry: the rewritten card is plugged in, but its new import has not begun.
  ASSERT_EQ(said(&screen.view), QList<Said>{notSaved});
  importButton->click();
  ASSERT_TRUE(waitFor([&] {
    const QList<ImportJob>& jobs = model().importsModel().jobs();
    return jobs.size() == 2 && jobs[0].finished() && jobs[1].finished();
  }));
  settle();
  // Each of the two imports is checked, the older one included: its card is saved again, through
  // the newer import.
  for (const Said& s : said(&screen.view)) {
    EXPECT_NE(s.status, notSaved.status) << s;
    EXPECT_NE(s.menuBar, notSaved.menuBar) << s;
  }
}

}  // namespace
