#include "platform/file_secret_store.h"
#include "platform/keychain.h"
#include "platform/memory_secret_store.h"

#include "tests/support/own_process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <future>

#include <sys/stat.h>

namespace {

int modeOf(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class KeychainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_shared<MemorySecretStore>();
    Keychain::useStore(store_);
    Keychain::setLog([this](const QString& line) {
      QMutexLocker guard(&logLock_);
      log_ << line;
    });
  }
  void TearDown() override {
    Keychain::waitUntilIdle();
    Keychain::setLog({});
  }
  QStringList log() {
    QMutexLocker guard(&logLock_);
    return log_;
  }

  std::shared_ptr<MemorySecretStore> store_;
  QMutex logLock_;
  QStringList log_;
};

}  // namespace

TEST_F(KeychainTest, AValueIsStoredTrimmedAndReadBackFromTheCache) {
  Keychain::set(QStringLiteral("s"), QStringLiteral("  4821-ABCD\n"));
  EXPECT_EQ(Keychain::get(QStringLiteral("s")), QStringLiteral("4821-ABCD"));
  Keychain::waitUntilIdle();
  EXPECT_EQ(store_->items().value(QStringLiteral("s")), QByteArray("4821-ABCD"));
  EXPECT_EQ(store_->reads(), 0);
  // Written again: the item is updated in place, never removed first.
  Keychain::set(QStringLiteral("s"), QStringLiteral("9999"));
  Keychain::waitUntilIdle();
  EXPECT_EQ(store_->items().value(QStringLiteral("s")), QByteArray("9999"));
  EXPECT_EQ(store_->removes(), 0);
  EXPECT_EQ(store_->adds(), 2);
}

TEST_F(KeychainTest, ABlankOrAbsentValueRemovesTheItemAndIsKnownMissing) {
  for (const std::optional<QString>& blank :
       {std::optional<QString>(QString()), std::optional<QString>(QStringLiteral(" \n\t ")),
        std::optional<QString>()}) {
    SetUp();
    store_->put(QStringLiteral("s"), "ancien");
    Keychain::set(QStringLiteral("s"), blank);
    Keychain::waitUntilIdle();
    EXPECT_FALSE(store_->items().contains(QStringLiteral("s")));
    EXPECT_EQ(store_->adds(), 0);
    EXPECT_EQ(Keychain::get(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(store_->reads(), 0);
  }
}

TEST_F(KeychainTest, EachServiceIsReadOnceAndTextThatIsNotUtf8ReadsAsAbsent) {
  store_->put(QStringLiteral("texte"), "clé");
  store_->put(QStringLiteral("octets"), "\xff\xfe");
  const struct {
    const char* service;
    std::optional<QString> value;
  } cases[] = {{"texte", QStringLiteral("clé")}, {"octets", std::nullopt}, {"absent", std::nullopt}};
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases) EXPECT_EQ(Keychain::get(QLatin1String(c.service)), c.value) << c.service;
  EXPECT_EQ(store_->reads(), 3);
  EXPECT_EQ(Keychain::pageKey(), std::nullopt);
}

TEST_F(KeychainTest, TheWarmUpSkipsWhatIsKnownAndKeepsAValueSetWhileItReads) {
  store_->put(QStringLiteral("b"), "ancien");
  store_->put(QStringLiteral("c"), "c1");
  Keychain::set(QStringLiteral("a"), QStringLiteral("a1"));
  Keychain::waitUntilIdle();
  QStringList read;
  store_->onRead([&read](const QString& service) {
    read << service;
    // The user changes the value while its old one is being read.
    if (service == QLatin1String("b")) Keychain::set(service, QStringLiteral("nouveau"));
  });
  std::promise<void> done;
  Keychain::warmUp({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, [&done] { done.set_value(); });
  done.get_future().wait();
  store_->onRead({});
  EXPECT_EQ(read, (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(Keychain::get(QStringLiteral("b")), QStringLiteral("nouveau"));
  EXPECT_EQ(Keychain::get(QStringLiteral("c")), QStringLiteral("c1"));
  Keychain::waitUntilIdle();
  EXPECT_EQ(store_->items().value(QStringLiteral("b")), QByteArray("nouveau"));
  EXPECT_EQ(store_->reads(), 2);
}

TEST_F(KeychainTest, AFailedWriteIsLoggedOnceAndTheValueLastsTheRun) {
  store_->failAddsWith(-25299);
  Keychain::set(QStringLiteral("ch.vantel.equipe"), QStringLiteral("4821"));
  Keychain::waitUntilIdle();
  // Without a screen to tell, what the user would be told goes to the log too.
  EXPECT_EQ(log(), (QStringList{QStringLiteral("Trousseau : « ch.vantel.equipe » non enregistré (erreur -25299)"),
                                Keychain::lostText()}));
  EXPECT_EQ(Keychain::get(QStringLiteral("ch.vantel.equipe")), QStringLiteral("4821"));
  EXPECT_TRUE(store_->items().isEmpty());
}

// The keyring refuses and so does the owner-only file: the secret lasts the run only, and the screen says so once.
TEST(KeychainFallback, ASecretNoStoreKeptIsToldOnceAndGoneAtTheNextRun) {
  const QString blocked = vantel::test::makeTempDir(QStringLiteral("config")) + QStringLiteral("/pas-un-dossier");
  ASSERT_TRUE(vantel::test::writeFile(blocked, "un fichier"));
  const QString file = blocked + QStringLiteral("/trousseau.json");  // below a file: never written
  auto keyring = std::make_shared<MemorySecretStore>();
  keyring->failAddsWith(7);
  QMutex lock;
  QStringList told;
  Keychain::setLog([](const QString&) {},
                   [&](const QString& line) {
                     QMutexLocker guard(&lock);
                     told << line;
                   });
  Keychain::useStore(Keychain::withFallback(keyring, file));
  Keychain::set(QStringLiteral("ch.vantel.equipe"), QStringLiteral("4821"));
  Keychain::set(Keychain::pageService(), QStringLiteral("clé"));
  ASSERT_TRUE(Keychain::waitUntilIdle(5000));
  EXPECT_EQ(Keychain::get(QStringLiteral("ch.vantel.equipe")), QStringLiteral("4821"));  // for this run
  {
    QMutexLocker guard(&lock);
    EXPECT_EQ(told, QStringList{Keychain::lostText()});
  }

  // The next run has nothing: what was told holds.
  Keychain::useStore(Keychain::withFallback(keyring, file));
  EXPECT_EQ(Keychain::get(QStringLiteral("ch.vantel.equipe")), std::nullopt);
  EXPECT_EQ(Keychain::pageKey(), std::nullopt);
  Keychain::setLog({});
}

TEST_F(KeychainTest, AChangeReplacesTheItemInPlaceAndAFailedOneKeepsTheOldSecretStored) {
  store_->put(QStringLiteral("ch.vantel.equipe"), "ABCDEFGHJK");
  Keychain::set(QStringLiteral("ch.vantel.equipe"), QStringLiteral("ZYXWVUTSRQ"));
  Keychain::waitUntilIdle();
  EXPECT_EQ(store_->items().value(QStringLiteral("ch.vantel.equipe")), QByteArray("ZYXWVUTSRQ"));
  EXPECT_EQ(store_->removes(), 0);

  store_->failAddsWith(-25299);
  Keychain::set(QStringLiteral("ch.vantel.equipe"), QStringLiteral("2345678923"));
  Keychain::waitUntilIdle();
  EXPECT_EQ(store_->items().value(QStringLiteral("ch.vantel.equipe")), QByteArray("ZYXWVUTSRQ"));
  EXPECT_EQ(log(), (QStringList{QStringLiteral("Trousseau : « ch.vantel.equipe » non enregistré (erreur -25299)"),
                                Keychain::lostText()}));
}

TEST(FileSecretStore, KeepsItsSecretsToTheOwnerAndSaysSoOnce) {
  const QString folder = vantel::test::makeTempDir(QStringLiteral("config")) + QStringLiteral("/Vantel Studio");
  const QString path = folder + QStringLiteral("/trousseau.json");
  int notices = 0;
  {
    FileSecretStore store(path);
    store.setNotice([&notices] { ++notices; });
    EXPECT_EQ(store.read(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(notices, 0);  // nothing kept there yet: nothing to say
    EXPECT_EQ(store.add(QStringLiteral("a"), "clé 1"), 0);
    EXPECT_EQ(store.add(QStringLiteral("b"), "2"), 0);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(store.read(QStringLiteral("a")), QByteArray("clé 1"));
    store.remove(QStringLiteral("b"));
    EXPECT_EQ(store.read(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(notices, 1);
  }
  // Opened to others by hand: closed again at the next read, secrets kept.
  ::chmod(QFile::encodeName(path).constData(), 0644);
  FileSecretStore again(path);
  again.setNotice([&notices] { ++notices; });
  EXPECT_EQ(again.read(QStringLiteral("a")), QByteArray("clé 1"));
  EXPECT_EQ(modeOf(path), 0600);
  EXPECT_EQ(notices, 2);  // once per run
}

TEST(SystemSecretStore, WithoutASecretServiceTheSecretsGoToTheOwnerOnlyFile) {
  // Qt keeps the bus connections made from this address for the whole process: in one of its own.
  if (ranInItsOwnProcess()) return;
  // No session bus: nothing can answer for the Secret Service.
  qputenv("DBUS_SESSION_BUS_ADDRESS",
          QFile::encodeName(QStringLiteral("unix:path=") + vantel::test::tempHome() + QStringLiteral("/pas-de-bus")));
  QStringList log;
  QMutex lock;
  Keychain::setLog([&](const QString& line) {
    QMutexLocker guard(&lock);
    log << line;
  });
  Keychain::useStore(Keychain::systemStore());
  EXPECT_EQ(Keychain::get(QStringLiteral("ch.vantel.equipe")), std::nullopt);
  Keychain::set(QStringLiteral("ch.vantel.equipe"), QStringLiteral("4821"));
  Keychain::set(QStringLiteral("ch.vantel.equipe.mac"), QStringLiteral("{}"));
  Keychain::waitUntilIdle();
  const QString file = Keychain::fallbackFile();
  EXPECT_EQ(file, vantel::test::tempHome() + QStringLiteral("/.config/Vantel Studio/trousseau.json"));
  EXPECT_EQ(modeOf(file), 0600);
  EXPECT_TRUE(vantel::test::readFile(file).contains("4821"));
  EXPECT_EQ(log, QStringList{QStringLiteral("Trousseau : aucun service de secrets ne répond ; les secrets sont "
                                            "gardés dans « %1 », que toi seul peux lire")
                                 .arg(file)});
  // Another run reads it back, and says so once too.
  Keychain::useStore(Keychain::systemStore());
  EXPECT_EQ(Keychain::get(QStringLiteral("ch.vantel.equipe")), QStringLiteral("4821"));
  EXPECT_EQ(Keychain::get(QStringLiteral("ch.vantel.equipe.mac")), QStringLiteral("{}"));
  Keychain::setLog({});
  EXPECT_EQ(log.size(), 2);
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// An unreadable file is set aside once, beside itself, before a write could replace it; its readable secrets are
// kept, and the log says where it went. A link in its place is neither followed nor replaced.
TEST(FileSecretStore, AnUnreadableFileIsSetAsideAndALinkIsRefused) {
  const struct {
    const char* name;
    QByteArray content;
    int mode;
    QStringList kept;
  } cases[] = {
      {"not JSON", R"({"ch.vantel.equipe.mac": "4821)", 0600, {}},
      {"a list", "[\"4821\"]", 0600, {}},
      {"one value not a text", "{\"a\": \"gardé\", \"b\": 12}", 0600, {QStringLiteral("a")}},
      {"not UTF-8", "\xff\xfe\x00{", 0600, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = vantel::test::makeTempDir(QStringLiteral("config-bad"));
    const QString path = folder + QStringLiteral("/trousseau.json");
    ASSERT_TRUE(vantel::test::writeFile(path, c.content));
    ::chmod(QFile::encodeName(path).constData(), mode_t(c.mode));
    QStringList log;
    FileSecretStore store(path);
    store.setLog([&log](const QString& line) { log << line; });
    for (const QString& key : c.kept) EXPECT_EQ(store.read(key), QByteArray("gardé"));
    EXPECT_EQ(store.add(QStringLiteral("nouveau"), "1"), 0);
    EXPECT_EQ(store.add(QStringLiteral("autre"), "2"), 0);
    const QStringList aside = QDir(folder).entryList({QStringLiteral("trousseau-illisible-*.json")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    ::chmod(QFile::encodeName(folder + u'/' + aside.first()).constData(), 0600);
    EXPECT_EQ(vantel::test::readFile(folder + u'/' + aside.first()), c.content);
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("Trousseau illisible : mis de côté sous ") + folder +
                                       QStringLiteral("/trousseau-illisible-")))
        << log.first().toStdString();
    EXPECT_EQ(store.read(QStringLiteral("nouveau")), QByteArray("1"));
    for (const QString& key : c.kept) EXPECT_EQ(store.read(key), QByteArray("gardé"));
  }

  const QString folder = vantel::test::makeTempDir(QStringLiteral("config-link"));
  const QString path = folder + QStringLiteral("/trousseau.json");
  const QString elsewhere = folder + QStringLiteral("/ailleurs.json");
  ASSERT_TRUE(vantel::test::writeFile(elsewhere, "{\"a\": \"pris\"}"));
  ASSERT_TRUE(QFile::link(elsewhere, path));
  QStringList log;
  FileSecretStore store(path);
  store.setLog([&log](const QString& line) { log << line; });
  EXPECT_EQ(store.read(QStringLiteral("a")), std::nullopt);
  EXPECT_NE(store.add(QStringLiteral("b"), "2"), 0);
  EXPECT_TRUE(QFileInfo(path).isSymLink());
  EXPECT_EQ(vantel::test::readFile(elsewhere), "{\"a\": \"pris\"}");
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(log.first().contains(QStringLiteral("est un lien"))) << log.first().toStdString();
}

namespace {

// A store whose reads wait until the test lets them go: a keyring stuck on a prompt.
class StuckStore : public MemorySecretStore {
 public:
  std::optional<QByteArray> read(const QString& service) override {
    released_.wait();
    return MemorySecretStore::read(service);
  }
  void release() { release_.set_value(); }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_ = release_.get_future().share();
};

}  // namespace

// A keyring that refuses a write: the secret goes to the owner-only file, the error is logged, the user is told
// once where the secrets are; the next run reads the file's secret before the keyring's older one, and a write
// the keyring takes again removes the file's copy.
TEST(KeychainFallback, WhatTheKeyringRefusesIsKeptInTheFileAndToldOnce) {
  const QString file = vantel::test::makeTempDir(QStringLiteral("config")) + QStringLiteral("/trousseau.json");
  auto keyring = std::make_shared<MemorySecretStore>();
  keyring->put(QStringLiteral("ch.vantel.equipe"), "ANCIEN");
  keyring->failAddsWith(7);
  QMutex lock;
  QStringList log, told;
  Keychain::setLog(
      [&](const QString& line) {
        QMutexLocker guard(&lock);
        log << line;
      },
      [&](const QString& line) {
        QMutexLocker guard(&lock);
        told << line;
      });
  Keychain::useStore(Keychain::withFallback(keyring, file));
  Keychain::set(QStringLiteral("ch.vantel.equipe"), QStringLiteral("NOUVEAU"));
  Keychain::set(Keychain::pageService(), QStringLiteral("clé"));
  ASSERT_TRUE(Keychain::waitUntilIdle(5000));
  EXPECT_EQ(modeOf(file), 0600);
  EXPECT_TRUE(log.contains(QStringLiteral("Trousseau : « ch.vantel.equipe » non enregistré (erreur 7)")))
      << log.join(u'\n').toStdString();
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told.first().contains(file));

  // The next run: the keyring still holds the old code, the file the one it refused.
  Keychain::useStore(Keychain::withFallback(keyring, file));
  EXPECT_EQ(Keychain::get(QStringLiteral("ch.vantel.equipe")), QStringLiteral("NOUVEAU"));
  EXPECT_EQ(Keychain::pageKey(), QStringLiteral("clé"));
  keyring->failAddsWith(0);
  Keychain::set(QStringLiteral("ch.vantel.equipe"), QStringLiteral("ENCORE"));
  Keychain::set(Keychain::pageService(), std::nullopt);
  ASSERT_TRUE(Keychain::waitUntilIdle(5000));
  EXPECT_EQ(keyring->items().value(QStringLiteral("ch.vantel.equipe")), QByteArray("ENCORE"));
  EXPECT_FALSE(vantel::test::readFile(file).contains("NOUVEAU"));
  EXPECT_FALSE(vantel::test::readFile(file).contains("clé"));
  EXPECT_EQ(told.size(), 1);
  Keychain::setLog({});
}

// A store stuck in a call: a first read gives up within its limit (what the store answers later is kept then),
// and waiting for the keychain at the end of a run has its limit too.
TEST(KeychainFallback, AStuckStoreHoldsNoCallerPastItsLimit) {
  auto stuck = std::make_shared<StuckStore>();
  stuck->put(QStringLiteral("s"), "valeur");
  Keychain::setLog([](const QString&) {});
  Keychain::useStore(stuck);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(Keychain::get(QStringLiteral("s")), std::nullopt);
  EXPECT_LT(clock.elapsed(), Keychain::readLimitMs + 2000);
  EXPECT_GE(clock.elapsed(), Keychain::readLimitMs - 100);
  Keychain::set(QStringLiteral("t"), QStringLiteral("écrit"));
  clock.restart();
  EXPECT_FALSE(Keychain::waitUntilIdle(300));
  EXPECT_LT(clock.elapsed(), 2000);
  stuck->release();
  EXPECT_TRUE(Keychain::waitUntilIdle(5000));
  EXPECT_EQ(stuck->items().value(QStringLiteral("t")), QByteArray("écrit"));
  EXPECT_EQ(Keychain::get(QStringLiteral("s")), QStringLiteral("valeur"));
  Keychain::useStore(std::make_shared<MemorySecretStore>());
  Keychain::setLog({});
}
