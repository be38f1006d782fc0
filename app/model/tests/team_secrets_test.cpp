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

namespace {

class TeamSecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(AppPaths::appSupport());
    QFile::remove(ErrorLog::path());
    store_ = std::make_shared<MemorySecretStore>();
    Keychain::useStore(store_);
  }
  QByteArray item(const QString& service) {
    Keychain::waitUntilIdle();
    return store_->items().value(service);
  }
  static QMap<QString, QString> peersIn(const QByteArray& json) {
    QMap<QString, QString> codes;
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    for (auto it = o.begin(); it != o.end(); ++it) codes.insert(it.key(), it.value().toString());
    return codes;
  }
  static QStringList logTexts() {
    QStringList texts;
    for (const QByteArray& line : vantel::test::readFile(ErrorLog::path()).split('\n'))
      if (!line.isEmpty()) texts << QString::fromUtf8(line.mid(21));
    return texts;
  }

  std::shared_ptr<MemorySecretStore> store_;
};

using Codes = QMap<QString, QString>;

}  // namespace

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
    SetUp();
    SCOPED_TRACE(c.name);
    if (!c.keychainCode.isEmpty()) store_->put(TeamSecrets::pairingService(), c.keychainCode);
    if (!c.keychainPeers.isEmpty()) store_->put(TeamSecrets::peerService(), c.keychainPeers);
    AppSettings settings;
    settings.pairingCode = c.settingsCode;
    settings.peerCodes = c.settingsPeers;
    const AppSettings before = settings;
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
    Keychain::useStore(store_);
    AppSettings emptied = settings;
    TeamSecrets again(emptied);
    EXPECT_EQ(again.pairingCode(), c.code);
    EXPECT_EQ(again.peerCodes(), c.peers);
    Keychain::waitUntilIdle();
    EXPECT_EQ(store_->adds(), writes);
  }
  EXPECT_TRUE(logTexts().isEmpty());
}

TEST_F(TeamSecretsTest, UnreadablePeerCodesAreLoggedAndReplacedAtTheFirstChange) {
  store_->put(TeamSecrets::peerService(), "[\"pas un objet\"]");
  AppSettings settings;
  TeamSecrets team(settings);
  EXPECT_TRUE(team.peerCodes().isEmpty());
  ASSERT_EQ(logTexts().size(), 1);
  EXPECT_TRUE(logTexts()[0].startsWith(QStringLiteral("Codes des autres ordinateurs illisibles dans le Trousseau : ")))
      << logTexts()[0].toStdString();
  EXPECT_EQ(item(TeamSecrets::peerService()), QByteArray("[\"pas un objet\"]"));  // left until a change
  team.setPeerCodes({{"studio.local", "1234"}});
  EXPECT_EQ(item(TeamSecrets::peerService()), QByteArray(R"({"studio.local":"1234"})"));
  team.setPeerCodes({});
  EXPECT_EQ(item(TeamSecrets::peerService()), QByteArray("{}"));
}

TEST_F(TeamSecretsTest, WritingTheSameCodeWritesNothingAndAnEmptyOneRemovesIt) {
  AppSettings settings;
  TeamSecrets team(settings);
  team.setPairingCode(QStringLiteral("4821"));
  EXPECT_EQ(item(TeamSecrets::pairingService()), QByteArray("4821"));
  const int writes = store_->adds() + store_->removes();
  team.setPairingCode(QStringLiteral("4821"));
  Keychain::waitUntilIdle();
  EXPECT_EQ(store_->adds() + store_->removes(), writes);
  team.setPairingCode(QString());
  Keychain::waitUntilIdle();
  EXPECT_FALSE(store_->items().contains(TeamSecrets::pairingService()));
}
