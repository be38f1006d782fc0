/*
 * Checks how a colour label is set, read and cleared on files, comparing what FinderLabel answers
 * with the raw tag list stored beside the file. The parameterised tests run the same rules in two
 * places and skip where attributes can't be kept. The label lives in two attributes, a number and
 * a list of tag names, and much of the testing is about the two staying in step while the user's
 * own tags survive. The last tests cover files that are absent and a disk that refuses attributes.
 */
#include "core/ingest/finder_label.h"
#include "core/ingest/tests/string_printers.h"
#include "platform/extended_attributes.h"
#include "platform/file_io.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <optional>

using namespace vantel::test;

namespace {

QString tags(const QString& path) {
  const auto raw = ExtendedAttributes::get(path, FinderLabel::tagsAttribute);
  return raw ? QString::fromUtf8(*raw) : QStringLiteral("<none>");
}

// Writes the tag list alone, as another program would, and leaves the number attribute as it was.
void setTags(const QString& path, const char* value) {
  ExtendedAttributes::set(path, FinderLabel::tagsAttribute, QByteArray(value));
}

QString newFile(const QString& dir, const QString& name) {
  QString path = dir + QLatin1Char('/') + name;
  EXPECT_TRUE(writeFile(path, "clip"));
  return path;
}

// The label rules, on the file systems that keep attributes here: the temporary home (ext4) and /dev/shm (tmpfs).
class FinderLabelOn : public ::testing::TestWithParam<const char*> {
 protected:
  // An empty parameter means a folder from makeTempDir; another value is the parent of a new
  // temporary folder. A trial attribute is then written, so a file system without support skips
  // the tests instead of failing them.
  void SetUp() override {
    const QString base = QString::fromUtf8(GetParam());
    dir_ = base.isEmpty() ? makeTempDir(QStringLiteral("labels")) : QString();
    if (dir_.isEmpty()) {
      tmp_.emplace(base + QStringLiteral("/vantel-labels-XXXXXX"));
      if (!tmp_->isValid()) GTEST_SKIP() << "no folder in " << GetParam();
      dir_ = tmp_->path();
    }
    const QString probe = newFile(dir_, QStringLiteral("probe"));
    try {
      ExtendedAttributes::set(probe, "user.probe", "1");
    } catch (const FileError&) {
      GTEST_SKIP() << "this file system keeps no user attributes";
    }
  }
  QString dir_;
  // Held as a member so that the folder lasts as long as the test; QTemporaryDir removes it on
  // destruction.
  std::optional<QTemporaryDir> tmp_;
};

TEST_P(FinderLabelOn, SettingAndClearingFollowTheColourRules) {
  struct Case {
    const char* name;
    std::optional<int> before;  // the label the file has first
    // Clearing with none removes only green and red and leaves another colour, such as blue (4),
    // in place. Setting 0 removes that one as well.
    std::optional<int> set;     // none: clear
    int after;
  };
  const Case cases[] = {
      {"clearing green removes it", FinderLabel::green, std::nullopt, 0},
      {"clearing red removes it", FinderLabel::red, std::nullopt, 0},
      {"clearing keeps a blue set by hand", 4, std::nullopt, 4},
      {"clearing a file without colour writes nothing", std::nullopt, std::nullopt, 0},
      {"red replaces blue", 4, FinderLabel::red, FinderLabel::red},
      {"green replaces red", FinderLabel::red, FinderLabel::green, FinderLabel::green},
      {"zero clears even a colour of the user", 4, 0, 0},
  };
  // Gives each case a new file, so no label carries over from the case before.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = newFile(dir_, QStringLiteral("clip%1.mov").arg(n++));
    if (c.before) FinderLabel::set(file, c.before);
    EXPECT_EQ(FinderLabel::get(file), c.before.value_or(0));
    FinderLabel::set(file, c.set);
    EXPECT_EQ(FinderLabel::get(file), c.after);
    // The colour is the only tag here, so the list equals its name; once it is cleared the
    // attribute itself must be gone, not left empty.
    EXPECT_EQ(tags(file), c.after ? FinderLabel::colourName(c.after) : QStringLiteral("<none>"));
  }
}

TEST_P(FinderLabelOn, TheFileManagersTagsAreReadAndKept) {
  // Tags of the user's own stay in place around the colour.
  const QString tagged = newFile(dir_, QStringLiteral("tagged.mov"));
  // The spaces around "Bleu" are ignored when it is matched. Setting green drops that entry and
  // adds "Vert" at the end, with the other tags in their order.
  setTags(tagged, "Interview, Bleu ,Plan large");
  EXPECT_EQ(FinderLabel::get(tagged), 4);
  FinderLabel::set(tagged, FinderLabel::green);
  EXPECT_EQ(tags(tagged), QStringLiteral("Interview,Plan large,Vert"));
  FinderLabel::set(tagged, std::nullopt);
  EXPECT_EQ(tags(tagged), QStringLiteral("Interview,Plan large"));
  // The number goes too, even though the tag list stays for the user's entries.
  EXPECT_EQ(ExtendedAttributes::get(tagged, FinderLabel::numberAttribute), std::nullopt);

  // A colour set by hand in an English file manager counts, in any letter case.
  const QString english = newFile(dir_, QStringLiteral("english.mov"));
  setTags(english, "red");
  EXPECT_EQ(FinderLabel::get(english), FinderLabel::red);
  FinderLabel::set(english, std::nullopt);
  EXPECT_EQ(FinderLabel::get(english), 0);

  // Our number no longer counts once the user took the colour tag off.
  const QString untagged = newFile(dir_, QStringLiteral("untagged.mov"));
  FinderLabel::set(untagged, FinderLabel::green);
  // Replaces the list but leaves the number for green behind; the answer must then be 0, as the
  // list has the last word.
  setTags(untagged, "Interview");
  EXPECT_EQ(FinderLabel::get(untagged), 0);
  FinderLabel::set(untagged, std::nullopt);
  EXPECT_EQ(tags(untagged), QStringLiteral("Interview"));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FinderLabelOn, ::testing::Values("", "/dev/shm"));

TEST(FinderLabel, AMissingFileHasNoColourAndCannotBeLabelled) {
  const QString missing = makeTempDir(QStringLiteral("gone")) + QStringLiteral("/absent.mov");
  EXPECT_EQ(FinderLabel::get(missing), 0);
  EXPECT_NO_THROW(FinderLabel::set(missing, std::nullopt));  // nothing to clear: no write
  EXPECT_THROW(FinderLabel::set(missing, FinderLabel::red), FileError);
  // The folder exists, so it is the label 9 that is refused, with the same exception type as a
  // failed write.
  EXPECT_THROW(FinderLabel::set(makeTempDir(), 9), FileError);
}

// A disk without attributes (exFAT cards, FAT sticks; ramfs here): setting fails with a French sentence, reading
// answers no colour.
TEST(FinderLabel, AFileSystemWithoutAttributesRefusesTheWrite) {
  if (!isRoot()) GTEST_SKIP() << "needs root to mount ramfs";
  const QString point = makeTempDir(QStringLiteral("ramfs"));
  if (runProgram(QStringLiteral("mount"),
                 {QStringLiteral("-t"), QStringLiteral("ramfs"), QStringLiteral("ramfs"), point}) != 0)
    GTEST_SKIP() << "cannot mount ramfs here";
  // Declared only after the mount succeeded, and unmounts however the test ends.
  struct Unmount {
    QString point;
    ~Unmount() { runProgram(QStringLiteral("umount"), {point}); }
  } unmount{point};

  // Ordinary content can be written on this disk; only the attribute is refused.
  const QString file = newFile(point, QStringLiteral("A001.MOV"));
  EXPECT_EQ(FinderLabel::get(file), 0);
  try {
    FinderLabel::set(file, FinderLabel::green);
    ADD_FAILURE() << "the write was reported as done";
  } catch (const FileError& e) {
    EXPECT_EQ(e.path(), file);
    EXPECT_EQ(e.description(), QStringLiteral("ce disque ne garde pas les étiquettes des fichiers"));
  }
  EXPECT_EQ(FinderLabel::get(file), 0);
  // There is no label to remove, so nothing is written and the disk has nothing to refuse.
  EXPECT_NO_THROW(FinderLabel::set(file, std::nullopt));
}

}  // namespace
