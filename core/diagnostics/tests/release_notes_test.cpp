/*
 * Checks which release notes a user is shown after an update, and that the table of notes holds
 * the expected texts.
 */
#include "common/platform_words.h"
#include "core/diagnostics/release_notes.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {
// Reduces notes to their build numbers, in the order given, so lists compare at once.
QList<qint64> builds(const QList<ReleaseNote>& notes) {
  QList<qint64> out;
  for (const ReleaseNote& n : notes) out << n.build;
  return out;
}
}  // namespace

TEST(ReleaseNotes, UnseenKeepsTheBuildsAfterTheLastSeenUpToTheRunningOne) {
  // The last seen build is excluded and the running one included: from 474 to 500 gives 500 and
  // 475, from 475 only 500. A last seen build above the running one gives nothing.
  const struct {
    qint64 lastSeen, current;
    QList<qint64> expected;
  } cases[] = {
      {474, 500, {500, 475}}, {475, 500, {500}}, {500, 500, {}},      {0, 474, {}},
      {0, 480, {475}},        {600, 500, {}},    {499, 10000, {500}},
  };
  for (const auto& c : cases) EXPECT_EQ(builds(ReleaseNotes::unseen(c.lastSeen, c.current)), c.expected);
}

TEST(ReleaseNotes, TheTableIsNewestFirstWithUniqueBuildsInThisPlatformsWords) {
  const QList<ReleaseNote>& all = ReleaseNotes::all();
  ASSERT_EQ(builds(all), (QList<qint64>{500, 475}));
  EXPECT_EQ(all[0].items.size(), 13);
  EXPECT_EQ(all[1].items.size(), 3);
  EXPECT_EQ(all[0].title, QStringLiteral("Équipe, rapports et réglages"));
  EXPECT_EQ(all[1].items[0], QStringLiteral("La page « Santé de Vantel » dit ce qui demande un coup d'œil."));
  EXPECT_EQ(all[0].items[11], QStringLiteral("Fonctionne aussi sous Debian 12."));
  for (const ReleaseNote& n : all)
    for (const QString& item : n.items) EXPECT_FALSE(PlatformWords::namesMac(item)) << item.toStdString();
}
