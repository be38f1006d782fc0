/*
 * Runs the saving of a rescue sheet through a real file chooser and reads the resulting PDF back
 * with command-line tools. A test calls start(), whose callbacks stand in for the server and
 * record the outcome in the fixture's counters, then choose() types a path, and the checks compare
 * counters, file and page. settle() follows each of these steps because the work is spread over
 * pool threads and queued events. The last test needs no fixture and checks how a pin is cut into
 * lines.
 */
#include "app/screens/team/rescue_sheet.h"

#include "app/team/rescue_sheet_pdf.h"
#include "core/team/team_invitation.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

using vantel::test::runProgram;

namespace {

// 64 hex digits whose four groups of 16 start with 0, 1, 2 and 3, so a lost or swapped line shows
// in the printed text.
const QString kPin = QStringLiteral("0123456789abcdef1123456789abcdef2123456789abcdef3123456789abcdef");
const QString kCode = QStringLiteral("7K2M-9QXV-4T1B-ZP8D");
const QUrl kServer(QStringLiteral("https://annuaire.exemple.fr:8791"));

class RescueSheetTest : public ::testing::Test {
 protected:
  // A missing tool skips the test instead of failing it; the skip returns from here, before the
  // folder is made or the window shown.
  void SetUp() override {
    for (const char* tool : {"pdftotext", "pdfinfo", "pdftoppm", "zbarimg"})
      if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
        GTEST_SKIP() << tool << " missing (poppler-utils, zbar-tools)";
    folder_ = vantel::test::makeTempDir(QStringLiteral("secours"));
    parent_.resize(700, 500);
    parent_.show();
  }

  // A finished pool job may queue an event, and handling it may start another job, so waiting and
  // processing alternate. Six rounds cover such a chain, but they don't wait for timers that are
  // not yet due.
  static void settle() {
    for (int i = 0; i < 6; ++i) {
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
    }
  }

  // Finds the dialog among the application's own widgets, so it works only while the chooser is
  // Qt's and not a native one. Hidden dialogs are passed over.
  static QFileDialog* chooser() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }

  // Starts the save; the registration answers with `answer` after running `before`.
  void start(const std::optional<QString>& pin, const std::function<void()>& before = {},
             const std::optional<QString>& refusal = std::nullopt) {
    // The registration answers before it returns, either with the refusal text or with an
    // invitation made of the constants above. `before` runs after the user's choice and ahead of
    // the answer, which lets a test change the disk between the two.
    RescueSheet::save(
        &parent_,
        [this, pin, before, refusal](const std::function<void(const RescueSheet::Registered&)>& answer) {
          ++registered_;
          if (before) before();
          if (refusal)
            answer(*refusal);
          else
            answer(RescueSheet::Invitation{kServer, pin, kCode});
        },
        [this](const std::optional<QString>& problem) {
          // The count tells "not called yet" from "called without a problem", since problem_ is
          // empty in both cases.
          ++done_;
          problem_ = problem;
        },
        [this](const QString& path) { opened_ << path; });
    settle();
  }

  // Types the file's path in the chooser and presses Return, as the user does.
  void choose(const QString& path) {
    QFileDialog* d = chooser();
    // A failed ASSERT leaves only this helper; the caller carries on and then stops on its own
    // check of done_.
    ASSERT_TRUE(d);
    // "fileNameEdit" is the object name Qt gives the name field inside its file dialog.
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    // The field already holds the suggested name, which the typed path must replace, not extend.
    name->selectAll();
    QTest::keyClicks(name, path);
    QTest::keyClick(name, Qt::Key_Return);
    settle();
  }

  static QString text(const QString& pdf) {
    QByteArray out;
    // "-raw" keeps the order in which the text was drawn, and the final "-" sends it to standard
    // output.
    EXPECT_EQ(runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}, &out), 0);
    return QString::fromUtf8(out);
  }

  // What the page's QR code says, read from a picture of the printed page.
  QString qrOf(const QString& pdf) {
    const QString png = folder_ + QStringLiteral("/page");
    // At 150 dots per inch an A4 page of 595 x 842 points becomes about 1240 x 1754 pixels.
    // "-singlefile" adds no page number, so the picture is exactly page.png.
    EXPECT_EQ(runProgram(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"),
                                                      QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, png}),
              0);
    const std::optional<QByteArray> out =
        vantel::test::standardOutputOf(QStringLiteral("zbarimg"),
                                       {QStringLiteral("--nodbus"), QStringLiteral("-q"), QStringLiteral("--raw"),
                                        png + QStringLiteral(".png")});
    // A failed read gives an empty string, which then fails the caller's comparison; trimming
    // drops the line end the tool prints.
    return QString::fromUtf8(out.value_or(QByteArray())).trimmed();
  }

  // Clicks Yes in the question when it comes (later on a slow or sanitized build): looked for until it is answered.
  void answerYesWhenAsked() {
    // Must be called before choose(), as the question can come up while the path is being
    // confirmed. A timer also fires inside a nested event loop, where the test's own code would be
    // held up.
    answer_.setInterval(50);
    QObject::connect(&answer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
          if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            // Stopped before the click, so events handled during the click can't start a second
            // answer.
            answer_.stop();
            QTest::mouseClick(yes, Qt::LeftButton);
            return;
          }
    });
    answer_.start();
  }

  QWidget parent_;
  QTimer answer_;
  QString folder_;
  // Both counters add up over several start() calls in one test, so a second save is finished when
  // done_ reaches 2.
  int registered_ = 0;
  int done_ = 0;
  std::optional<QString> problem_;
  QStringList opened_;
};

TEST_F(RescueSheetTest, ChosenThenRegisteredThenWrittenOnOneA4PageWhoseQRIsTheRescueLink) {
  start(kPin);
  ASSERT_TRUE(chooser());
  EXPECT_EQ(registered_, 0);  // nothing voids the old sheet before the user has chosen where the new one goes
  // The chooser gives a full path; section(u'/', -1) keeps what follows the last slash.
  EXPECT_EQ(chooser()->selectedFiles().value(0).section(u'/', -1), RescueSheet::fileName);
  const QString path = folder_ + QStringLiteral("/feuille.pdf");
  choose(path);
  ASSERT_EQ(done_, 1);
  EXPECT_EQ(registered_, 1);
  EXPECT_FALSE(problem_) << problem_->toStdString();
  EXPECT_EQ(opened_, QStringList{path});

  QByteArray info;
  ASSERT_EQ(runProgram(QStringLiteral("pdfinfo"), {path}, &info), 0);
  // The line end right after the 1 matters: without it, "Pages: 10" would match too.
  EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression(QStringLiteral("Pages: +1\\n")))) << info.constData();
  EXPECT_TRUE(QString::fromUtf8(info).contains(QRegularExpression(QStringLiteral("Page size: +595 x 842 pts"))))
      << info.constData();

  const QString page = text(path);
  for (const QString& expected :
       {QStringLiteral("Vantel · Feuille de secours de l'équipe"), QStringLiteral("Adresse du serveur"),
        kServer.toString(), QStringLiteral("Code de secours"), kCode, QStringLiteral("Empreinte du serveur"),
        QStringLiteral("0123456789abcdef\n1123456789abcdef\n2123456789abcdef\n3123456789abcdef"),
        QStringLiteral("Quand s'en servir"), QStringLiteral("Ce code sert une seule fois.")})
    EXPECT_TRUE(page.contains(expected)) << expected.toStdString() << "\n---\n" << page.toStdString();
  EXPECT_FALSE(page.contains(QStringLiteral("Mac"))) << "a Linux word for the computer";

  const QString link = qrOf(path);
  // Optional copy of the page for people to look at. It relies on the page.png that qrOf() has
  // just made, and removes the earlier picture first because QFile::copy doesn't overwrite.
  if (const QString shots = qEnvironmentVariable("VANTEL_SHOTS"); !shots.isEmpty()) {
    QDir().mkpath(shots);
    QFile::remove(shots + QStringLiteral("/feuille-de-secours.png"));
    QFile::copy(folder_ + QStringLiteral("/page.png"), shots + QStringLiteral("/feuille-de-secours.png"));
  }
  EXPECT_EQ(link, RescueSheetPDF::link({kServer, kPin, kCode, {}}));
  const auto parsed = TeamInvitation::parse(link);
  ASSERT_TRUE(parsed);
  // The dashes are for reading only: 7K2M-9QXV-4T1B-ZP8D comes back from the link as 16 characters
  // in a row.
  EXPECT_EQ(parsed->code, QStringLiteral("7K2M9QXV4T1BZP8D"));
  EXPECT_EQ(parsed->pin, kPin);
  EXPECT_EQ(parsed->server, kServer);
  EXPECT_FALSE(parsed->fallback);
}

// The heading has to go along with the digits, so that the page has no empty section, and the link
// must still parse with its code.
TEST_F(RescueSheetTest, WithoutAPinNoPinIsPrintedAndTheLinkCarriesNone) {
  start(std::nullopt);
  const QString path = folder_ + QStringLiteral("/sans-empreinte.pdf");
  choose(path);
  ASSERT_EQ(done_, 1);
  EXPECT_FALSE(problem_);
  EXPECT_FALSE(text(path).contains(QStringLiteral("Empreinte du serveur")));
  const auto parsed = TeamInvitation::parse(qrOf(path));
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->pin);
  EXPECT_EQ(parsed->code, QStringLiteral("7K2M9QXV4T1BZP8D"));
}

// Cancelling isn't an outcome to report: the done callback isn't called either, and the folder
// stays empty.
TEST_F(RescueSheetTest, CancellingRegistersWritesAndOpensNothing) {
  start(kPin);
  QFileDialog* d = chooser();
  ASSERT_TRUE(d);
  QTest::keyClick(d, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(chooser());
  EXPECT_EQ(registered_, 0);
  EXPECT_EQ(done_, 0);
  EXPECT_TRUE(opened_.isEmpty());
  EXPECT_TRUE(QDir(folder_).isEmpty());
}

TEST_F(RescueSheetTest, AFailedWriteAfterTheRegistrationIsReportedAndAnOldFileIsKeptWhole) {
  // The disk goes between the choice and the writing: the registration has voided the old sheet.
  const QString sub = folder_ + QStringLiteral("/cle-usb");
  QDir().mkpath(sub);
  // Removing the folder inside the registration puts the loss exactly between the choice of the
  // path and the writing.
  start(kPin, [sub] { QDir(sub).removeRecursively(); });
  choose(sub + QStringLiteral("/feuille.pdf"));
  ASSERT_EQ(done_, 1);
  EXPECT_EQ(registered_, 1);
  ASSERT_TRUE(problem_);
  EXPECT_TRUE(problem_->startsWith(QStringLiteral("La feuille de secours n'a pas pu être écrite (")))
      << problem_->toStdString();
  EXPECT_TRUE(problem_->contains(QStringLiteral("l'ancienne feuille ne sert plus"))) << problem_->toStdString();
  EXPECT_TRUE(opened_.isEmpty());

  // A refused registration says why and writes nothing; an existing sheet is left as it was.
  const QString old = folder_ + QStringLiteral("/ancienne.pdf");
  vantel::test::writeFile(old, "ancienne");
  // The target exists this time, so the chooser asks before replacing it; the save goes on only
  // after that Yes.
  answerYesWhenAsked();
  start(kPin, {}, QStringLiteral("Le serveur ne répond pas. Vérifie l'adresse et la connexion Internet."));
  choose(old);
  // Waits for the second outcome, as the first half of the test left done_ at 1. The 50 rounds of
  // 20 ms give it at least a second.
  for (int i = 0; i < 50 && done_ < 2; ++i) {
    QTest::qWait(20);
    settle();
  }
  ASSERT_EQ(done_, 2);
  EXPECT_EQ(problem_, QStringLiteral("Le serveur ne répond pas. Vérifie l'adresse et la connexion Internet."));
  EXPECT_EQ(vantel::test::readFile(old), "ancienne");
}

TEST_F(RescueSheetTest, SavingOverAnOldSheetReplacesItWhole) {
  const QString path = folder_ + QStringLiteral("/feuille.pdf");
  // The old file is long and made only of x, so a PDF header at the start can come only from the
  // new sheet.
  vantel::test::writeFile(path, QByteArray(300000, 'x'));
  answerYesWhenAsked();
  start(kPin);
  choose(path);
  // At least ten seconds (500 rounds of 20 ms) for the question to be answered and the page
  // written.
  for (int i = 0; i < 500 && done_ < 1; ++i) {
    QTest::qWait(20);
    settle();
  }
  ASSERT_EQ(done_, 1);
  EXPECT_FALSE(problem_);
  EXPECT_TRUE(vantel::test::readFile(path).startsWith("%PDF"));
  EXPECT_EQ(QDir(folder_).entryList(QDir::Files), QStringList{QStringLiteral("feuille.pdf")});  // no leftover
}

// 20 characters give a line of 16 and one of 4, so the last line may be short; an empty pin gives
// no line at all, not one blank line.
TEST(RescueSheetPin, CutIntoLinesOfSixteen) {
  const struct {
    QString pin;
    QStringList lines;
  } cases[] = {
      {kPin, {kPin.mid(0, 16), kPin.mid(16, 16), kPin.mid(32, 16), kPin.mid(48, 16)}},
      {QStringLiteral("abcdefabcdefabcdef12"), {QStringLiteral("abcdefabcdefabcd"), QStringLiteral("ef12")}},
      {QString(), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RescueSheetPDF::pinLines(c.pin), c.lines) << c.pin.toStdString();
}

}  // namespace
