// A copy's errors name disks and card files as their makers typed them: a line break in a name must not split the
// job's verdict or the main window's message that quotes the error, nor a direction control turn its words around.
#include "core/ingest/copy_progress.h"
#include "tests/support/tricky_names.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

bool holdsControls(const QString& text) {
  for (const QChar c : text)
    if (c == u'\n' || c == u'\t' || c.unicode() == 0x202e || c.unicode() == 0x200f ||
        (c.unicode() >= 0x2066 && c.unicode() <= 0x2069))
      return true;
  return false;
}

}  // namespace

TEST(CopyErrorNames, TheErrorsWriteTheNamesOut) {
  const struct {
    const char* what;
    std::function<CopyError(const QString&)> make;
  } errors[] = {
      {"unplugged", [](const QString& n) { return CopyError::destinationFailed(n, QStringLiteral("EIO")); }},
      {"refused", [](const QString& n) { return CopyError::destinationRefused(n, QStringLiteral("EROFS")); }},
      {"full", [](const QString& n) { return CopyError::destinationFull(n, QStringLiteral("ENOSPC")); }},
      {"no room", [](const QString& n) { return CopyError::notEnoughSpace(n, QStringLiteral("U"), 2, 1); }},
      {"card file", [](const QString& n) { return CopyError::sourceUnreadable(n, QStringLiteral("EIO")); }},
  };
  for (const auto& e : errors)
    for (const vantel::test::TrickyName& n : vantel::test::trickyNames()) {
      SCOPED_TRACE(std::string(e.what) + ", " + n.why);
      const CopyError error = e.make(n.raw);
      EXPECT_TRUE(error.description().contains(n.shown)) << error.description().toStdString();
      EXPECT_FALSE(holdsControls(error.description())) << error.description().toStdString();
    }
}
