#include "app/editing/desktop_editing_apps.h"
#include "app/editing/tests/resolve_stand_in.h"
#include "app/import/tests/import_fixture.h"
#include "core/integrations/resolve_library.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace vantel::test;

namespace {

// This system's editing applications with the stand-in in place, made before the import fixture that takes them.
struct ResolveApps : ResolveStandIn {
  QList<ResolvePrepRequest> pending;
  std::unique_ptr<DesktopEditingApps> apps;

  explicit ResolveApps(const char* mode) : ResolveStandIn(mode) {
    // The variable is set only while DesktopEditingApps is constructed, so that object has to pick
    // up the root there, and later tests in the process don't inherit it.
    qputenv("VANTEL_RESOLVE_ROOT", root.toUtf8());
    apps = std::make_unique<DesktopEditingApps>(system());
    qunsetenv("VANTEL_RESOLVE_ROOT");
    apps->applySettings(config, ResolveRunner::defaultFolders());
    apps->hooks().addResolvePending = [this](const ResolvePrepRequest& r) { pending << r; };
  }
};

// A card import whose hand-off goes to this system's editing applications, with a stand-in Resolve installed.
struct ResolveImport : ResolveApps, ImportFixture {
  // Bases are built in the order listed, so apps exists when ImportFixture takes its bare pointer,
  // and the fixture is destroyed first, while apps is still alive. Swapping the bases would break
  // both.
  explicit ResolveImport(const char* mode) : ResolveApps(mode), ImportFixture(apps.get()) {
    parts.change([](AppSettings& s) { s.premiereXML = false; });
  }
  ImportJob importCard() {
    const DetectedCard card = detect(makeCard(CardFamily::canonDcim, folder + QStringLiteral("/cartes")).root);
    const auto entry = entryFor(card, QStringLiteral("P-Mariage"), true);
    // ASSERT macros return without a value and can't be used in a function that returns a job, so
    // a failure here is recorded and the job is read anyway.
    EXPECT_TRUE(controller.enqueue(card, entry));
    EXPECT_TRUE(settle());
    return jobOf(entry.id);
  }
};

}  // namespace

TEST(ResolveHandOff, AClosedResolveGetsTheCardsClipsInBinsOfTheirFoldersInTheProjectsOwnLibrary) {
  ResolveImport f("ok");
  ASSERT_TRUE(f.apps->resolveInstalled());
  const ImportJob job = f.importCard();
  // Stops the test if there is no request, since the loop over its bins dereferences it.
  ASSERT_TRUE(job.resolveRequest);
  EXPECT_TRUE(job.resolveOK) << job.resolveMessage.value_or("").toStdString();
  EXPECT_TRUE(job.resolveMessage.value_or("").startsWith("Resolve : projet « P-Mariage » prêt ("));
  EXPECT_EQ(f.launched, QStringList{f.root + "/bin/resolve"});

  const QString project = f.workRoot + "/P-Mariage";
  EXPECT_EQ(ResolveLibrary::parse(QString::fromUtf8(readFile(ResolveLibrary::listPath(f.config)))),
            (QList<ResolveLibrary::Entry>{{"P-Mariage", project + "/1-PROJET"}}));
  const QList<QJsonObject> sent = ResolveStub::requests(f.log);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].value("library").toString(), "P-Mariage");
  EXPECT_EQ(sent[0].value("projectDir").toString(), project);

  // Every clip of the request is a copied file of the project, in the bin of its folder, and the stub has it.
  const QJsonObject bins =
      ResolveStub::state(f.log).value("projects").toObject().value("P-Mariage").toObject().value("bins").toObject();
  int clips = 0;
  for (auto it = job.resolveRequest->bins.cbegin(); it != job.resolveRequest->bins.cend(); ++it) {
    for (const QString& clip : it.value()) {
      ++clips;
      EXPECT_TRUE(QFileInfo(clip).isFile()) << clip.toStdString();
      EXPECT_EQ(QFileInfo(clip).path(), project + "/" + it.key());
      EXPECT_TRUE(bins.value(it.key()).toArray().contains(clip)) << clip.toStdString();
    }
  }
  // A request without clips would pass the loops above with nothing checked.
  EXPECT_GT(clips, 0);
}

TEST(ResolveHandOff, AnotherOpenProjectKeepsThePreparationForLater) {
  ResolveImport f("autre_projet");
  f.running = true;
  const ImportJob job = f.importCard();
  EXPECT_FALSE(job.resolveOK);
  EXPECT_EQ(job.resolveMessage, "Resolve : en attente, ajouté à la prochaine ouverture de P-Mariage.");
  ASSERT_EQ(f.pending.size(), 1);
  EXPECT_EQ(f.pending[0], *job.resolveRequest);
  EXPECT_TRUE(f.launched.isEmpty());
  // While the preparation waits, the library list must not be written either.
  EXPECT_FALSE(QFile::exists(ResolveLibrary::listPath(f.config)));
  // An absent key gives an undefined value, which differs from true, so the request has to carry
  // the flag explicitly.
  EXPECT_EQ(ResolveStub::requests(f.log).at(0).value("onlyIfOpen"), QJsonValue(true));
}
