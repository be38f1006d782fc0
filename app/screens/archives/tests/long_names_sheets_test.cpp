// The new-project sheet and the shoot-return sheet with the names people give at the end of a long shoot: a project
// typed in one long word or in many words, with accents, and disks with long labels. Every text is read whole, on
// more lines where it needs them, the buttons stay on the sheet and the sheet fits a 1080-pixel screen at 200 %.
#include "app/root/tests/model_fixture.h"
#include "app/screens/archives/shoot_return_sheet.h"
#include "app/screens/archives/tests/shoot_return_fixture.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/screens/shell/theme.h"
#include "core/events/project_sync.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <optional>

namespace {

using vantel::test::waitUntil;

// 1080 pixels at 200 %, less the desktop's bar and the window's title.
constexpr int kScreenHeight = 540 - 60;

struct Names {
  const char* what;
  QString project;
  QString work;
  QString backup;
};

void PrintTo(const Names& n, std::ostream* out) { *out << n.what; }

const Names kNames[] = {
    {"one long word", QStringLiteral("P-DocumentaireLaTraverséeDesPyrénéesEtDuPaysBasqueVersionLongueDuRéalisateur"),
     QStringLiteral("TRAVAIL_PYRÉNÉES_DOCUMENTAIRE_ÉQUIPE_B_2027"),
     QStringLiteral("SAUVEGARDE_PYRÉNÉES_DOCUMENTAIRE_ÉQUIPE_B")},
    {"many words",
     QStringLiteral(
         "P-Documentaire la traversée des Pyrénées à pied, du pays basque à la Méditerranée, version longue"),
     QStringLiteral("TRAVAIL PYRÉNÉES DOCUMENTAIRE ÉQUIPE B 2027 ÉTÉ"),
     QStringLiteral("SAUVEGARDE PYRÉNÉES DOCUMENTAIRE ÉQUIPE B 2027")},
};

class LongNamesSheetsTest : public ModelTest, public ::testing::WithParamInterface<Names> {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(1);
    Theme::applyToApplication();
  }

  // `height`: the most the sheet may take, where it does not grow with what it lists.
  static void expectReadWhole(QWidget* sheet, std::optional<int> height = kScreenHeight) {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QStringList cut = cutTexts(sheet);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
    if (height) {
      EXPECT_LE(sheet->height(), *height) << "the sheet's bottom is off the screen";
    }
    for (const QPushButton* b : sheet->findChildren<QPushButton*>()) {
      if (!b->isVisible()) continue;
      EXPECT_TRUE(sheet->rect().contains(QRect(b->mapTo(sheet, QPoint(0, 0)), b->size())))
          << b->text().toStdString() << " is off the sheet";
    }
  }
};

TEST_P(LongNamesSheetsTest, TheNewProjectSheetShowsTheTypedNameAndTheDisksWhole) {
  const Names& n = GetParam();
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{"W1", ""}};
    s.backupDisks = {{"B1", ""}};
  });
  disk(n.work, "W1");
  disk(n.backup, "B1");
  settle();
  NewProjectSheet sheet(m.disksModel(), m.projectsModel());
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  auto* name = sheet.findChild<QLineEdit*>(QStringLiteral("projectName"));
  ASSERT_TRUE(name);
  // Typed as a keyboard does, accents included.
  for (const QChar c : n.project.mid(2)) QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), {});
  auto* create = sheet.findChild<QPushButton*>(QStringLiteral("createButton"));
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return create->isEnabled() && sheet.workChoice()->nameText().startsWith(n.work.left(8)) &&
           sheet.backupChoice()->nameText().startsWith(n.backup.left(8));
  }));
  auto* folder = sheet.findChild<QLabel*>(QStringLiteral("folderLine"));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->text().startsWith(QStringLiteral("Dossier : P-"))) << folder->text().toStdString();
  expectReadWhole(&sheet);
}

TEST_P(LongNamesSheetsTest, TheShootReturnSheetShowsTheProjectsAndTheDisksWhole) {
  const Names& n = GetParam();
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk(n.work, "W1", {{n.project + "/A.MOV", "film a"}});
  ShootReturnImport screen(m);
  const QString shootDisk = n.backup + QStringLiteral(" TOURNAGE");
  // A week of shooting: one project already at home, one a day the user still has to give a home, more than the
  // sheet's height holds.
  QMap<QString, QByteArray> files{{n.project + "/A.MOV", "film a"}, {n.project + "/B.MOV", "film b"}};
  for (int day = 1; day <= 5; ++day)
    files.insert(QStringLiteral("Jour %1/%2 jour %1/C.MOV").arg(day).arg(n.project), "clip");
  disk(shootDisk, "S1", files);
  auto* open = screen.view->findChild<QPushButton*>(QStringLiteral("openShootReturn"));
  ASSERT_TRUE(open);
  ASSERT_TRUE(waitUntil([&] { return open->isVisible(); }));
  QTest::mouseClick(open, Qt::LeftButton);
  ShootReturnSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = screen.view->findChild<ShootReturnSheet*>()) && sheet->isVisible(); }));
  ASSERT_TRUE(waitUntil([&] {
    const auto& rows = m.archivesModel().shootReturn();
    return rows && rows->size() == 6 &&
           std::all_of(rows->cbegin(), rows->cend(), [](const ShootItem& r) { return r.toCopy || !r.homeUUID; });
  }));
  expectReadWhole(sheet, std::nullopt);
  // The projects read after the sheet opened are shown: the first whole in the list, the sheet on the screen.
  auto* list = sheet->findChild<QScrollArea*>();
  ASSERT_TRUE(list);
  QWidget* first = nullptr;
  for (QWidget* row : list->widget()->findChildren<QWidget*>(QStringLiteral("shootRow")))
    if (row->isVisible() && (!first || row->y() < first->y())) first = row;
  ASSERT_TRUE(first);
  const QRect inList(first->mapTo(list->viewport(), QPoint(0, 0)), first->size());
  EXPECT_TRUE(list->viewport()->rect().contains(inList))
      << "the first project shows " << list->viewport()->rect().intersected(inList).height() << " of its "
      << inList.height() << " px";
  EXPECT_TRUE(sheet->screen()->availableGeometry().contains(sheet->frameGeometry())) << "the sheet is off the screen";
  // The disk's name is said in the title, the home's on the row of the project already there.
  QStringList texts;
  for (const QLabel* l : sheet->findChildren<QLabel*>())
    if (l->isVisible()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Retour de tournage · ") + shootDisk))
      << texts.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("À la maison sur ") + n.work))
      << texts.join(QStringLiteral(" | ")).toStdString();
}

// The import screen's offer to bring a long-named shoot disk home, in the room a 200 % screen leaves beside the
// sidebar: its sentence goes on to further lines beside its two buttons, instead of widening the screen past the
// window.
TEST_P(LongNamesSheetsTest, TheOfferToBringALongNamedDiskHomeFitsTheImportScreen) {
  const Names& n = GetParam();
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk(n.work, "W1", {{n.project + "/A.MOV", "film a"}});
  ShootReturnImport screen(m);
  constexpr int kRoom = 680;  // 960 pixels at 200 %, less the sidebar
  screen.view->resize(kRoom, 520);
  disk(n.backup + QStringLiteral(" TOURNAGE"), "S1", {{n.project + "/B.MOV", "film b"}});
  auto* open = screen.view->findChild<QPushButton*>(QStringLiteral("openShootReturn"));
  ASSERT_TRUE(open);
  ASSERT_TRUE(waitUntil([&] { return open->isVisible(); }));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QWidget* offer = screen.view->findChild<QWidget*>(QStringLiteral("shootOffer"));
  ASSERT_TRUE(offer);
  const QRect shown(offer->mapTo(screen.view.get(), QPoint(0, 0)), offer->size());
  EXPECT_LE(shown.right(), kRoom) << "the offer runs past the window by " << shown.right() - kRoom << " px";
  const QStringList cut = cutTexts(offer);
  EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
  for (const QPushButton* b : offer->findChildren<QPushButton*>())
    EXPECT_TRUE(offer->rect().contains(QRect(b->mapTo(offer, QPoint(0, 0)), b->size()))) << b->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Names, LongNamesSheetsTest, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<Names>& info) { return std::to_string(info.index); });

}  // namespace
