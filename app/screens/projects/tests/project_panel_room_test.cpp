// The project panel at the width the import screen gives it, with a long project name on disks with long names:
// the project's name and the comparison link are read whole, on more lines where they need them.
#include "app/root/app_import_services.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/projects/project_panel.h"
#include "app/screens/projects/tests/panel_room.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

namespace {

using vantel::test::waitUntil;

const QString kWork = QStringLiteral("1b0e7a52-0d1c-4c55-9c55-7e0f1e0a0011");
const QString kBackup = QStringLiteral("1b0e7a52-0d1c-4c55-9c55-7e0f1e0a0012");
const QString kProject = QStringLiteral("Documentaire — La Traversée des Pyrénées (version longue)");

ProjectPanel::Parts partsOf(AppModel& m) {
  return {m.settingsModel(), m.cardsModel(),   m.projectsModel(), m.disksModel(),
          m.libraryModel(),  m.backupsModel(), m.archivesModel()};
}

// Whether a link that wraps shows all its lines in its room.
bool wholeLink(const QPushButton* link) {
  const QRect need =
      link->fontMetrics().boundingRect(QRect(0, 0, link->width(), 100000), Qt::TextWordWrap, link->text());
  return link->height() >= need.height() && link->width() >= need.width();
}

// The height a text needs in `width` when a word longer than the line is broken where the line ends.
int brokenHeight(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal height = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  return int(height);
}

class ProjectPanelRoomTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
    startWith([](AppSettings& s) {
      s.workDisks = {DiskRole{kWork, QString()}};
      s.backupDisks = {DiskRole{kBackup, QString()}};
    });
    const QString rushes = kProject + QStringLiteral("/2-RUSHS/.keep");
    disk(QStringLiteral("TRAVAIL PYRÉNÉES"), kWork, {{rushes, "x"}});
    disk(QStringLiteral("SAUVE PYRÉNÉES"), kBackup, {{rushes, "x"}});
    settle();
  }

  static void show(ProjectPanel& panel) { panel_room::show(panel); }
};

// Before a card (the project chosen in the field) and with a card shown (the project's name above the disks).
TEST_F(ProjectPanelRoomTest, TheLongProjectNameAndTheComparisonLinkShowWhole) {
  for (const bool card : {false, true}) {
    SCOPED_TRACE(card ? "with a card" : "without a card");
    AppModel& m = model();
    if (card) {
      mount(volumeFolder(QStringLiteral("EOS_DIGITAL"), true), QStringLiteral("CARTE-EOS"));
      ASSERT_TRUE(waitUntil([&] { return m.cardsModel().card().has_value(); }, 15000));
    }
    AppImportServices services(m);
    ProjectPanel panel(partsOf(m), services);
    show(panel);
    m.cardsModel().setSelectedProject(kProject);
    ASSERT_TRUE(waitUntil([&] { return panel.compareButton()->isVisible(); }, 15000));
    show(panel);
    panel.grab();

    QPushButton* link = panel.compareButton();
    EXPECT_TRUE(link->text().startsWith(QStringLiteral("Comparer ") + kProject)) << link->text().toStdString();
    EXPECT_TRUE(wholeLink(link)) << "cut: " << link->text().toStdString();
    EXPECT_LE(link->mapTo(&panel, QPoint(link->width(), 0)).x(), panel.width());
    // The other texts: a wrapping link is measured above, on its lines.
    QStringList cut = cutTexts(&panel);
    cut.removeIf([&](const QString& c) { return c.contains(QStringLiteral("compareButton")); });
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
  }
}

}  // namespace

namespace {

// The project as the application names it when it makes it: one word, far longer than the panel's width.
TEST_F(ProjectPanelRoomTest, TheComparisonLinkOfAProjectNamedInOneLongWordShowsWhole) {
  const QString made = QStringLiteral("P-DocumentaireLaTraverseeDesPyreneesVersionLongue");
  const QString rushes = made + QStringLiteral("/2-RUSHS/.keep");
  for (const QString& root :
       {mountRoot_ + QStringLiteral("/TRAVAIL PYRÉNÉES"), mountRoot_ + QStringLiteral("/SAUVE PYRÉNÉES")})
    ASSERT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + rushes, "x"));
  AppModel& m = model();
  AppImportServices services(m);
  ProjectPanel panel(partsOf(m), services);
  show(panel);
  m.cardsModel().setSelectedProject(made);
  ASSERT_TRUE(waitUntil([&] { return panel.compareButton()->isVisible(); }, 15000));
  show(panel);
  QPushButton* link = panel.compareButton();
  ASSERT_TRUE(link->text().contains(made)) << link->text().toStdString();
  EXPECT_GE(link->height(), brokenHeight(link->text(), link->font(), link->width()))
      << "the name runs past the panel's edge: " << link->text().toStdString();
  EXPECT_LE(link->mapTo(&panel, QPoint(link->width(), 0)).x(), panel.width());
}

}  // namespace
