/*
 * Checks the details panel of the import screen from two sides. The sentence tests hand small
 * made-up plans to the static CardPanelDetails::summary and compare the French lines and tooltips
 * it returns, with no panel built. The other tests build a panel on the fixture's models, change a
 * model, call refresh and then look at the widgets. Refresh takes an optional plan, and what the
 * panel shows depends on that plan together with the card, project and event held by the models.
 * The services lend the panel its views and record what it asks for, so both can be checked too.
 */
#include "app/screens/import/card_panel_details.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/shell/accessible_names.h"
#include "app/screens/shell/detail_row.h"

#include <QAccessible>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

using Keyword = ImportScreenServices::Keyword;

class DetailsTest : public ScreensTest {
 protected:
  // A plan whose copies go to the folders given, one file each unless a count is given.
  static IngestPlan planInto(const QList<std::pair<QString, MediaKind>>& copies, int skipped = 0) {
    // Starts from the fixture's plan for no files, then fills in the copies and skipped files by
    // hand.
    IngestPlan p = plan({});
    int i = 0;
    // The counter numbers both ends of a copy: the second entry with folder 2-RUSHS/a becomes F2
    // going to 2-RUSHS/a/F2. The names carry no extension, so the kind is given apart, and two
    // copies into one folder still have different destinations.
    for (const auto& [folder, kind] : copies) {
      const CardFile f = file(QStringLiteral("F%1").arg(++i), kind);
      p.copies.append({f, folder + QStringLiteral("/F%1").arg(i)});
    }
    // Skipped files are numbered from 1 as DCIM/S1.MP4, DCIM/S2.MP4 and so on, so a test can tell
    // from a name how far down the list it stands.
    for (int k = 1; k <= skipped; ++k) p.skipped.append(file(QStringLiteral("DCIM/S%1.MP4").arg(k), MediaKind::video));
    return p;
  }
  static QList<Keyword> keywords(int n) {
    QList<Keyword> list;
    // The second value falls as the number rises, from 9 for mot1 to 4 for mot6, so the list is in
    // falling order by that value as well as in name order.
    for (int i = 1; i <= n; ++i) list.append({QStringLiteral("mot%1").arg(i), 10 - i});
    return list;
  }

  // The titles of the rows on screen, in order.
  static QStringList rowTitles(const CardPanelDetails& details) {
    QStringList titles;
    // The search goes through nested children and returns them in object tree order, which need
    // not be the order on screen.
    QList<DetailRow*> rows = details.findChildren<DetailRow*>();
    // Heights are compared in the panel's own coordinates, because y() alone is relative to each
    // row's parent and could not rank rows held by different parents.
    std::sort(rows.begin(), rows.end(), [&](DetailRow* a, DetailRow* b) {
      return a->mapTo(&details, QPoint()).y() < b->mapTo(&details, QPoint()).y();
    });
    // Hidden rows are still children of the panel, so they are found and sorted as well and have
    // to be left out here.
    for (DetailRow* r : rows)
      if (shown(r)) titles << r->label()->text();
    return titles;
  }

  // Lends labels naming what each view was made with.
  void lendViews() {
    services_.views.importBaseField = [] { return new QLabel(QStringLiteral("base")); };
    // The lambda keeps a pointer to the fixture and notes each request before making the label.
    // The labels have no parent, so ownership is left to the caller.
    services_.views.rushFolderPicker = [this](bool photos, const QString& camera) -> QWidget* {
      pickers << std::pair{photos, camera};
      return new QLabel(QStringLiteral("%1 %2").arg(photos ? "photos" : "footage", camera));
    };
  }
  // What each footage or photo folder picker was asked for, oldest first: true for photos, then
  // the camera name. The last entry belongs to the newest picker.
  QList<std::pair<bool, QString>> pickers;

  // Goes through key presses rather than setText, so the field sees an edit by the user and emits
  // textEdited, which setText does not. The text is added at the cursor and nothing is cleared
  // first. Events are delivered before sendEvent returns, so a test can check the result straight
  // away, and the field needs no focus.
  static void type(QLineEdit* field, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &key);
    }
  }
};

TEST_F(DetailsTest, TheCopyLineCountsFootageAndPhotosAndWhatIsAlreadySaved) {
  using K = MediaKind;
  // The first case has one video and two sounds, which read as 3 vidéos, beside 5 photos. Sidecars
  // enter neither count, so a plan with nothing else reads as nothing to copy, and the three files
  // skipped there are not mentioned either.
  const struct {
    const char* name;
    IngestPlan plan;
    QString line;
  } cases[] = {
      {"audio counts as footage; one file saved",
       planInto({{"2-RUSHS/a", K::video},
                 {"3-SONS/a", K::audio},
                 {"3-SONS/a", K::audio},
                 {"7-PHOTOS/a", K::photo},
                 {"7-PHOTOS/a", K::photo},
                 {"7-PHOTOS/a", K::photo},
                 {"7-PHOTOS/a", K::photo},
                 {"7-PHOTOS/a", K::photo}},
                1),
       "3 vidéos et 5 photos à copier · 1 déjà sauvegardé (pas recopiés)"},
      {"one video", planInto({{"2-RUSHS/a", K::video}}), "1 vidéo à copier"},
      {"one photo, sidecars not counted", planInto({{"7-PHOTOS/a", K::photo}, {"7-PHOTOS/a", K::sidecar}}, 2),
       "1 photo à copier · 2 déjà sauvegardés (pas recopiés)"},
      {"nothing but sidecars", planInto({{"2-RUSHS/a", K::sidecar}}, 3), "Rien à copier."},
      {"nothing at all", planInto({}), "Rien à copier."},
  };
  // No keywords are passed in these cases, so the keyword line has to be absent, not merely empty.
  for (const auto& c : cases) {
    const CardPanelDetails::Summary s = CardPanelDetails::summary(c.plan, {});
    EXPECT_EQ(s.copyLine, c.line) << c.name;
    EXPECT_FALSE(s.keywordLine.has_value()) << c.name;
  }
  // Nothing to copy: no folder line.
  EXPECT_FALSE(CardPanelDetails::summary(planInto({{"2-RUSHS/a", K::sidecar}}), {}).folderLine.has_value());
}

TEST_F(DetailsTest, TheCopyLinesHelpListsTheFirstFortySkippedFiles) {
  // Forty is the last size that fits whole: forty names and no mark that something was left out.
  const CardPanelDetails::Summary forty =
      CardPanelDetails::summary(planInto({{"2-RUSHS/a", MediaKind::video}}, 40), {});
  const QStringList lines = forty.copyHelp.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 40);
  EXPECT_EQ(lines.first(), QStringLiteral("DCIM/S1.MP4"));
  EXPECT_EQ(lines.last(), QStringLiteral("DCIM/S40.MP4"));
  // One file more keeps the first forty names and puts an ellipsis in place of S41, hence 41 lines
  // again.
  const QStringList more =
      CardPanelDetails::summary(planInto({{"2-RUSHS/a", MediaKind::video}}, 41), {}).copyHelp.split(QLatin1Char('\n'));
  // Stops the test on a wrong size, so that the index 39 below cannot run past the end of the
  // list.
  ASSERT_EQ(more.size(), 41);
  EXPECT_EQ(more[39], QStringLiteral("DCIM/S40.MP4"));
  EXPECT_EQ(more.last(), QStringLiteral("…"));
  EXPECT_EQ(CardPanelDetails::summary(planInto({{"2-RUSHS/a", MediaKind::video}}), {}).copyHelp, QString());
}

TEST_F(DetailsTest, TheFolderLineNamesTheFirstTwoFoldersInCodeOrder) {
  using K = MediaKind;
  // The line shows just the last part of each folder, while sorting, grouping and the help use the
  // whole path. That is why two different folders can read « J1 et J1 », with 2-RUSHS ahead of
  // 7-PHOTOS. The help gives the number of files per folder in brackets. From the third folder on
  // the line gives a count: four folders name a and b, then 2 autres.
  const struct {
    const char* name;
    IngestPlan plan;
    QString line;
    QString help;
  } cases[] = {
      {"one", planInto({{"2-RUSHS/2025-06-14_R5C", K::video}, {"2-RUSHS/2025-06-14_R5C", K::video}}),
       "Dans 2025-06-14_R5C", "2-RUSHS/2025-06-14_R5C  (2)"},
      {"two", planInto({{"7-PHOTOS/BRUTES/J1", K::photo}, {"2-RUSHS/J1", K::video}}), "Dans J1 et J1",
       "2-RUSHS/J1  (1)\n7-PHOTOS/BRUTES/J1  (1)"},
      {"three", planInto({{"2-RUSHS/c", K::video}, {"2-RUSHS/a", K::video}, {"2-RUSHS/b", K::video}}),
       "Dans a et b et 1 autre", "2-RUSHS/a  (1)\n2-RUSHS/b  (1)\n2-RUSHS/c  (1)"},
      {"four", planInto({{"x/d", K::video}, {"x/c", K::video}, {"x/b", K::video}, {"x/a", K::video}}),
       "Dans a et b et 2 autres", "x/a  (1)\nx/b  (1)\nx/c  (1)\nx/d  (1)"},
      // Capitals sort before small letters, and sidecars make no folder of their own.
      {"case", planInto({{"2-RUSHS/jour", K::video}, {"2-RUSHS/Jour", K::audio}, {"2-RUSHS/zz", K::sidecar}}),
       "Dans Jour et jour", "2-RUSHS/Jour  (1)\n2-RUSHS/jour  (1)"},
  };
  for (const auto& c : cases) {
    const CardPanelDetails::Summary s = CardPanelDetails::summary(c.plan, {});
    // Comparing with an optional makes a missing line fail the case without being dereferenced.
    EXPECT_EQ(s.folderLine, std::optional<QString>(c.line)) << c.name;
    EXPECT_EQ(s.folderHelp, c.help) << c.name;
  }
}

TEST_F(DetailsTest, TheKeywordLineNamesFourKeywords) {
  const IngestPlan p = planInto({{"2-RUSHS/a", MediaKind::video}});
  // Four keywords are named in full and the rest counted, so 5 gives 1 autre and 6 gives 2 autres,
  // with the plural starting at two.
  const struct {
    int count;
    QString line;
  } cases[] = {
      {1, "Mots-clés ajoutés tout seuls : mot1"},
      {4, "Mots-clés ajoutés tout seuls : mot1, mot2, mot3, mot4"},
      {5, "Mots-clés ajoutés tout seuls : mot1, mot2, mot3, mot4 et 1 autre"},
      {6, "Mots-clés ajoutés tout seuls : mot1, mot2, mot3, mot4 et 2 autres"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CardPanelDetails::summary(p, keywords(c.count)).keywordLine, std::optional<QString>(c.line)) << c.count;
  // The help is not cut at four: it names all six in the order given.
  EXPECT_EQ(CardPanelDetails::summary(p, keywords(6)).keywordHelp,
            QStringLiteral("mot1, mot2, mot3, mot4, mot5, mot6"));
}

TEST_F(DetailsTest, FolderRowsFollowTheProjectTheEventAndTheCard) {
  lendViews();
  CardPanelDetails details(model().cardsModel(), model().projectsModel(), model().libraryModel(), services_);
  // One video and one photo, so that both the footage row and the photo row have a reason to
  // appear once there is a project.
  model().cardsModel().setCard(card({file("C1.MP4", MediaKind::video), file("A.JPG", MediaKind::photo)}));
  details.refresh(std::nullopt);

  // Nothing to place the files in yet, and no summary without a plan.
  EXPECT_EQ(rowTitles(details), (QStringList{"Carte", "Dossier"}));
  // The text is read as a property, so the test does not depend on which widget class shows the
  // message.
  EXPECT_EQ(find<DetailRow>(&details, "noProject")->content()->property("text").toString(),
            QStringLiteral("Choisis d'abord un projet."));

  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  // A plan without files is still a plan: it brings the summary row, which std::nullopt does not.
  details.refresh(plan({}));
  EXPECT_EQ(rowTitles(details),
            (QStringList{"Carte", "Tout l'import", "Sous-dossiers", "Vidéos et sons", "Photos", "Résumé"}));
  // The day-and-camera folders: the remembered folder says whether they are on; a click asks the model.
  auto* byDay = find<QCheckBox>(&details, "byDay");
  EXPECT_TRUE(byDay->isChecked());
  byDay->click();
  // The box was ticked, so the click asks for false, and exactly one call may have been made.
  EXPECT_EQ(services_.byDayCalls, QList<bool>{false});
  // A named folder replaces the remembered one, and the next refresh has to show day folders as
  // off.
  model().changeSettings([](AppSettings& s) { s.rushFolder = QStringLiteral("2-RUSHS/Interviews"); });
  details.refresh(plan({}));
  EXPECT_FALSE(byDay->isChecked());

  // A card of photos only has no footage row.
  model().cardsModel().setCard(card({file("A.JPG", MediaKind::photo)}));
  details.refresh(plan({}));
  EXPECT_EQ(rowTitles(details), (QStringList{"Carte", "Tout l'import", "Sous-dossiers", "Photos", "Résumé"}));

  // In an event the whole import's base shows even without a project; no day folders choice.
  model().cardsModel().setSelectedProject(std::nullopt);
  // The project was cleared just before, so the base row seen below comes from the event alone.
  // The card still holds a single photo, which keeps the footage row away.
  model().libraryModel().setEvent(
      EventRecord{1, QStringLiteral("P-Forel"), QStringLiteral("W-1"), {}, {}, QDateTime::currentDateTimeUtc(), {}});
  details.refresh(std::nullopt);
  EXPECT_EQ(rowTitles(details), (QStringList{"Carte", "Tout l'import", "Photos"}));

  // Without a card in the model: the footage row, not the photo row.
  model().cardsModel().setCard(std::nullopt);
  details.refresh(std::nullopt);
  EXPECT_EQ(rowTitles(details), (QStringList{"Carte", "Tout l'import", "Vidéos et sons"}));
  // With no card there is no camera to suggest, so the footage picker is asked for with an empty
  // name.
  EXPECT_EQ(pickers.last(), (std::pair{false, QString()}));
}

TEST_F(DetailsTest, TheNameFieldsWriteTheModelAndThePickersGetTheCamera) {
  lendViews();
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  CardPanelDetails details(model().cardsModel(), model().projectsModel(), model().libraryModel(), services_);
  // The second argument is the camera suggested for this card, chosen to differ from the example
  // R5C shown in the empty field.
  model().cardsModel().setCard(card({file("C1.MP4", MediaKind::video)}, QStringLiteral("A7S")));
  details.refresh(std::nullopt);
  auto* name = find<QLineEdit>(&details, "cardName");
  auto* camera = find<QLineEdit>(&details, "cameraName");
  auto* who = find<QLineEdit>(&details, "cardOperator");
  EXPECT_EQ(name->placeholderText(), QStringLiteral("EOS_DIGITAL"));
  EXPECT_EQ(camera->placeholderText(), QStringLiteral("R5C"));
  EXPECT_EQ(who->placeholderText(), QStringLiteral("Cadreur"));
  EXPECT_EQ(name->width(), 130);
  // An empty camera field hands over the card's suggested camera.
  EXPECT_EQ(details.camera(), QStringLiteral("A7S"));
  EXPECT_EQ(pickers.last(), (std::pair{false, QStringLiteral("A7S")}));

  type(name, QStringLiteral("B002"));
  // The spaces and small letters are deliberate: the model and the field keep the text as typed,
  // while camera() returns it trimmed and in capitals, as FX6.
  type(camera, QStringLiteral(" fx6 "));
  type(who, QStringLiteral("Léa"));
  EXPECT_EQ(model().cardsModel().cardName(), QStringLiteral("B002"));
  EXPECT_EQ(model().cardsModel().cameraName(), QStringLiteral(" fx6 "));
  EXPECT_EQ(model().cardsModel().cardOperator(), QStringLiteral("Léa"));
  details.refresh(std::nullopt);
  EXPECT_EQ(details.camera(), QStringLiteral("FX6"));
  EXPECT_EQ(pickers.last(), (std::pair{false, QStringLiteral("FX6")}));
  // What the model holds shows in the fields.
  model().cardsModel().setCardOperator(QStringLiteral("Tom"));
  details.refresh(std::nullopt);
  EXPECT_EQ(who->text(), QStringLiteral("Tom"));
  // A refresh must not replace what was typed with the tidied name.
  EXPECT_EQ(camera->text(), QStringLiteral(" fx6 "));
}

TEST_F(DetailsTest, TheSummaryShowsTheLinesWithTheirHelp) {
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  services_.keywords = keywords(2);
  CardPanelDetails details(model().cardsModel(), model().projectsModel(), model().libraryModel(), services_);
  const DetectedCard c = card({file("C1.MP4", MediaKind::video), file("C2.MP4", MediaKind::video)});
  model().cardsModel().setCard(c);
  // The first file is copied to J1 and the second is already saved, so each line and each tooltip
  // has something of its own to show.
  details.refresh(plan({c.inspection.files[0]}, QStringLiteral("2-RUSHS/J1"), {c.inspection.files[1]}));
  EXPECT_EQ(text(&details, "copyLine"), QStringLiteral("1 vidéo à copier · 1 déjà sauvegardé (pas recopiés)"));
  EXPECT_EQ(find(&details, "copyLine")->toolTip(), QStringLiteral("C2.MP4"));
  EXPECT_EQ(text(&details, "folderLine"), QStringLiteral("Dans J1"));
  EXPECT_EQ(find(&details, "folderLine")->toolTip(), QStringLiteral("2-RUSHS/J1  (1)"));
  EXPECT_EQ(text(&details, "keywordLine"), QStringLiteral("Mots-clés ajoutés tout seuls : mot1, mot2"));
  // The same panel now gets an empty plan, so the text, tooltip and folder line of the previous
  // plan must not linger.
  details.refresh(plan({}));
  EXPECT_EQ(text(&details, "copyLine"), QStringLiteral("Rien à copier."));
  EXPECT_EQ(find(&details, "copyLine")->toolTip(), QString());
  EXPECT_FALSE(shown(find(&details, "folderLine")));
}

// A screen reader hears each name field by what it asks for, whatever card is shown and whatever its placeholder
// says: never by the example « R5C », nor by the name of a card shown before.
TEST_F(DetailsTest, EachNameFieldIsHeardByWhatItAsksForWhicheverCardIsShown) {
  AccessibleNames::install();  // as the application does
  lendViews();
  CardPanelDetails details(model().cardsModel(), model().projectsModel(), model().libraryModel(), services_);
  const struct {
    const char* field;
    const char* heard;
  } fields[] = {{"cardName", "Nom de la carte"}, {"cameraName", "Caméra"}, {"cardOperator", "Cadreur"}};
  // The section opened on a first card, then a second card plugged in while it stays open.
  for (const QString& volume : {QStringLiteral("EOS_R5"), QStringLiteral("A7S")}) {
    DetectedCard shown = card({file("C1.MP4", MediaKind::video)});
    shown.volumeName = volume;
    model().cardsModel().setCard(shown);
    details.refresh(std::nullopt);
    details.show();
    drawn();
    for (const auto& f : fields) {
      SCOPED_TRACE(volume.toStdString() + " " + f.field);
      auto* field = find<QLineEdit>(&details, QString::fromLatin1(f.field));
      ASSERT_NE(field, nullptr);
      QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(field);
      ASSERT_NE(heard, nullptr);
      // The expected names hold accented letters and are decoded as UTF-8, whereas the object
      // names above are plain ASCII.
      EXPECT_EQ(heard->text(QAccessible::Name), QString::fromUtf8(f.heard));
    }
    // Proves that the new card did reach the field, so the steady spoken name is not just the
    // result of a panel that never changed.
    EXPECT_EQ(find<QLineEdit>(&details, "cardName")->placeholderText(), volume);
  }
}

}  // namespace
