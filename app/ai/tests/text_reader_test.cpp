#include "app/ai/text_reader.h"

#include "app/ai/tests/lettered_image.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

int threadsOfThisProcess() {
  return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Reads come on the pool's threads, which come and go: the language data is loaded once for them all, and a read
// keeps to its caller's thread (no team of threads spinning beside it).
TEST(TextReader, ThreadsThatComeAndGoShareOneEngineAndEachReadStaysOnItsThread) {
  const QImage words = letteredImage(QStringLiteral("Mairie de Lyon"));
  const int loadedBefore = TextReader::enginesLoaded();
  for (int i = 0; i < 4; ++i) {
    std::optional<QStringList> lines;
    int before = 0, after = 0;
    std::thread reader([&] {
      before = threadsOfThisProcess();
      lines = TextReader::read(words);
      after = threadsOfThisProcess();
    });
    reader.join();
    ASSERT_TRUE(lines) << "read " << i;
    EXPECT_TRUE(lines->contains(QStringLiteral("Mairie de Lyon"))) << lines->join(u'|').toStdString();
    EXPECT_EQ(after, before) << "read " << i << " started threads of its own";
  }
  EXPECT_EQ(TextReader::enginesLoaded() - loadedBefore, 1);
}

}  // namespace
