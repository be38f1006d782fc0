#include "platform/child_process.h"
#include "platform/file_manager.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QObject>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace {

// Stands in for the desktop's opener: what QDesktopServices was asked to open.
class Opener : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

// A file manager on the bus.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  QStringList shown;
 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId) {
    shown << uris;
    Q_UNUSED(startupId);
  }
};

// No file manager, no opener of the desktop, no xdg-open: the user is told in French, once, which folder did not open.
TEST(FileManager, NothingToOpenAFolderIsToldRatherThanDoingNothing) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("noopener"));
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", dir.toUtf8());  // nothing to start here
  QStringList told;
  FileManager::setFailureReporter([&](const QString& message) { told << message; });
  EXPECT_FALSE(FileManager::open(dir));
  FileManager::setFailureReporter({});
  qputenv("PATH", path);
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told[0], FileManager::cannotOpenMessage(dir));
  EXPECT_TRUE(told[0].startsWith(QStringLiteral("Impossible d'ouvrir « ") + dir + QStringLiteral(" »")));
}

TEST(FileManager, RevealAsksTheFileManagerAndFallsBackToTheFolder) {
  std::unique_ptr<ChildProcess> daemon;
  QByteArray address;
  const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (program.isEmpty()) GTEST_SKIP() << "no dbus-daemon here";
  try {
    daemon =
        std::make_unique<ChildProcess>(program, QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                            QStringLiteral("--print-address")});
    if (daemon->readUntil(address, "\n", 0, ChildProcess::deadlineAfter(30)) != ChildProcess::Read::marker)
      GTEST_SKIP() << "dbus-daemon gave no address";
  } catch (...) {
    GTEST_SKIP() << "dbus-daemon does not start";
  }
  address = address.trimmed();
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());

  Opener opener;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
  const QString dir = vantel::test::makeTempDir(QStringLiteral("reveal"));
  const QString clip = dir + QStringLiteral("/A 001#1.MOV");
  vantel::test::writeFile(clip, "x");

  // Nothing on the bus answers for the file manager: the folder opens.
  FileManager::reveal(clip);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !opener.opened.isEmpty(); }));
  EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(dir)});

  // A file manager answers: it is asked to show the file, named by its URL, and nothing opens besides.
  QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("fm"));
  ASSERT_TRUE(service.isConnected());
  FakeFileManager fm;
  ASSERT_TRUE(
      service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fm, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  opener.opened.clear();
  FileManager::reveal(clip);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !fm.shown.isEmpty(); }));
  EXPECT_EQ(fm.shown, QStringList{QUrl::fromLocalFile(clip).toString()});
  QTest::qWait(50);
  EXPECT_TRUE(opener.opened.isEmpty());

  // Opening a folder goes to the desktop's opener.
  FileManager::open(dir);
  EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(dir)});

  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
  daemon->stop();
}

}  // namespace

#include "file_manager_test.moc"
