// The running event's dashboard pieces and follow-up board, through their widgets on the real model with the disks
// mounted as folders.
#include "app/screens/event/event_dashboard.h"

#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/event/event_follow_up_view.h"
#include "app/screens/import/folder_browser.h"
#include "app/screens/projects/sub_project_picker.h"
#include "app/screens/monitoring/suivi_views.h"
#include "app/screens/shell/theme.h"
#include "tests/support/painted_texts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <ostream>

// googletest finds this through argument-dependent lookup in the namespace of QString, the global
// one, so it must stay outside the unnamed namespace below for failed comparisons to print
// readable text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using vantel::test::waitUntil;

QStringList lineTexts(const QList<QLabel*>& labels) {
  QStringList out;
  for (QLabel* l : labels) out << l->text();
  return out;
}

// Reads the colour from the label's palette, not from painted pixels, so it sees the colour a
// widget was given even where antialiasing would blur it.
QColor textColour(QLabel* l) { return l->palette().color(QPalette::WindowText); }

}  // namespace

class EventDashboardTest : public EventPieceTest {
 protected:
  // Settles on both sides of the wait: before, so that a mirror about to start is not taken for an
  // idle one, and after, so that the widgets catch up with what its end changed.
  void idle() {
    settle();
    EXPECT_TRUE(waitUntil([&] { return !events().mirrorBusy(); }));
    settle();
  }
};

TEST(EventDashboard, ProgressTextGivesBothSizesAndTheFinishWhenKnown) {
  EXPECT_EQ(EventDashboard::progressText(std::nullopt), QStringLiteral("Comparaison en cours…"));
  CopyProgress p;
  // Zero of zero is a known progress, unlike the nullopt above: both sizes are still written, and
  // no finish is given because finishAt is unset.
  p.bytesDone = 0;
  p.bytesTotal = 0;
  EXPECT_EQ(EventDashboard::progressText(p), QStringLiteral("0 octets / 0 octets")) << "whatever their values";
  // Sizes are decimal with a French comma: 1'500'000 bytes read « 1,5 Mo » and 3'000'000 read « 3
  // Mo », without a needless decimal.
  p.bytesDone = 1'500'000;
  p.bytesTotal = 3'000'000;
  p.finishAt = QDateTime(QDate(2026, 5, 1), QTime(14, 5));
  EXPECT_EQ(EventDashboard::progressText(p), QStringLiteral("1,5 Mo / 3 Mo · fini vers 14 h 05"));
}

// The light judges the newest card until one turns green, then keeps the last green card while newer ones copy.
TEST_F(EventDashboardTest, TheGreenLightFollowsTheLastCardThatTurnedGreen) {
  startWithDisks();
  activateEvent();
  auto& light = show<GreenLight>();
  EXPECT_FALSE(light.isVisible()) << "no card yet";

  // The second argument lists the disks that hold a verified copy, joined by commas; workUUID
  // alone is one copy, which is not enough for green.
  const qint64 first = seedCard(QStringLiteral("A001"), workUUID);
  refreshCards();
  ASSERT_TRUE(light.isVisible());
  // One full picture of the light. A wait without a value means that the line must be hidden, not
  // merely empty.
  const struct Expect {
    const char* when;
    QString title, card, verdict;
    std::optional<QString> wait;
    QString detail;
    QColor colour;
    QString symbol;
  } single{"one copy on Travail",
           QStringLiteral("DERNIÈRE CARTE IMPORTÉE"),
           QStringLiteral("A001 · FX6"),
           QStringLiteral("NE PAS FORMATER"),
           QStringLiteral("(Sauvegarde pas encore vérifiée : attends le vert)"),
           QStringLiteral("Attends · Sauvegarde pas encore vérifiée"),
           Theme::orange(),
           QStringLiteral("xmark")},
      green{"verified on both disks",
            QStringLiteral("DERNIÈRE CARTE PASSÉE AU VERT"),
            QStringLiteral("A001 · FX6"),
            QStringLiteral("CARTE FORMATABLE"),
            std::nullopt,
            QStringLiteral("Copiée et vérifiée sur Travail et Sauvegarde."),
            Theme::greenDot(),
            QStringLiteral("checkmark")};
  auto check = [&](const Expect& e) {
    SCOPED_TRACE(e.when);
    EXPECT_EQ(light.title()->text(), e.title);
    EXPECT_EQ(light.cardLine()->text(), e.card);
    EXPECT_EQ(light.verdict()->text(), e.verdict);
    EXPECT_EQ(textColour(light.verdict()), e.colour);
    EXPECT_EQ(light.waitLine()->isVisible(), e.wait.has_value());
    if (e.wait) {
      EXPECT_EQ(light.waitLine()->text(), *e.wait);
    }
    EXPECT_EQ(light.detail()->text(), e.detail);
    EXPECT_EQ(light.colour(), e.colour);
    EXPECT_EQ(light.symbol(), e.symbol);
  };
  check(single);

  markCard(first, workUUID + QLatin1Char(',') + backupUUID);
  refreshCards();
  // The event itself must have remembered this card as the last green one; the light's next two
  // checks depend on it.
  ASSERT_EQ(events().lastGreen(), first);
  check(green);

  seedCard(QStringLiteral("B001"), workUUID, QStringLiteral("A7S"));
  refreshCards();
  // Proves that B001 really is the newest card, otherwise the check that the light stays on A001
  // would show nothing.
  ASSERT_EQ(events().cards().first().label, QStringLiteral("B001"));
  check(green);

  // Without a green card among the cards, the newest one is judged, with the other cards on their way.
  events().setLastGreen(std::nullopt);
  ImportJob a, b;
  a.id = QUuid::createUuid();
  a.project = b.project = project;
  a.step = ImportJob::Step::copying;
  b = a;
  // The assignment above copied the id too; b needs its own so that the two jobs stand for two
  // cards, one copying and one verifying, and both enter the « 2 autres cartes » of the detail.
  b.id = QUuid::createUuid();
  b.step = ImportJob::Step::verifying;
  model().importsModel().setJobs({a, b});
  settle();
  EXPECT_EQ(light.title()->text(), QStringLiteral("DERNIÈRE CARTE IMPORTÉE"));
  EXPECT_EQ(light.cardLine()->text(), QStringLiteral("B001 · A7S"));
  EXPECT_EQ(light.detail()->text(),
            QStringLiteral("Attends · Sauvegarde pas encore vérifiée · 2 autres cartes en cours"));
  model().importsModel().setJobs({});
}

// The backup-lag banner speaks while cards sit on one copy, and always while Sauvegarde is unplugged.
TEST_F(EventDashboardTest, TheLagBannerCountsTheCardsOnOneCopy) {
  startWithDisks();
  activateEvent();
  idle();
  auto& banner = show<LagBanner>();
  EXPECT_FALSE(banner.isVisible()) << "Sauvegarde mounted, nothing behind";

  seedCard(QStringLiteral("A001"), workUUID);
  refreshCards();
  ASSERT_TRUE(banner.isVisible());
  EXPECT_EQ(banner.headline()->text(), QStringLiteral("1 carte pas encore sur Sauvegarde."));
  EXPECT_EQ(banner.advice()->text(), QStringLiteral("Rattrapage en cours. Ne formate pas les cartes orange : attends "
                                                    "le vert (vérifiée sur les 2 disques)."));
  EXPECT_EQ(banner.fill(), Theme::orange());

  // The card keeps its single copy and its place in the count; what changes is the wording, from a
  // catch-up under way to a disk that must be plugged in.
  fake_.unmount(backupRoot_);
  settle();
  ASSERT_TRUE(waitUntil([&] { return !events().mirrorMounted(); }));
  settle();
  EXPECT_EQ(banner.headline()->text(), QStringLiteral("Sauvegarde débranchée : 1 carte sur une seule copie."));
  EXPECT_EQ(banner.advice()->text(), QStringLiteral("Branche la Sauvegarde : le retard sera rattrapé tout seul. Ne "
                                                    "formate pas les cartes orange avant le vert."));
}

// A disk of the event with less room than the alert margin gets its line; the banner goes when there is room again.
TEST_F(EventDashboardTest, TheSpaceBannerNamesTheDiskRunningOutOfRoom) {
  startWithDisks();
  activateEvent();
  idle();
  auto& banner = show<SpaceBanner>();
  events().checkSpace();
  settle();
  EXPECT_FALSE(banner.isVisible()) << "two terabytes free on each disk";

  // Travail again, a disk of 1 TB with 50 GB free: below its margin (a tenth of the disk, under the alert's 200 GB).
  fake_.unmount(workRoot_);
  settle();
  {
    VolumeInfo v;
    v.mountPoint = workRoot_;
    v.uuid = workUUID;
    v.label = QFileInfo(workRoot_).fileName();
    // The pair is the free bytes, then the total: 50 GB of 1 TB, against a margin of 100 GB.
    // Mounting under the same workUUID makes this the event's Travail again, and its label, the
    // folder's name, gives the ROUGE of the line.
    fake_.mount(v, {std::optional<qint64>(50'000'000'000), std::optional<qint64>(1'000'000'000'000)});
    settle();
  }
  events().checkSpace();
  ASSERT_TRUE(waitUntil([&] { return banner.isVisible(); }));
  EXPECT_EQ(lineTexts(banner.lines()), QStringList{QStringLiteral("Travail (ROUGE) presque plein : 50 Go libres.")});
  EXPECT_EQ(banner.advice()->text(), QStringLiteral("Prévois un autre disque bientôt."));
  // Nearly full and full are two levels: this one is orange with dark text, while the full one
  // further down is red with white text and another advice.
  EXPECT_FALSE(banner.full());
  EXPECT_EQ(banner.fill(), Theme::orange());
  EXPECT_EQ(textColour(banner.advice()), Theme::bg());

  // With a card size known, the banner can turn free room into a number of cards: 50'000'000'000 /
  // 100 = 500'000'000.
  seedCard(QStringLiteral("A001"), workUUID);  // 100 bytes
  refreshCards();
  events().checkSpace();
  // The banner is already visible with its earlier text, so waiting for visibility would end at
  // once; the new word « environ » marks the updated line. The size is tested first so that the
  // index is valid.
  ASSERT_TRUE(waitUntil([&] { return banner.lines().size() == 1 && banner.lines()[0]->text().contains(u"environ"); }));
  EXPECT_EQ(banner.lines()[0]->text(),
            QStringLiteral("Travail (ROUGE) presque plein : 50 Go libres, environ 500000000 cartes."));

  fake_.unmount(workRoot_);
  settle();
  mount(workRoot_, workUUID, 4'000'000'000'000);
  events().checkSpace();
  EXPECT_TRUE(waitUntil([&] { return !banner.isVisible(); }));

  // A card of 3 TB waiting to be copied will not fit on either disk (2 TB free each).
  ImportJob big;
  big.id = QUuid::createUuid();
  big.project = project;
  // Each card goes to both disks, so this one job of 3 TB overruns the 2 TB free on Travail and on
  // Sauvegarde alike and yields two lines, Travail first.
  big.bytes = 3'000'000'000'000;
  model().importsModel().setJobs({big});
  events().checkSpace();
  ASSERT_TRUE(waitUntil([&] { return banner.isVisible() && banner.lines().size() == 2; }));
  EXPECT_EQ(lineTexts(banner.lines()),
            (QStringList{QStringLiteral("Travail (ROUGE) plein : les cartes en cours ne tiendront pas."),
                         QStringLiteral("Sauvegarde (BLEU) plein : les cartes en cours ne tiendront pas.")}));
  EXPECT_TRUE(banner.full());
  EXPECT_EQ(banner.fill(), Theme::red());
  EXPECT_EQ(banner.advice()->text(), QStringLiteral("Branche un autre disque avant d'importer d'autres cartes."));
  EXPECT_EQ(textColour(banner.advice()), QColor(Qt::white));
  EXPECT_EQ(textColour(banner.lines()[0]), QColor(Qt::white));
  model().importsModel().setJobs({});
}

// A second disk named BLEU plugged beside the event's Sauvegarde: the banner says which BLEU is short of room, and
// at no width of the banner does a line end on « BLEU · » with the mark alone below it.
TEST_F(EventDashboardTest, TheSpaceBannerSaysWhichOfTwoDisksOfOneNameIsShortOfRoom) {
  startWithDisks();
  activateEvent();
  idle();
  auto& banner = show<SpaceBanner>();
  // The twin shares the label BLEU but has another identifier, so the name alone no longer tells
  // the disks apart and the expected lines carry the mark EV-B of the event's own disk.
  mountLabelled(volumeFolder(QStringLiteral("BLEU 1"), false), QStringLiteral("EV-TWIN"), QStringLiteral("BLEU"),
                QStringLiteral("/dev/sdz1"));
  settle();
  const struct {
    const char* name;
    qint64 pending;
    QString line;
  } cases[] = {
      {"nearly full", 0, QStringLiteral("Sauvegarde (BLEU · EV-B) presque plein : 50 Go libres.")},
      {"full", 3'000'000'000'000,
       QStringLiteral("Sauvegarde (BLEU · EV-B) plein : les cartes en cours ne tiendront pas.")},
  };
  fake_.unmount(backupRoot_);
  settle();
  {
    VolumeInfo v;
    v.mountPoint = backupRoot_;
    v.uuid = backupUUID;
    v.label = QFileInfo(backupRoot_).fileName();
    // Both cases run on this same room, 50 GB free of 1 TB; only the pending bytes decide between
    // nearly full and full.
    fake_.mount(v, {std::optional<qint64>(50'000'000'000), std::optional<qint64>(1'000'000'000'000)});
    settle();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImportJob job;
    job.id = QUuid::createUuid();
    job.project = project;
    job.bytes = c.pending;
    // Zero pending bytes means no job at all, not a job of zero bytes.
    model().importsModel().setJobs(c.pending ? QList<ImportJob>{job} : QList<ImportJob>{});
    events().checkSpace();
    ASSERT_TRUE(waitUntil([&] {
      const QStringList texts = lineTexts(banner.lines());
      // Looks for the line among the others instead of comparing the whole list: in the full case
      // the 3 TB do not fit on Travail either, so it has a line of its own.
      return banner.isVisible() && texts.contains(c.line);
    })) << lineTexts(banner.lines()).join(" | ").toStdString();
    QLabel* line = nullptr;
    for (QLabel* l : banner.lines())
      if (l->text() == c.line) line = l;
    ASSERT_NE(line, nullptr);
    const QFontMetrics metrics = line->fontMetrics();
    // The width of the name and its mark kept together. Starting at twice this leaves room for the
    // pair at each width tried, so a split between them is never forced: if it is 80, the loop
    // tries 160, 163 and so on up to 520.
    const int whole = metrics.horizontalAdvance(QStringLiteral("BLEU · EV-B"));
    // Counts the widths at which the text took more than one line. On a label that never wraps the
    // expectations in the loop would pass without testing anything.
    int wrapped = 0;
    for (int width = 2 * whole; width <= 520; width += 3) {
      line->resize(width, 400);
      QStringList drawn = vantel::test::PaintedTexts::of(*line);
      // No-break spaces become plain ones and the ends are trimmed, so that the tests below see
      // the first and last visible characters of each painted line.
      for (QString& d : drawn) d = d.replace(QChar::Nbsp, QLatin1Char(' ')).trimmed();
      drawn.removeAll(QString());
      if (drawn.size() > 1) ++wrapped;
      for (const QString& d : drawn) {
        // A split pair shows in two ways: the dot left at the end of one line, or the mark alone
        // at the start of the next.
        EXPECT_FALSE(d.endsWith(QChar(0x00B7))) << width << ": " << drawn.join(" | ").toStdString();
        EXPECT_FALSE(d.startsWith(QStringLiteral("EV-B"))) << width << ": " << drawn.join(" | ").toStdString();
      }
    }
    EXPECT_GT(wrapped, 10);  // the widths tried do wrap the line
  }
  model().importsModel().setJobs({});
}

// The follow-up board's disk list shows the event's disks of this computer; an unplugged Sauvegarde is drawn as such.
TEST_F(EventDashboardTest, TheFollowUpBoardShowsTheEventsDisks) {
  startWithDisks();
  activateEvent();
  idle();
  auto& view = show<EventFollowUpView>();
  // Finds the rows afresh on each call, so that no pointer to a row is held across an update of
  // the board. The order matters: Travail comes first, Sauvegarde second.
  auto tips = [&] {
    QStringList out;
    for (QWidget* w : view.disks()->findChildren<QWidget*>(QStringLiteral("disk"))) out << w->toolTip();
    return out;
  };
  ASSERT_TRUE(waitUntil([&] { return tips().size() == 2; }));
  EXPECT_EQ(tips()[0], QStringLiteral("Branché · Le disque de montage, il fait foi"));
  EXPECT_TRUE(tips()[1].startsWith(QStringLiteral("À jour"))) << tips()[1].toStdString();

  const qint64 card = seedCard(QStringLiteral("A001"), workUUID + QLatin1Char(',') + backupUUID);
  refreshCards();
  EXPECT_EQ(events().cards().first().id, card);
  EXPECT_TRUE(view.footer()->isVisible());
  EXPECT_TRUE(view.footer()->text().startsWith(QStringLiteral("Dernières : A001 ")))
      << view.footer()->text().toStdString();

  // A card on its one copy is a card to check, and nothing on its pill calls it formatable.
  seedCard(QStringLiteral("B001"), workUUID);
  refreshCards();
  QStringList pills;
  for (QWidget* w : view.toFormat()->findChildren<QWidget*>(QStringLiteral("pill"))) pills << w->toolTip();
  ASSERT_EQ(pills.size(), 2);
  // Only the start of the tip is compared; what follows the last dot is left open. A001 comes
  // first here although B001 was seeded after it.
  EXPECT_TRUE(pills[0].startsWith(QStringLiteral("Formatable · FX6 · 1 fichiers · "))) << pills[0].toStdString();
  EXPECT_TRUE(pills[1].startsWith(QStringLiteral("Attends · Sauvegarde pas encore vérifiée · FX6 · ")))
      << pills[1].toStdString();

  fake_.unmount(backupRoot_);
  settle();
  // The unplugged disk must keep its row rather than vanish, hence the size of 2, which also
  // guards the index that follows it.
  ASSERT_TRUE(waitUntil([&] { return tips().size() == 2 && tips()[1].startsWith(QStringLiteral("Débranché")); }));
  EXPECT_EQ(tips()[1], QStringLiteral("Débranché · Les cartes restent sur une seule copie"));
}

// Where the next cards go: the sub-project, the video folder in its full form (with its path template), then the
// sub-projects this computer receives.
TEST_F(EventDashboardTest, TheCurrentFolderPanelHoldsThePickersOfTheNextCards) {
  startWithDisks();
  activateEvent();
  // The host owns the layout and both panels. As a local it is destroyed when the test body ends,
  // before TearDown runs, so the widgets go before what the fixture takes down.
  auto host = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(host.get());
  auto* panel = new CurrentFolderPanel(parts(), &model().intake(), host.get());
  layout->addWidget(panel);
  host->resize(900, 700);
  host->show();
  settle();
  QStringList order;
  // A layout item that is a spacer or a nested layout has no widget and returns null, so it is
  // skipped; the class names then give the order from top to bottom.
  for (int i = 0; i < panel->content()->count(); ++i)
    if (QWidget* w = panel->content()->itemAt(i)->widget()) order << QString::fromLatin1(w->metaObject()->className());
  EXPECT_EQ(order, (QStringList{"SubProjectPicker", "RushFolderPicker", "QFrame", "SubProjectChecklist"}));
  auto* rush = panel->findChild<RushFolderPicker*>();
  ASSERT_TRUE(rush);
  EXPECT_EQ(rush->objectName(), QStringLiteral("rushFolderPicker")) << "video, not photos";
  QStringList labels;
  for (QLabel* l : rush->findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains(QStringLiteral("Vidéos et sons →")));
  ASSERT_TRUE(rush->advancedButton()) << "the full form";
  // isVisible() also needs each parent to be shown, which is why the host was shown first: a false
  // here comes from the folded form and not from a hidden window.
  EXPECT_FALSE(rush->templateField()->isVisible());
  QTest::mouseClick(rush->advancedButton(), Qt::LeftButton);
  EXPECT_TRUE(rush->templateField()->isVisible());

  // Without the card intake the folder picker is left out, the rest stays.
  auto* bare = new CurrentFolderPanel(parts(), nullptr, host.get());
  layout->addWidget(bare);
  // findChild searches below this panel alone, so the folder picker of the first panel, in the
  // same host, cannot be found by mistake.
  EXPECT_FALSE(bare->findChild<RushFolderPicker*>());
  EXPECT_TRUE(bare->findChild<SubProjectPicker*>());
}
