#include "app/import/card_intake_controller.h"
#include "app/screens/import/folder_browser.h"
#include "app/screens/import/tests/screens_fixture.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The destination picker in its full form, as the running event's dashboard shows it, on a card of two clips shot
// on 14 June 2025 with the R5C.
class FolderPickerTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
    QList<CardFile> files;
    for (const char* name : {"DCIM/100CANON/A001.MP4", "DCIM/100CANON/A002.MP4"})
      files << file(QString::fromLatin1(name), MediaKind::video);
    DetectedCard c = card(files);
    for (const CardFile& f : files) {
      MediaInfo info;
      info.captureDate = QDateTime(QDate(2025, 6, 14), QTime(10, 30));
      c.infos.insert(f.path, info);
    }
    model().cardsModel().setCard(c);
    model().cardsModel().setCameraName(QStringLiteral("R5C"));
    model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  }

  void startEvent() {
    EventRecord event;
    event.project = QStringLiteral("P-Forel");
    event.workUUID = QStringLiteral("W-1");
    event.startedAt = QDateTime::currentDateTimeUtc();
    model().libraryModel().setEvent(event);  // the event engine starts events; here the record is given
    drawn();
  }

  // Where the next card's first clip goes, as the import plans it now.
  QString nextTarget() {
    const std::optional<IngestPlan> p = model().intake().plan(*model().cardsModel().card());
    return p && !p->copies.isEmpty() ? p->copies.first().relativeTarget : QString();
  }

  static void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    drawn();
  }
};

TEST_F(FolderPickerTest, ThePathTemplateSectionRewritesWhereTheNextCardGoes) {
  RushFolderPicker picker(parts(), false, QString(), false, false);
  picker.show();
  drawn();
  ASSERT_EQ(nextTarget(), QStringLiteral("2-RUSHS/2025-06-14_R5C/A001.MP4"));

  // Folded at first; opened from the keyboard.
  EXPECT_FALSE(shown(picker.advancedSection()));
  EXPECT_EQ(picker.advancedButton()->text(), QStringLiteral("Avancé : modèle de chemin"));
  picker.advancedButton()->setFocus();
  QTest::keyClick(picker.advancedButton(), Qt::Key_Space);
  ASSERT_TRUE(shown(picker.advancedSection()));
  QLineEdit* field = picker.templateField();
  EXPECT_EQ(field->text(), QStringLiteral("2-RUSHS/{date}_{camera}"));
  EXPECT_EQ(field->placeholderText(), QStringLiteral("2-RUSHS/{date}_{camera}"));

  type(field, QStringLiteral("2-RUSHS/{camera}/{date}"));
  EXPECT_EQ(nextTarget(), QStringLiteral("2-RUSHS/R5C/2025-06-14/A001.MP4"));
  EXPECT_EQ(picker.menuButton()->text(), QStringLiteral("Modèle personnalisé"));
  // Remembered for the project, not as the global setting.
  EXPECT_EQ(model().settings().rushFolder, QStringLiteral("2-RUSHS/{date}_{camera}"));

  // Another picker of the same project shows the same value; folding again keeps it.
  RushFolderPicker other(parts(), false, QString(), false, false);
  EXPECT_EQ(other.templateField()->text(), QStringLiteral("2-RUSHS/{camera}/{date}"));
  QTest::mouseClick(picker.advancedButton(), Qt::LeftButton);
  EXPECT_FALSE(shown(picker.advancedSection()));
  EXPECT_EQ(nextTarget(), QStringLiteral("2-RUSHS/R5C/2025-06-14/A001.MP4"));

  // During the event the template typed is the event project's, and the event's cards follow it.
  startEvent();
  EXPECT_FALSE(shown(picker.dayBox())) << "a free template has no day folders to turn off";
  QTest::mouseClick(picker.advancedButton(), Qt::LeftButton);
  type(field, QStringLiteral("2-RUSHS/Concert 2/{date}_{camera}"));
  EXPECT_EQ(model().projectsModel().folder(QStringLiteral("P-Forel"), false),
            QStringLiteral("2-RUSHS/Concert 2/{date}_{camera}"));
  EXPECT_TRUE(nextTarget().startsWith(QStringLiteral("2-RUSHS/Concert 2/2025-06-14_R5C")))
      << nextTarget().toStdString();
}

TEST_F(FolderPickerTest, TheDayAndCameraCheckboxAddsAndRemovesTheDayFolder) {
  RushFolderPicker picker(parts(), false, QString(), false, false);
  picker.show();
  drawn();
  EXPECT_FALSE(shown(picker.dayBox())) << "outside events the card panel has its own";
  startEvent();
  ASSERT_TRUE(shown(picker.dayBox()));
  EXPECT_EQ(picker.dayBox()->text(), QStringLiteral("Un sous-dossier par jour et caméra (ex. 2026-12-02_R5C)"));
  EXPECT_TRUE(picker.dayBox()->isChecked());

  QTest::mouseClick(picker.advancedButton(), Qt::LeftButton);
  type(picker.templateField(), QStringLiteral("2-RUSHS/Concert 1/{date}_{camera}"));
  // The setting is what the box writes; an event's cards get a numbered day-and-camera folder of their own either way.
  struct Step {
    const char* name;
    bool checked;
    QString setting;
    QString target;
  };
  const Step steps[] = {
      {"off: straight into the folder", false, QStringLiteral("2-RUSHS/Concert 1"),
       QStringLiteral("2-RUSHS/Concert 1/2025-06-14_R5C_C1/A001.MP4")},
      {"on again: the day suffix is back", true, QStringLiteral("2-RUSHS/Concert 1/{date}_{camera}"),
       QStringLiteral("2-RUSHS/Concert 1/2025-06-14_R5C_C1/A001.MP4")},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    QTest::mouseClick(picker.dayBox(), Qt::LeftButton, {}, QPoint(8, picker.dayBox()->height() / 2));
    drawn();
    EXPECT_EQ(picker.dayBox()->isChecked(), s.checked);
    EXPECT_EQ(picker.setting(), s.setting);
    EXPECT_EQ(picker.templateField()->text(), s.setting) << "the template field follows";
    EXPECT_EQ(model().projectsModel().folder(QStringLiteral("P-Forel"), false), s.setting);
    EXPECT_EQ(nextTarget(), s.target);
  }

  // A project folder chosen as it is shows the box off; the event's end hides it.
  picker.setSetting(QStringLiteral("2-RUSHS/2026-11-30_FX3"));
  drawn();
  EXPECT_FALSE(picker.dayBox()->isChecked());
  model().libraryModel().setEvent(std::nullopt);
  EXPECT_FALSE(shown(picker.dayBox()));
}

}  // namespace

namespace {

QDialog* openSheet(QWidget* picker) {
  for (QPushButton* b : picker->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("+ Nouveau dossier")) QTest::mouseClick(b, Qt::LeftButton);
  QDialog* sheet = picker->findChild<QDialog*>(QStringLiteral("newFolderSheet"));
  return sheet && sheet->isVisible() ? sheet : nullptr;
}

}  // namespace

// « Nouveau dossier » chooses the folder only once it is on the work disk: a folder that cannot be made keeps the
// sheet open with the reason and the next cards where they were going.
TEST_F(FolderPickerTest, ANewFolderIsChosenOnlyOnceItExists) {
  const QString base = volumeFolder(QStringLiteral("Travail"), false) + QStringLiteral("/P-Forel/2-RUSHS");
  ASSERT_TRUE(QDir().mkpath(QFileInfo(base).path()));
  ASSERT_TRUE(vantel::test::writeFile(base, "un fichier à la place du dossier"));
  RushFolderPicker picker(parts(), false, QString(), false, false);
  picker.show();
  drawn();
  const QString before = picker.setting();

  QDialog* sheet = openSheet(&picker);
  ASSERT_TRUE(sheet);
  auto* name = sheet->findChild<QLineEdit*>(QStringLiteral("newFolderName"));
  auto* create = sheet->findChild<QPushButton*>(QStringLiteral("create"));
  auto* error = sheet->findChild<QLabel*>(QStringLiteral("createError"));
  ASSERT_TRUE(name && create && error);
  type(name, QStringLiteral("Concert 1"));
  QTest::mouseClick(create, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return error->isVisible(); })) << "the sheet says why";
  EXPECT_TRUE(error->text().startsWith(QStringLiteral("Impossible de créer le dossier « Concert 1 » : ")))
      << error->text().toStdString();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(picker.setting(), before);
  EXPECT_TRUE(create->isEnabled()) << "another try stays possible";

  // Once the way is clear, the same « Créer » makes it, and only then is it chosen.
  ASSERT_TRUE(QFile::remove(base));
  QPointer<QDialog> open = sheet;
  QTest::mouseClick(create, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !open || !open->isVisible(); }));
  EXPECT_TRUE(QFileInfo(base + QStringLiteral("/Concert 1")).isDir());
  EXPECT_EQ(picker.setting(), QStringLiteral("2-RUSHS/Concert 1/{date}_{camera}"));
}
