#include "app/ai/text_reader.h"

#include "app/ai/tests/lettered_image.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

QStringList threadsOfThisProcess() {
  return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

QByteArray nameOf(const QString& task) {
  QFile f(task.isEmpty() ? QStringLiteral("/proc/self/comm") : QStringLiteral("/proc/self/task/%1/comm").arg(task));
  return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

// The threads started meanwhile that still run under the program's own name, as a runtime's workers do (Qt names
// its threads; one that ends meanwhile is no matter).
int workersStarted(const QStringList& before, const QStringList& after) {
  int n = 0;
  for (const QString& t : after)
    if (!before.contains(t) && nameOf(t) == nameOf(QString())) ++n;
  return n;
}

// Reads come on the pool's threads, which come and go: the language data is loaded once for them all, and a read
// keeps to its caller's thread (no team of threads spinning beside it).
TEST(TextReader, ThreadsThatComeAndGoShareOneEngineAndEachReadStaysOnItsThread) {
  const QImage words = letteredImage(QStringLiteral("Mairie de Lyon"));
  const int loadedBefore = TextReader::enginesLoaded();
  for (int i = 0; i < 4; ++i) {
    std::optional<QStringList> lines;
    QStringList before, after;
    std::thread reader([&] {
      before = threadsOfThisProcess();
      lines = TextReader::read(words);
      after = threadsOfThisProcess();
    });
    reader.join();
    ASSERT_TRUE(lines) << "read " << i;
    EXPECT_TRUE(lines->contains(QStringLiteral("Mairie de Lyon"))) << lines->join(u'|').toStdString();
    EXPECT_EQ(workersStarted(before, after), 0) << "read " << i << " started threads of its own";
  }
  // Engines kept by earlier reads of the process serve these as well: one load at most, none when one was kept.
  EXPECT_LE(TextReader::enginesLoaded() - loadedBefore, 1);
  EXPECT_GE(TextReader::enginesLoaded(), 1);
}

}  // namespace
