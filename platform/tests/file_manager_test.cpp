#include "platform/child_process.h"
#include "platform/file_manager.h"
#include "tests/support/own_process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QFile>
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

// xdg-open is there but cannot open (no file manager, no application for the type): its status is told, with the
// path; one that opens says nothing. The opener gets the path as one argument.
TEST(FileManager, AnOpenerThatFailsIsToldAndOneThatOpensIsNot) {
  const QString bin = vantel::test::makeTempDir(QStringLiteral("opener"));
  const QString target = vantel::test::makeTempDir(QStringLiteral("opened")) + QStringLiteral("/Rapport A 001.pdf");
  vantel::test::writeFile(target, "%PDF");
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", (bin + QStringLiteral(":/usr/bin:/bin")).toUtf8());
  struct Case {
    const char* script;
    bool told;
  };
  const Case cases[] = {
      {"echo 'xdg-open: no method available for opening' >&2; exit 3", true},
      {"exit 4", true},
      {"kill -9 $$", true},
      {"exit 0", false},
  };
  for (const Case& c : cases) {
    const QString given = bin + QStringLiteral("/given");
    QFile::remove(given);
    const QString opener = bin + QStringLiteral("/xdg-open");
    vantel::test::writeFile(opener,
                            QByteArray("#!/bin/sh\nprintf '%s' \"$1\" > '") + given.toUtf8() + "'\n" + c.script + "\n");
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QStringList told;
    FileManager::setFailureReporter([&](const QString& message) { told << message; });
    EXPECT_TRUE(FileManager::open(target));
    ASSERT_TRUE(vantel::test::waitUntil([&] { return QFile::exists(given); })) << c.script;
    if (c.told) {
      ASSERT_TRUE(vantel::test::waitUntil([&] { return !told.isEmpty(); })) << c.script;
    } else {
      QTest::qWait(300);
    }
    FileManager::setFailureReporter({});
    EXPECT_EQ(told, c.told ? QStringList{FileManager::cannotOpenMessage(target)} : QStringList()) << c.script;
    EXPECT_EQ(QString::fromUtf8(vantel::test::readFile(given)), target);
  }
  // A web address the same way: no browser answers, the address is told to be copied.
  const QString given = bin + QStringLiteral("/given");
  QFile::remove(given);
  const QString opener = bin + QStringLiteral("/xdg-open");
  vantel::test::writeFile(opener, QByteArray("#!/bin/sh\nprintf '%s' \"$1\" > '") + given.toUtf8() + "'\nexit 4\n");
  QStringList told;
  FileManager::setFailureReporter([&](const QString& message) { told << message; });
  const QUrl page(QStringLiteral("https://exemple.fr/confidentialité?a=1"));
  EXPECT_TRUE(FileManager::openLink(page));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !told.isEmpty(); }));
  FileManager::setFailureReporter({});
  EXPECT_EQ(told,
            QStringList{FileManager::cannotOpenLinkMessage(QStringLiteral("https://exemple.fr/confidentialité?a=1"))});
  EXPECT_EQ(QString::fromUtf8(vantel::test::readFile(given)),
            QStringLiteral("https://exemple.fr/confidentialit%C3%A9?a=1"));
  qputenv("PATH", path);
}

// Qt makes the session-bus connection once a process, from the address of its first use: the case sets its address in
// a process of its own.
TEST(FileManager, RevealAsksTheFileManagerAndFallsBackToTheFolder) {
  if (ranInItsOwnProcess()) return;
  std::unique_ptr<ChildProcess> daemon;
  QByteArray address;
  const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (program.isEmpty()) GTEST_SKIP() << "no dbus-daemon here";
  try {
    daemon =
        std::make_unique<ChildProcess>(program, vantel::test::sessionBusArgs()
                                                    << QStringLiteral("--nofork") << QStringLiteral("--print-address"));
    if (daemon->readUntil(address, "\n", 0, ChildProcess::deadlineAfter(30)) != ChildProcess::Read::marker)
      GTEST_SKIP() << "dbus-daemon gave no address";
  } catch (...) {
    GTEST_SKIP() << "dbus-daemon does not start";
  }
  address = address.trimmed();
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);
  // No xdg-open: the desktop's opener is the one asked.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", vantel::test::makeTempDir(QStringLiteral("noxdg")).toUtf8());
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
  qputenv("PATH", path);
}

}  // namespace

#include "file_manager_test.moc"
