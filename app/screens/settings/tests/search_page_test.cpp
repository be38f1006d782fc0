// The search page and the shared descriptions block, driven by clicks and keys on real parts: the row in
// the window, the keyword rules' steppers and field, the local model picker, the keyword clean-up on a real
// library, and the block's texts. Pages are shot to VANTEL_SHOTS_DIR (else <build>/shots).
#include "app/screens/settings/advanced_options.h"
#include "app/state/settings_writer.h"
#include "app/screens/settings/search_page.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/setup_gate.h"
#include "app/screens/shell/theme.h"
#include "app/settings/tests/settings_bench.h"
#include "core/database/tests/library_fixture.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

namespace {

using vantel::test::waitUntil;

// Drives the search settings page, its window and the shared descriptions block with clicks and
// keys, on settings that each test starts afresh. What a widget changes is read from the bench's
// record, and what the bench changes is read back from the widgets. Between the two, settle runs
// six rounds of waiting events, so that an update queued by another update is delivered too. It
// does not wait for time to pass, so results that may come later, such as the model list or the
// keyword clean-up, are awaited with waitUntil.
void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

// Settles first so the picture shows the final state. A picture that cannot be saved fails the
// test but lets it run on.
void shoot(QWidget* w, const QString& name) {
  const QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  settle();
  EXPECT_TRUE(w->grab().save(dir + QStringLiteral("/search-") + name + QStringLiteral(".png")));
}

class SearchSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    // Clears what an earlier test stored, such as the section last opened, so the order of the
    // tests does not matter.
    QSettings().clear();
  }

  // The page alone, open at its fold, in a window of the settings' size.
  SearchPage& page(SearchPage::Services services = {}) {
    // A second call replaces the page, so a reference returned by an earlier call must not be used
    // afterwards.
    page_ = std::make_unique<SearchPage>(bench_.parts(), std::move(services));
    page_->resize(640, 1200);
    page_->show();
    QTest::mouseClick(page_->fold()->button(), Qt::LeftButton);
    settle();
    return *page_;
  }

  // Declared before page_, so it is destroyed after the page that was built from its parts.
  SettingsBench bench_;
  std::unique_ptr<SearchPage> page_;
};

TEST_F(SearchSettings, TheWindowListsTheSearchRowAndShowsThePageWhenClicked) {
  FakeFolderChooser chooser;
  SettingsWindow window(bench_.parts(), chooser);
  window.show();
  const int row = int(window.listed().indexOf(SettingsSection::recherche));
  // The position in listed() also serves as the sidebar row, so both must keep the same order. A
  // section that is not listed would give -1 and stop here.
  ASSERT_EQ(row, 4);
  EXPECT_EQ(window.sidebar()->item(row)->text(), QStringLiteral("Recherche"));
  QListWidget* list = window.sidebar();
  // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and not
  // to the list itself.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  settle();
  EXPECT_EQ(window.current(), SettingsSection::recherche);
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(QStringLiteral("settingsTab")).toString(), QStringLiteral("recherche"));
  auto* search = qobject_cast<SearchPage*>(window.page());
  ASSERT_NE(search, nullptr);
  // Reached through the window, the page starts folded. Only the fixture's page() opens the fold.
  EXPECT_FALSE(search->fold()->isOpen());
  EXPECT_TRUE(search->describe()->isChecked());
  // No describer yet: the help says where the work happens and no progress bar shows.
  EXPECT_EQ(search->describeLabel()->help()->text(), QStringLiteral("En arrière-plan, sur cet ordinateur."));
  EXPECT_FALSE(search->progress()->isVisible());
  shoot(&window, QStringLiteral("window"));
}

// statusText is called on the class with plain values, so every wording is checked without a page
// or a library.
TEST_F(SearchSettings, TheDescriptionStatusReadsTheCountsAndAtMostTwoDisks) {
  struct Case {
    const char* what;
    std::optional<std::pair<int, int>> status;
    int offline;
    QStringList disks;
    QString help;
  };
  // Missing counts and counts of zero differ: the first says only where the work happens, the
  // second prints « 0 / 0 ». With 10 of 50 described, the 40 left are named with the first two of
  // three disks. With 3 of 4, the single copy left turns the sentence to the singular.
  const QList<Case> cases{
      {"nothing readable", std::nullopt, 0, {}, QStringLiteral("En arrière-plan, sur cet ordinateur.")},
      {"nothing to describe", std::make_pair(0, 0), 0, {}, QStringLiteral("0 / 0 copies décrites, en arrière-plan.")},
      {"large library",
       std::make_pair(1234, 4800),
       0,
       {},
       QStringLiteral("1234 / 4800 copies décrites, en arrière-plan.")},
      {"three disks away",
       std::make_pair(10, 50),
       40,
       {QStringLiteral("RUSH A"), QStringLiteral("RUSH B"), QStringLiteral("RUSH C")},
       QStringLiteral(
           "10 / 50 copies décrites, en arrière-plan. Les 40 restantes sont sur RUSH A, RUSH B (débranché) : "
           "décrites dès qu'il est branché.")},
      {"one disk away",
       std::make_pair(3, 4),
       1,
       {QStringLiteral("RUSH A")},
       QStringLiteral(
           "3 / 4 copies décrites, en arrière-plan. La copie restante est sur RUSH A (débranché) : décrite dès "
           "qu'il est branché.")},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchPage::statusText(c.status, c.offline, c.disks), c.help) << c.what;
}

TEST_F(SearchSettings, TheKeywordSteppersStopAtTheirEndsAndStoreTheirSteps) {
  SearchPage& p = page();
  // Reads the title from the row around the stepper, because the current value is written there,
  // after the name.
  const auto title = [](QSpinBox* spin) {
    return SettingsPage::rowOf(spin)->findChild<SettingLabel*>()->title()->text();
  };
  EXPECT_EQ(title(p.minConfidence()), QStringLiteral("Sûreté minimum · 60 %"));
  EXPECT_EQ(title(p.maxWords()), QStringLiteral("Mots par rush · 5"));
  p.minConfidence()->setFocus();
  QTest::keyClick(p.minConfidence(), Qt::Key_Up);
  settle();
  EXPECT_FLOAT_EQ(bench_.record().keywordRules.minConfidence, 0.65f);
  EXPECT_EQ(title(p.minConfidence()), QStringLiteral("Sûreté minimum · 65 %"));
  // From 65 %, five steps of 5 reach 90 % and the other fifteen presses must change nothing. On
  // the way down, twelve steps reach 30 % and eight are left over. The record is read straight
  // after the keys, while the title is read only after settle.
  for (int i = 0; i < 20; ++i) QTest::keyClick(p.minConfidence(), Qt::Key_Up);
  EXPECT_FLOAT_EQ(bench_.record().keywordRules.minConfidence, 0.90f);
  for (int i = 0; i < 20; ++i) QTest::keyClick(p.minConfidence(), Qt::Key_Down);
  EXPECT_FLOAT_EQ(bench_.record().keywordRules.minConfidence, 0.30f);
  settle();
  EXPECT_EQ(title(p.minConfidence()), QStringLiteral("Sûreté minimum · 30 %"));

  p.maxWords()->setFocus();
  // Seven presses take 5 words to 12, then eleven take 12 down to 1. The rest push against the
  // ends.
  for (int i = 0; i < 20; ++i) QTest::keyClick(p.maxWords(), Qt::Key_Up);
  EXPECT_EQ(bench_.record().keywordRules.maxWords, 12);
  for (int i = 0; i < 20; ++i) QTest::keyClick(p.maxWords(), Qt::Key_Down);
  EXPECT_EQ(bench_.record().keywordRules.maxWords, 1);
  settle();
  EXPECT_EQ(title(p.maxWords()), QStringLiteral("Mots par rush · 1"));

  // A stored value between two steps shows rounded, halves away from zero.
  bench_.changeSettings([](AppSettings& s) { s.keywordRules.minConfidence = 0.725f; });
  settle();
  // 0.725 is 72.5 %, which must show as 73. Rounding halves to the even number would give 72.
  EXPECT_EQ(title(p.minConfidence()), QStringLiteral("Sûreté minimum · 73 %"));
}

TEST_F(SearchSettings, TheBlockedWordsAreTheTypedPiecesTrimmedAndOnceEach) {
  SearchPage& p = page();
  EXPECT_EQ(p.blocked()->text(), KeywordRules::defaultBlocked().join(QStringLiteral(", ")));
  p.blocked()->setFocus();
  p.blocked()->selectAll();
  QTest::keyClick(p.blocked(), Qt::Key_Delete);
  // Four pieces come out of this text. « Portail » repeats the first one apart from its capital,
  // the run of spaces inside « tour    eiffel » shrinks to one, and the empty piece after the last
  // comma is dropped. The first spelling is the one stored.
  QTest::keyClicks(p.blocked(), QStringLiteral("portail, Portail,   tour    eiffel   ,"));
  settle();
  EXPECT_EQ(bench_.record().keywordRules.blocked,
            (QStringList{QStringLiteral("portail"), QStringLiteral("tour eiffel")}));
  // What was typed stays as typed while it means the stored list.
  EXPECT_EQ(p.blocked()->text(), QStringLiteral("portail, Portail,   tour    eiffel   ,"));

  // The cameras' names are kept exactly as typed.
  p.cameraNames()->setFocus();
  p.cameraNames()->selectAll();
  // Typing replaces the selected text. The space at the end is there on purpose, to show that this
  // field is not trimmed.
  QTest::keyClicks(p.cameraNames(), QStringLiteral("fx3 = FX3 "));
  settle();
  EXPECT_EQ(bench_.record().cameraNames, QStringLiteral("fx3 = FX3 "));
  shoot(&p, QStringLiteral("fold"));
}

TEST_F(SearchSettings, TheModelPickerListsTheChosenModelBesideTheServersOnes) {
  struct Case {
    const char* what;
    QStringList served;
    QString chosen;
    QStringList entries;
    QString help;
  };
  const QString automatic = QStringLiteral("Automatique (le premier modèle d'image)");
  // The automatic entry comes first, then the served names and the chosen one in alphabetical
  // order, each once. The help counts only what is served: two models in the first case, although
  // three names are listed.
  const QList<Case> cases{
      {"chosen model not served",
       {QStringLiteral("qwen2.5vl:7b"), QStringLiteral("gemma3:4b")},
       QStringLiteral("llava:13b"),
       {automatic, QStringLiteral("gemma3:4b"), QStringLiteral("llava:13b"), QStringLiteral("qwen2.5vl:7b")},
       QStringLiteral("2 modèle(s) d'image installé(s) sur cet ordinateur.")},
      {"chosen model served",
       {QStringLiteral("gemma3:4b")},
       QStringLiteral("gemma3:4b"),
       {automatic, QStringLiteral("gemma3:4b")},
       QStringLiteral("1 modèle(s) d'image installé(s) sur cet ordinateur.")},
      {"no server",
       {},
       QStringLiteral("llava:13b"),
       {automatic, QStringLiteral("llava:13b")},
       QStringLiteral(
           "Aucun modèle d'image trouvé : lance Ollama et installe un modèle (ex. « ollama pull gemma3 »).")},
  };
  for (const Case& c : cases) {
    // Set again for each case, because the end of the previous one stores an empty choice.
    bench_.changeSettings([&](AppSettings& s) { s.aiOllamaModel = c.chosen; });
    SearchPage::Services services;
    // The callable keeps its own copy of the list, so it does not depend on the loop's variable.
    services.visionModels = [served = c.served] { return served; };
    SearchPage& p = page(services);
    EXPECT_FALSE(p.ollamaGate()->configured()) << c.what;
    QTest::mouseClick(p.ollamaGate()->tile(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return p.ollamaGate()->sheet() && p.ollamaGate()->sheet()->isVisible(); }));
    auto* picker = p.ollamaGate()->sheet()->findChild<OllamaModelPicker*>();
    ASSERT_NE(picker, nullptr);
    // The help text shows that the served list has arrived. The entries are read only after that.
    ASSERT_TRUE(waitUntil([&] { return picker->label()->help()->text() == c.help; })) << c.what;
    QStringList shown;
    for (int i = 0; i < picker->combo()->count(); ++i) shown << picker->combo()->itemText(i);
    EXPECT_EQ(shown, c.entries) << c.what;
    EXPECT_EQ(picker->combo()->currentText(), c.chosen) << c.what;
    auto* found = p.ollamaGate()->sheet()->findChild<QLabel*>(QStringLiteral("ollamaFound"));
    ASSERT_NE(found, nullptr);
    // Having models to offer does not make Ollama count as used: this sentence is expected
    // whatever the server lists.
    EXPECT_EQ(found->text(), QStringLiteral("Ollama n'est pas utilisé pour l'instant (pas lancé, ou pas de modèle "
                                            "d'image comme qwen2.5vl, llava, gemma3)."));
    // Choosing "Automatique" stores the empty text.
    picker->combo()->setFocus();
    // Home jumps to the first entry, which is the automatic one.
    QTest::keyClick(picker->combo(), Qt::Key_Home);
    EXPECT_EQ(bench_.record().aiOllamaModel, QString()) << c.what;
    if (QString(c.what) == QStringLiteral("chosen model not served")) shoot(p.ollamaGate()->sheet(), "ollama");
    p.ollamaGate()->sheet()->close();
    // Removes the page before the next case changes the settings, so only the new page sees them.
    // p, picker and found are no longer valid after this.
    page_.reset();
  }
}

TEST_F(SearchSettings, TheCleanUpAsksThenCopiesTheLibraryAndRemovesOnlyBlockedWords) {
  std::shared_ptr<AppDatabase> db = Library::inMemory();
  QList<qint64> ids;
  for (int i = 0; i < 3; ++i)
    ids << *fixture::addFile(*db, QStringLiteral("D1"), QStringLiteral("P-Noces/clip%1.mov").arg(i), 10).id;
  // « portail » and « machine » are blocked by the default rules, « jardin » and « mariés » are
  // not. So two of the three rushes need cleaning: one keeps a word, the other loses its only one.
  db->saveAIDescription(ids[0], QStringLiteral("Un portail."), {QStringLiteral("portail"), QStringLiteral("jardin")},
                        QStringLiteral("Vision"));
  db->saveAIDescription(ids[1], QStringLiteral("Une machine."), {QStringLiteral("machine")}, QStringLiteral("Vision"));
  db->saveAIDescription(ids[2], QStringLiteral("Des mariés."), {QStringLiteral("mariés")}, QStringLiteral("Vision"));
  const QString backups = vantel::test::makeTempDir(QStringLiteral("sauvegardes"));
  int reloads = 0;
  SearchPage::Services services;
  // The page works on the same library object as the test, so the keywords can be checked here
  // directly.
  services.db = [db] { return db; };
  services.indexChanged = [&] { ++reloads; };
  services.backupFolder = backups;

  // An empty list finds nothing to clean: no dialog.
  bench_.changeSettings([&](AppSettings& s) { s.keywordRules.blocked = {}; });
  SearchPage& p = page(services);
  QTest::mouseClick(p.cleanupButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.cleanupButton()->isEnabled(); }));
  // Gives a dialog the chance to appear before its absence is checked.
  settle();
  EXPECT_EQ(p.cleanupConfirmation(), nullptr);

  // Cancelled: nothing changes.
  bench_.changeSettings([](AppSettings& s) { s.keywordRules = KeywordRules(); });
  QTest::mouseClick(p.cleanupButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.cleanupConfirmation() != nullptr; }));
  EXPECT_EQ(p.cleanupConfirmation()->text(), QStringLiteral("Retirer les mots « Ne jamais proposer » de 2 rush(s) ?"));
  QTest::keyClick(p.cleanupConfirmation(), Qt::Key_Escape);
  // The old dialog must be gone before the button is clicked again, or the next wait would be
  // satisfied by it.
  ASSERT_TRUE(waitUntil([&] { return p.cleanupConfirmation() == nullptr; }));
  EXPECT_EQ(db->keywords(ids[0]).size(), 2);
  // The copy of the library is made only once the removal is confirmed, so cancelling leaves no
  // file behind.
  EXPECT_TRUE(QDir(backups).entryList(QDir::Files).isEmpty());

  QTest::mouseClick(p.cleanupButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return p.cleanupConfirmation() != nullptr; }));
  shoot(p.cleanupConfirmation(), QStringLiteral("cleanup"));
  // Found by its object name, so the test does not depend on the button's wording.
  auto* remove = p.cleanupConfirmation()->findChild<QPushButton*>(QStringLiteral("keywordCleanupRemove"));
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  // The index callback comes once the words are removed, so it marks the end of the work. It has
  // to come after this third click only, as the first two removed nothing.
  ASSERT_TRUE(waitUntil([&] { return reloads == 1; }));
  settle();
  EXPECT_EQ(p.cleanupDone()->text(), QStringLiteral("2 rush(s) nettoyé(s)."));
  EXPECT_TRUE(p.cleanupDone()->isVisible());
  EXPECT_EQ(db->keywords(ids[0]), QStringList{QStringLiteral("jardin")});
  EXPECT_TRUE(db->keywords(ids[1]).isEmpty());
  EXPECT_EQ(db->keywords(ids[2]), QStringList{QStringLiteral("mariés")});
  const QStringList copies = QDir(backups).entryList({QStringLiteral("vantel-avant-nettoyage-mots-cles-*.sqlite")});
  // One copy for three clicks on the button: neither the empty search nor the cancelled one made
  // any.
  EXPECT_EQ(copies.size(), 1) << copies.join(u' ').toStdString();
}

TEST_F(SearchSettings, TheSharedDescriptionsBlockTellsToJoinATeamUntilConnected) {
  bool connected = false;
  // Three different numbers, so a swap in the sentence would show: 3 described for others, 12
  // handed out, 7 returned.
  SharedDescriptionsBlock::Counts counts{3, 12, 7};
  // Both callables read the test's variables by reference, so the block sees a later change the
  // next time it asks.
  SharedDescriptionsBlock block(bench_.parts(), {[&] { return connected; }, [&] { return counts; }});
  block.resize(600, 300);
  block.show();
  settle();
  EXPECT_EQ(block.status()->text(),
            QStringLiteral("Il faut d'abord créer ou rejoindre l'équipe, plus haut sur cette page."));
  // Both switches still work while not connected.
  QTest::mouseClick(block.helpOthers(), Qt::LeftButton);
  QTest::mouseClick(block.shareOwn(), Qt::LeftButton);
  EXPECT_FALSE(bench_.record().aiHelpOthers);
  EXPECT_FALSE(bench_.record().aiShareOwn);
  shoot(&block, QStringLiteral("shared-alone"));

  connected = true;
  // Turns back on the switch that was clicked off above. It also gives the block a reason to ask
  // about the connection again, which changing a plain bool cannot do.
  bench_.changeSettings([](AppSettings& s) { s.aiHelpOthers = true; });
  settle();
  EXPECT_TRUE(block.helpOthers()->isChecked());
  EXPECT_EQ(block.status()->text(),
            QStringLiteral("Par le serveur de l'équipe, chiffré : seulement de petites vignettes (≈ 5 Ko) à l'aller et "
                           "des mots au retour. Jamais de vidéo, jamais pendant un tournage. Décrits pour les autres : "
                           "3 · confiés : 12 · revenus : 7."));
}

}  // namespace
