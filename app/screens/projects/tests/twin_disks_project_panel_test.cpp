// The work and the backup disk both named « SAUVEGARDE » (two disks bought together): the import screen's « Où
// copier » tiles, the chosen project's disk and the link that compares its two copies say which of the two each
// one is by the beginning of its UUID, as the sidebar names them, though each tile offers only one disk of that name.
#include "app/root/app_import_services.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/project_panel.h"
#include "app/screens/shell/theme.h"
#include "tests/support/painted_texts.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>

#include <algorithm>

namespace {

const QString kWork = QStringLiteral("3f2a91c0-1111-4aaa-8bbb-000000000001");
const QString kBackup = QStringLiteral("77d0e5b2-2222-4ccc-8ddd-000000000002");

class TwinDisksProjectPanel : public ModelTest {};

TEST_F(TwinDisksProjectPanel, TheWhereToCopyTilesSayWhichDiskOfOneNameEachIs) {
  Theme::applyToApplication();
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{kWork, QString()}};
    s.backupDisks = {{kBackup, QString()}};
  });
  for (const auto& [folder, uuid] :
       {std::pair(QStringLiteral("SAUVEGARDE"), kWork), std::pair(QStringLiteral("SAUVEGARDE1"), kBackup)}) {
    const QString root = volumeFolder(folder, false);
    QDir().mkpath(root + QStringLiteral("/P-Film/2-RUSHS"));
    mountLabelled(root, uuid, QStringLiteral("SAUVEGARDE"), QStringLiteral("/dev/") + folder.toLower());
  }
  settle();
  AppImportServices services(m);
  ProjectPanel panel({m.settingsModel(), m.cardsModel(), m.projectsModel(), m.disksModel(), m.libraryModel(),
                      m.backupsModel(), m.archivesModel()},
                     services);
  panel.show();
  settle();
  EXPECT_EQ(panel.workChoice()->nameText().toStdString(), "SAUVEGARDE · 3f2a");
  EXPECT_EQ(panel.backupChoice()->nameText().toStdString(), "SAUVEGARDE · 77d0");
  EXPECT_TRUE(panel.backupChoice()->accessibleName().contains(QStringLiteral("SAUVEGARDE · 77d0")))
      << panel.backupChoice()->accessibleName().toStdString();

  // The project chosen: the disk the field names it on, and the link that compares its two copies.
  m.cardsModel().setSelectedProject(QStringLiteral("P-Film"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return panel.compareButton()->isVisible();
  }));
  auto* chosenDisk = panel.findChild<QLabel*>(QStringLiteral("chosenDisk"));
  ASSERT_NE(chosenDisk, nullptr);
  EXPECT_EQ(chosenDisk->text().toStdString(), "SAUVEGARDE · 3f2a");
  EXPECT_EQ(panel.compareButton()->text().toStdString(), "Comparer P-Film sur SAUVEGARDE · 3f2a et SAUVEGARDE · 77d0");
}

// The project typed in the field is made on the work disk: the button that makes it names which of the two disks of
// one name that is, and in the import screen's 300 pixels as in the wider card panel its whole text is read, a
// project named in one long word going on to a further line rather than running past the panel's edge.
TEST_F(TwinDisksProjectPanel, TheCreateButtonNamesItsDiskAndReadsWholeInThePanel) {
  Theme::applyToApplication();
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{kWork, QString()}};
    s.backupDisks = {{kBackup, QString()}};
  });
  for (const auto& [folder, uuid] :
       {std::pair(QStringLiteral("SAUVEGARDE"), kWork), std::pair(QStringLiteral("SAUVEGARDE1"), kBackup)})
    mountLabelled(volumeFolder(folder, false), uuid, QStringLiteral("SAUVEGARDE"), QStringLiteral("/dev/") + folder);
  settle();
  const QString typed = QStringLiteral("P-DocumentaireLaTraverseeDesPyrenees");
  for (const int width : {300, 520}) {
    SCOPED_TRACE(width);
    AppImportServices services(m);
    ProjectPanel panel({m.settingsModel(), m.cardsModel(), m.projectsModel(), m.disksModel(), m.libraryModel(),
                        m.backupsModel(), m.archivesModel()},
                       services);
    panel.setFixedWidth(width);
    panel.show();
    auto* field = panel.findChild<QLineEdit*>(QStringLiteral("projectSearch"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, typed);
    QPushButton* create = panel.findChild<QPushButton*>(QStringLiteral("createProject"));
    ASSERT_NE(create, nullptr);
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      settle();
      panel.resize(width, std::max(panel.heightForWidth(width), panel.sizeHint().height()));
      return create->isVisible();
    }));
    EXPECT_EQ(create->text(),
              QStringLiteral("Créer le projet « ") + typed + QStringLiteral(" » sur SAUVEGARDE · 3f2a"));
    const QWidget* view = create->parentWidget()->parentWidget();  // the list's viewport
    EXPECT_LE(create->mapTo(view, QPoint(create->width(), 0)).x(), view->width())
        << "the button runs past the panel's edge";
    EXPECT_LE(create->mapTo(view, QPoint(0, create->height())).y(), view->height()) << "its last line is hidden";
    // At least as many lines as its text takes at the button's whole width.
    QTextLayout layout(create->text(), create->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(create->width());
      ++lines;
    }
    layout.endLayout();
    EXPECT_GE(create->height(), lines * create->fontMetrics().height()) << lines << " lines";
  }
}

// A text that goes on to more lines keeps a disk's name, « · » and its mark on one line, at every width of the
// panel: a line ending on « SAUVEGARDE · » with « 3f2a » alone below reads as a disk named « 3f2a ».
TEST_F(TwinDisksProjectPanel, TheMarkStaysWithItsDiskNameOnWrappedLines) {
  Theme::applyToApplication();
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{kWork, QString()}};
    s.backupDisks = {{kBackup, QString()}};
  });
  for (const auto& [folder, uuid] :
       {std::pair(QStringLiteral("SAUVEGARDE"), kWork), std::pair(QStringLiteral("SAUVEGARDE1"), kBackup)}) {
    const QString root = volumeFolder(folder, false);
    QDir().mkpath(root + QStringLiteral("/P-Film/2-RUSHS"));
    mountLabelled(root, uuid, QStringLiteral("SAUVEGARDE"), QStringLiteral("/dev/") + folder.toLower());
  }
  settle();
  AppImportServices services(m);
  ProjectPanel panel({m.settingsModel(), m.cardsModel(), m.projectsModel(), m.disksModel(), m.libraryModel(),
                      m.backupsModel(), m.archivesModel()},
                     services);
  panel.show();
  // Every line the widget paints, at widths from narrow to wide: none ends on « · » or starts with a mark, wherever
  // a line as wide as the name with its mark is drawn (narrower, the name itself must break).
  const auto sweep = [](QWidget* widget, const QStringList& marks) {
    const QFontMetrics metrics = widget->fontMetrics();
    const int whole = metrics.horizontalAdvance(QStringLiteral("SAUVEGARDE · 3f2a"));
    int wrapped = 0;
    for (int width = 120; width <= 520; width += 3) {
      widget->resize(width, 400);  // room for every line
      QStringList lines = vantel::test::PaintedTexts::of(*widget);
      for (QString& line : lines) line = line.replace(QChar::Nbsp, QLatin1Char(' ')).trimmed();
      lines.removeAll(QString());
      if (std::none_of(lines.cbegin(), lines.cend(),
                       [&](const QString& line) { return metrics.horizontalAdvance(line) >= whole; }))
        continue;
      if (lines.size() > 1) ++wrapped;
      for (const QString& line : lines) {
        EXPECT_FALSE(line.endsWith(QChar(0x00B7))) << width << ": " << lines.join(" | ").toStdString();
        for (const QString& mark : marks)
          EXPECT_FALSE(line.startsWith(mark)) << width << ": " << lines.join(" | ").toStdString();
      }
    }
    EXPECT_GT(wrapped, 10);  // the widths tried do wrap the text
  };

  auto* field = panel.findChild<QLineEdit*>(QStringLiteral("projectSearch"));
  ASSERT_NE(field, nullptr);
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("P-Festival"));
  QPushButton* create = panel.findChild<QPushButton*>(QStringLiteral("createProject"));
  ASSERT_NE(create, nullptr);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return create->isVisible();
  }));
  {
    SCOPED_TRACE("create button");
    sweep(create, {QStringLiteral("3f2a")});
  }

  field->clear();
  m.cardsModel().setSelectedProject(QStringLiteral("P-Film"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return panel.compareButton()->isVisible();
  }));
  SCOPED_TRACE("compare link");
  sweep(panel.compareButton(), {QStringLiteral("3f2a"), QStringLiteral("77d0")});
}

}  // namespace
