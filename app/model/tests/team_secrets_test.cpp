/*
 * Drives TeamSecrets against an in-memory store installed behind Keychain, and checks both what
 * the object reports and what ends up stored. Codes come in from two sides, the settings and the
 * keychain. They are merged when the keychain's answer arrives, then written back on the
 * keychain's thread, so a check on stored items first waits for that thread to be idle. Some tests
 * read the items before making TeamSecrets; others hold the read back to act while nothing has
 * been answered.
 */
#include "app/model/team_secrets.h"

#include "app/state/error_log.h"
#include "platform/app_paths.h"
#include "platform/keychain.h"
#include "platform/memory_secret_store.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <optional>
#include <utility>
#include <vector>

namespace {

// Gives each test an empty store and no error log left from an earlier one.
class TeamSecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(AppPaths::appSupport());
    QFile::remove(ErrorLog::path());
    store_ = std::make_shared<MemorySecretStore>();
    Keychain::useStore(store_);
  }
  // Waits first, since a write still queued would not be in the store yet. A missing item comes
  // back as an empty array, the same as an empty one.
  QByteArray item(const QString& service) {
    Keychain::waitUntilIdle();
    return store_->items().value(service);
  }
  // Compares peer codes as a map, so the order of the JSON keys does not matter. JSON that is not
  // an object gives an empty map.
  static QMap<QString, QString> peersIn(const QByteArray& json) {
    QMap<QString, QString> codes;
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    for (auto it = o.begin(); it != o.end(); ++it) codes.insert(it.key(), it.value().toString());
    return codes;
  }
  // The application reads both items on the keychain's thread before it makes the store.
  static void readAtStart() {
    // Once this returns both answers are in, so a TeamSecrets made next can be checked at once,
    // without waiting for loaded().
    Keychain::warmUp({TeamSecrets::pairingService(), TeamSecrets::peerService()});
    Keychain::waitUntilIdle();
  }
  static QStringList logTexts() {
    QStringList texts;
    // The cut is 21 bytes, made before decoding, so that each text begins at its message. Empty
    // lines, such as the one after the last newline, are not counted.
    for (const QByteArray& line : vantel::test::readFile(ErrorLog::path()).split('\n'))
      if (!line.isEmpty()) texts << QString::fromUtf8(line.mid(21));
    return texts;
  }

  // Kept beside Keychain's use of it, so tests can seed items, delay reads and count writes
  // without going through TeamSecrets.
  std::shared_ptr<MemorySecretStore> store_;
};

using Codes = QMap<QString, QString>;

}  // namespace

// Merging goes key by key: the keychain's A=3 with the settings' A=1 and B=2 gives A=3 and B=2.
// Whichever side wins, the settings end up without codes.
TEST_F(TeamSecretsTest, CodesTheSettingsStillHoldMoveToTheKeychainOnce) {
  const struct {
    const char* name;
    QByteArray keychainCode;  // "" for no item
    QByteArray keychainPeers;
    QString settingsCode;
    Codes settingsPeers;
    QString code;  // afterwards
    Codes peers;
  } cases[] = {
      {"nothing anywhere", "", "", "", {}, "", {}},
      {"a code in the settings only", "", "", "4821-ABCD", {}, "4821-ABCD", {}},
      {"the keychain's code wins", "7777-KKKK", "", "4821-ABCD", {}, "7777-KKKK", {}},
      {"peer codes merged, the keychain's winning",
       "",
       R"({"A":"3"})",
       "",
       {{"A", "1"}, {"B", "2"}},
       "",
       {{"A", "3"}, {"B", "2"}}},
  };
  for (const auto& c : cases) {
    // Called by hand so that each row starts with an empty store and its counters at zero.
    SetUp();
    SCOPED_TRACE(c.name);
    if (!c.keychainCode.isEmpty()) store_->put(TeamSecrets::pairingService(), c.keychainCode);
    if (!c.keychainPeers.isEmpty()) store_->put(TeamSecrets::peerService(), c.keychainPeers);
    AppSettings settings;
    settings.pairingCode = c.settingsCode;
    settings.peerCodes = c.settingsPeers;
    // The constructor empties the codes in the settings it is given; this copy shows that it
    // touches nothing when there were none.
    const AppSettings before = settings;
    readAtStart();
    TeamSecrets team(settings);
    EXPECT_EQ(team.pairingCode(), c.code);
    EXPECT_EQ(team.peerCodes(), c.peers);
    EXPECT_TRUE(settings.pairingCode.isEmpty());
    EXPECT_TRUE(settings.peerCodes.isEmpty());
    if (c.settingsCode.isEmpty() && c.settingsPeers.isEmpty()) {
      EXPECT_EQ(settings, before);
      Keychain::waitUntilIdle();
      EXPECT_EQ(store_->adds() + store_->removes(), 0);  // nothing to move: nothing written
      continue;
    }
    EXPECT_EQ(item(TeamSecrets::pairingService()), c.code.toUtf8());
    EXPECT_EQ(peersIn(item(TeamSecrets::peerService())), c.peers);
    // The next start finds them there and the settings empty: it writes nothing.
    const int writes = store_->adds();
    // The same store is installed again to play a second start: its items and write count carry
    // over.
    Keychain::useStore(store_);
    AppSettings emptied = settings;
    readAtStart();
    TeamSecrets again(emptied);
    EXPECT_EQ(again.pairingCode(), c.code);
    EXPECT_EQ(again.peerCodes(), c.peers);
    Keychain::waitUntilIdle();
    EXPECT_EQ(store_->adds(), writes);
  }
  EXPECT_TRUE(logTexts().isEmpty());
}

TEST_F(TeamSecretsTest, UnreadablePeerCodesAreLoggedAndReplacedAtTheFirstChange) {
  // Valid JSON, but an array where an object of codes is expected.
  store_->put(TeamSecrets::peerService(), "[\"pas un objet\"]");
  AppSettings settings;
  readAtStart();
  TeamSecrets team(settings);
  EXPECT_TRUE(team.peerCodes().isEmpty());
  ASSERT_EQ(logTexts().size(), 1);
  EXPECT_TRUE(logTexts()[0].startsWith(QStringLiteral("Codes des autres ordinateurs illisibles dans le Trousseau : ")))
      << logTexts()[0].toStdString();
  EXPECT_EQ(item(TeamSecrets::peerService()), QByteArray("[\"pas un objet\"]"));  // left until a change
  team.setPeerCodes({{"studio.local", "1234"}});
  EXPECT_EQ(item(TeamSecrets::peerService()), QByteArray(R"({"studio.local":"1234"})"));
  // An empty map is stored as an empty object; the item is not removed, unlike the pairing code's.
  team.setPeerCodes({});
  EXPECT_EQ(item(TeamSecrets::peerService()), QByteArray("{}"));
}

TEST_F(TeamSecretsTest, WritingTheSameCodeWritesNothingAndAnEmptyOneRemovesIt) {
  AppSettings settings;
  readAtStart();
  TeamSecrets team(settings);
  team.setPairingCode(QStringLiteral("4821"));
  EXPECT_EQ(item(TeamSecrets::pairingService()), QByteArray("4821"));
  const int writes = store_->adds() + store_->removes();
  team.setPairingCode(QStringLiteral("4821"));
  Keychain::waitUntilIdle();
  EXPECT_EQ(store_->adds() + store_->removes(), writes);
  team.setPairingCode(QString());
  Keychain::waitUntilIdle();
  // Looks for the key itself, because item() could not tell a removed code from an empty one.
  EXPECT_FALSE(store_->items().contains(TeamSecrets::pairingService()));
}

// A keyring that does not answer yet (a prompt, a daemon starting) never holds the thread that makes the store:
// the codes come with their change signals once read. A peer's code recorded meanwhile joins the ones the keychain
// held, and the settings' codes leave the settings only once they are in the keychain.
TEST_F(TeamSecretsTest, AKeychainSlowToAnswerNeverHoldsTheCallerAndLosesNoCode) {
  store_->put(TeamSecrets::pairingService(), "7777-KKKK");
  store_->put(TeamSecrets::peerService(), R"({"A":"1"})");
  auto gate = std::make_shared<QSemaphore>();
  // The semaphore starts at zero, so a read blocks here. Each read gives its permit back, so a
  // single release lets both items through. The 20-second limit keeps a test that stops early from
  // blocking the keychain's thread forever.
  store_->onRead([gate](const QString&) {
    if (gate->tryAcquire(1, 20'000)) gate->release();
  });
  AppSettings settings;
  settings.pairingCode = QStringLiteral("4821-ABCD");
  settings.peerCodes = {{"B", "2"}};
  QElapsedTimer clock;
  clock.start();
  TeamSecrets team(settings);
  EXPECT_LT(clock.elapsed(), 1000);
  int moved = 0;
  QObject::connect(&team, &TeamSecrets::settingsCodesMoved, [&moved] { ++moved; });
  QSignalSpy code(&team, &TeamSecrets::pairingCodeChanged);
  // As the linking records a computer's code while the keyring is still silent.
  Codes more = team.peerCodes();
  more.insert("C", "3");
  clock.restart();
  // A is missing from this map only because it has not been read yet. It must not be taken as
  // removed: A=1 is expected in the final codes.
  team.setPeerCodes(more);
  EXPECT_LT(clock.elapsed(), 1000);
  EXPECT_EQ(settings.pairingCode, QStringLiteral("4821-ABCD"));
  EXPECT_EQ(settings.peerCodes, (Codes{{"B", "2"}}));
  EXPECT_EQ(moved, 0);

  gate->release();
  // Waiting this way keeps the event loop running, so work posted to this thread can be delivered.
  ASSERT_TRUE(QTest::qWaitFor([&] { return team.loaded(); }, 10'000));
  EXPECT_EQ(team.pairingCode(), QStringLiteral("7777-KKKK"));  // the keychain's code wins
  EXPECT_EQ(code.size(), 1);
  EXPECT_EQ(team.peerCodes(), (Codes{{"A", "1"}, {"B", "2"}, {"C", "3"}}));
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(item(TeamSecrets::pairingService()), QByteArray("7777-KKKK"));
  EXPECT_EQ(peersIn(item(TeamSecrets::peerService())), (Codes{{"A", "1"}, {"B", "2"}, {"C", "3"}}));
  store_->onRead({});
  EXPECT_TRUE(logTexts().isEmpty()) << logTexts().join(u'\n').toStdString();
}

TEST_F(TeamSecretsTest, AComputersCodeChangedBeforeTheKeychainAnsweredIsLaidOnItsCodes) {
  using Edit = std::pair<const char*, std::optional<QString>>;
  struct Case {
    const char* name;
    // A list rather than a map, since order and repeats matter: A removed and then given 5 must
    // end as 5. No value means removal, which has to be remembered until the read, or the stored
    // A=1 would come back.
    std::vector<Edit> edits;
    Codes after;
  };
  const Case cases[] = {
      {"a code not read yet removed", {{"A", std::nullopt}}, {{"B", "2"}}},
      {"a code not read yet replaced", {{"A", QStringLiteral("9")}}, {{"A", "9"}, {"B", "2"}}},
      {"removed then given again", {{"A", std::nullopt}, {"A", QStringLiteral("5")}}, {{"A", "5"}, {"B", "2"}}},
      {"a new one given then removed", {{"C", QStringLiteral("3")}, {"C", std::nullopt}}, {{"A", "1"}, {"B", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_ = std::make_shared<MemorySecretStore>();
    Keychain::useStore(store_);
    store_->put(TeamSecrets::pairingService(), "7777-KKKK");
    store_->put(TeamSecrets::peerService(), R"({"A":"1","B":"2"})");
    auto gate = std::make_shared<QSemaphore>();
    store_->onRead([gate](const QString&) {
      if (gate->tryAcquire(1, 20'000)) gate->release();
    });
    AppSettings settings;
    TeamSecrets team(settings);
    for (const Edit& e : c.edits) team.setPeerCode(QString::fromUtf8(e.first), e.second);
    // Shows that the edits really came before the answer; otherwise the row would only test
    // ordinary changes.
    EXPECT_FALSE(team.loaded());
    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return team.loaded(); }, 10'000));
    EXPECT_EQ(team.peerCodes(), c.after);
    // The merged result must also reach the store, or the next start would read the old codes.
    EXPECT_EQ(peersIn(item(TeamSecrets::peerService())), c.after);
    store_->onRead({});
  }
}
