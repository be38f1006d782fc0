// The QR scanner's sheet fed by a fake camera with pictures of codes made by libqrencode: the first invitation
// comes out once, whichever of the invitation's link forms it is; anything else is passed over; without a camera
// the sheet says so and "Annuler" closes it.
#include "app/screens/linking/qr_scanner.h"

#include "app/screens/shell/theme.h"
#include "core/team/team_invitation.h"
#include "platform/camera/camera_frames.h"

#include <gtest/gtest.h>

#include <qrencode.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

namespace {

// A camera picture: grey background, each text's code side by side, `scale` pixels a module.
QImage frameOf(const QStringList& texts, int scale = 4) {
  QList<QImage> codes;
  int width = 40, height = 60;
  for (const QString& t : texts) {
    const QByteArray bytes = t.toUtf8();
    // Version 0 lets the library pick the smallest symbol that fits the text, and 8-bit mode keeps
    // upper and lower case apart, which the capitals cases below depend on.
    QRcode* code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code) {
      ADD_FAILURE() << "no code for " << t.toStdString();
      continue;
    }
    // The 8 extra modules are the blank margin a reader needs, 4 on each side. A 21-module code at
    // scale 4 gives (21 + 8) * 4 = 116 pixels.
    const int side = (code->width + 8) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Only the lowest bit of a module's byte is its colour, the others being flags of the library,
    // hence the mask. The + 4 skips the white margin.
    for (int y = 0; y < code->width; ++y)
      for (int x = 0; x < code->width; ++x)
        if (code->data[y * code->width + x] & 1) p.fillRect((x + 4) * scale, (y + 4) * scale, scale, scale, Qt::black);
    QRcode_free(code);
    codes << image;
    // Keeps 40 pixels of grey before, between and after the codes, and 30 above and below: one
    // code of 116 pixels makes a frame of 196 by 176. The drawing loop below must advance by the
    // same steps.
    width += side + 40;
    height = std::max(height, side + 60);
  }
  QImage frame(width, height, QImage::Format_RGB32);
  frame.fill(QColor(90, 90, 100));
  QPainter p(&frame);
  int x = 40;
  for (const QImage& c : codes) {
    p.drawImage(x, 30, c);
    x += c.width() + 40;
  }
  return frame;
}

// Pool work can post events and handling an event can start pool work, so the two waits alternate.
// Eight rounds bound the chain; timers that are not yet due are not waited for.
void settle() {
  for (int i = 0; i < 8; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

class QRScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    auto source = std::make_unique<FakeFrameSource>();
    // The pointer is taken before the move, because the sheet owns the source afterwards.
    camera_ = source.get();
    sheet_ = std::make_unique<QRScannerSheet>(nullptr, std::move(source));
    sheet_->show();
    settle();
  }
  void shot(const QString& name) {
    const QString shots = qEnvironmentVariable("VANTEL_SHOTS");
    if (shots.isEmpty()) return;
    QDir().mkpath(shots);
    sheet_->grab().save(shots + u'/' + name);
  }

  // Not owned: it is valid only as long as the sheet made in SetUp, so a test that replaces sheet_
  // must use its own pointer.
  FakeFrameSource* camera_ = nullptr;
  std::unique_ptr<QRScannerSheet> sheet_;
};

// The server's address is percent-encoded so that its own punctuation is not read as part of the
// link.
const QString kLink = QStringLiteral("vantel://equipe?code=7K2M-9QXV-4T1B&serveur=https%3A%2F%2Fequipe.exemple.fr");

}  // namespace

TEST_F(QRScannerTest, TheFirstInvitationInTheCameraComesOutOnceAndTheSheetCloses) {
  ASSERT_TRUE(camera_->running()) << "the camera starts with the sheet";
  QSignalSpy found(sheet_.get(), &QRScannerSheet::codeFound);
  // Pictures without an invitation go by: nothing, a web address, a plain code, the link in capitals.
  const QStringList ignored{QStringLiteral("https://exemple.fr/page"), QStringLiteral("7K2M-9QXV-4T1B"),
                            kLink.toUpper()};
  QImage empty(320, 240, QImage::Format_RGB32);
  empty.fill(Qt::darkGray);
  camera_->push(empty);
  // Settling after each picture has it read on its own, so a wrong delivery cannot hide behind the
  // next one.
  for (const QString& t : ignored) {
    camera_->push(frameOf({t}));
    settle();
  }
  EXPECT_EQ(found.size(), 0);
  EXPECT_TRUE(sheet_->isVisible());
  EXPECT_TRUE(camera_->running());

  // Two invitations in one picture: the decoder's first; the same picture again delivers nothing more.
  const QString second = QStringLiteral("vantel-studio://equipe?code=AAAA-BBBB-CCCC");
  const QImage both = frameOf({kLink, second});
  shot(QStringLiteral("qr-scanner.png"));
  // Two pushes without settling put a duplicate in flight before the first result is handled; the
  // third comes after the sheet has closed.
  camera_->push(both);
  camera_->push(both);
  settle();
  camera_->push(both);
  settle();
  ASSERT_EQ(found.size(), 1);
  const QString delivered = found.at(0).at(0).toString();
  // Either link is accepted, since the order in which the decoder reports two codes is not fixed
  // here.
  EXPECT_TRUE(delivered == kLink || delivered == second) << delivered.toStdString();
  EXPECT_FALSE(sheet_->isVisible()) << "the sheet closes on the link";
  EXPECT_FALSE(camera_->running()) << "and the camera stops";
}

TEST_F(QRScannerTest, EveryLinkFormOfTheInvitationIsTaken) {
  const QString bridge = *TeamInvitation::bridgeLink(QUrl(QStringLiteral("https://vantel.studio/rejoindre")), kLink);
  struct Case {
    QString text;
    bool taken;
  };
  // Each refused row is close to a taken one: the same web page with another fragment, the same
  // scheme with another host, the studio link in capitals.
  const QList<Case> cases{{kLink, true},
                          {QStringLiteral("vantel-studio://equipe?code=7K2M-9QXV-4T1B"), true},
                          {bridge, true},
                          {QStringLiteral("https://vantel.studio/rejoindre#bm9uLWxpZW4"), false},
                          {QStringLiteral("vantel://serveur?adresse=x&code=y"), false},
                          {QStringLiteral("VANTEL-STUDIO://EQUIPE?CODE=1"), false}};
  for (const Case& c : cases) {
    EXPECT_EQ(QRScanner::isInvitation(c.text), c.taken) << c.text.toStdString();
    // And through the camera, a fresh sheet each time.
    auto source = std::make_unique<FakeFrameSource>();
    FakeFrameSource* camera = source.get();
    // A sheet closes on its first invitation, so it cannot serve two cases. The fixture's own
    // sheet stays open meanwhile, with a separate camera.
    QRScannerSheet sheet(nullptr, std::move(source));
    QSignalSpy found(&sheet, &QRScannerSheet::codeFound);
    sheet.show();
    settle();
    camera->push(frameOf({c.text}));
    settle();
    EXPECT_EQ(found.size(), c.taken ? 1 : 0) << c.text.toStdString();
    // A plain condition rather than an ASSERT, so that one failing case does not stop the
    // remaining ones.
    if (c.taken && !found.isEmpty()) {
      EXPECT_EQ(found.at(0).at(0).toString(), c.text);
    }
  }
}

TEST_F(QRScannerTest, WithoutACameraTheSheetSaysSoAndCancelClosesIt) {
  // From here camera_ points to a destroyed source, so this test uses the local pointer below.
  sheet_.reset();
  auto source = std::make_unique<FakeFrameSource>();
  // Set before the sheet takes the source and is shown, because showing it is what starts the
  // camera.
  source->setProblem(FrameSource::Problem::noCamera);
  FakeFrameSource* camera = source.get();
  sheet_ = std::make_unique<QRScannerSheet>(nullptr, std::move(source));
  QSignalSpy found(sheet_.get(), &QRScannerSheet::codeFound);
  sheet_->show();
  settle();
  QLabel* problem = sheet_->problemLabel();
  ASSERT_TRUE(problem->isVisible());
  EXPECT_EQ(problem->text(), QStringLiteral("Aucune caméra trouvée. Colle plutôt le lien ou tape le code."));
  shot(QStringLiteral("qr-scanner-sans-camera.png"));
  // A valid invitation pushed despite the reported problem must still deliver nothing.
  camera->push(frameOf({kLink}));
  settle();
  EXPECT_EQ(found.size(), 0);

  auto* cancel = sheet_->findChild<QPushButton*>(QStringLiteral("scannerCancel"));
  ASSERT_TRUE(cancel);
  QTest::mouseClick(cancel, Qt::LeftButton);
  settle();
  EXPECT_FALSE(sheet_->isVisible());
  EXPECT_EQ(found.size(), 0);
}

TEST_F(QRScannerTest, ClosingWhileScanningStopsTheCameraAndDeliversNothing) {
  QSignalSpy found(sheet_.get(), &QRScannerSheet::codeFound);
  camera_->push(frameOf({kLink}));  // being read while the sheet closes
  auto* cancel = sheet_->findChild<QPushButton*>(QStringLiteral("scannerCancel"));
  ASSERT_TRUE(cancel);
  QTest::mouseClick(cancel, Qt::LeftButton);
  // Lets a reading that was under way at the click finish, so the zero count below also covers a
  // late result.
  settle();
  EXPECT_FALSE(camera_->running());
  EXPECT_EQ(found.size(), 0);
  EXPECT_FALSE(sheet_->isVisible());
}
