// « Réessayer avec cette carte » pressed on a stopped import whose card is no longer there.
#include "app/import/tests/intake_fixture.h"
#include "app/state/error_log.h"

#include <gtest/gtest.h>

using namespace intake_test;
using namespace vantel::test;

namespace {

class RetryGoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    volumes = makeTempDir(QStringLiteral("volumes"));
    qputenv("VANTEL_MOUNT_ROOTS", volumes.toUtf8());
    QDir().mkpath(QFileInfo(ErrorLog::path()).path());
  }
  void TearDown() override { qunsetenv("VANTEL_MOUNT_ROOTS"); }

  // The job of an import stopped when its card was pulled.
  ImportJob stoppedJob(const QString& cardPath) {
    ImportJob job;
    job.id = QUuid::createUuid();
    job.cardPath = cardPath;
    job.step = ImportJob::Step::failed;
    job.project = QStringLiteral("FORE");
    return job;
  }
  bool shown(const QString& path) { return m().cards.card() && m().cards.card()->volumePath == path; }

  Intake in;
  IntakeModel& m() { return in.model; }
  QString volumes;
};

// The card pulled after its import stopped leaves its mount folder behind, empty, or another volume without camera
// folders takes its place: the press is answered on the window, and once the card is back a second press shows it.
TEST_F(RetryGoneTest, ARetryOfACardNoLongerThereIsAnswered) {
  struct Case {
    const char* what;
    QString name;
    QStringList left;  // what the card's place holds at the press
  };
  const Case cases[] = {
      {"the empty mount folder", QStringLiteral("EOS_DIGITAL"), {}},
      {"a volume without camera folders", QStringLiteral("CARTE_D"), {QStringLiteral("notes.txt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString root = volumes + QLatin1Char('/') + c.name;
    QDir().mkpath(root);
    for (const QString& f : c.left) writeFile(root + QLatin1Char('/') + f, "x");
    m().reports.clear();
    m().cards.setCard(std::nullopt);
    const ImportJob job = stoppedJob(root);
    m().imports.setJobs({job});

    in.c().retryCard(job.id);
    const QString said = QStringLiteral("La carte ") + c.name +
                         QStringLiteral(" n'est plus branchée : rebranche-la, puis réessaie. Ne la formate pas.");
    ASSERT_TRUE(waitFor([&] { return m().reports.contains(said); }, 15000))
        << m().reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(m().cards.card());

    // Plugged back in: the next press reads it and shows it, with nothing more said.
    writeFile(root + QStringLiteral("/DCIM/100CANON/MVI_0001.MP4"), "clip");
    m().reports.clear();
    in.c().retryCard(job.id);
    ASSERT_TRUE(waitFor([&] { return shown(root); }, 15000));
    EXPECT_TRUE(m().reports.isEmpty()) << m().reports.join(QLatin1Char('\n')).toStdString();
    m().cards.setCard(std::nullopt);
  }
}

}  // namespace
