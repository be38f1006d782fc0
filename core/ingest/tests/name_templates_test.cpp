/*
 * Checks how rename templates are split into tokens and text, grown and rearranged, and how a
 * folder setting is read, written back and cleaned. Expected segment lists are built by segs and
 * compared through show, so a failure prints one readable line instead of a list of objects. The
 * template and setting tests work on strings and lists in memory; the last test alone creates real
 * folders and files, in a temporary directory.
 */
#include "core/ingest/folder_setting.h"
#include "core/ingest/rename_segments.h"

#include "core/ingest/tests/string_printers.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using RenameSegments::Part;

// "T:" marks a token, anything else is text: a compact way to write the expected segments.
QList<Part> segs(std::initializer_list<const char*> items) {
  QList<Part> out;
  for (const char* i : items) {
    const QString s = QString::fromUtf8(i);
    // The marker is two characters long, so mid(2) turns "T:{date}" into the token "{date}". A
    // text that itself begins with "T:" cannot be written this way.
    out << (s.startsWith(QLatin1String("T:")) ? Part::token(s.mid(2)) : Part::text(s));
  }
  return out;
}

// The prefix and the "|" make kind and boundaries part of the string: a token {x} prints as
// "T:{x}", a text {x} as "{x}". An empty list and a list holding one empty text both print as
// nothing, so this comparison does not tell them apart.
QString show(const QList<Part>& parts) {
  QStringList out;
  for (const Part& p : parts) out << (p.isToken() ? QStringLiteral("T:") : QString()) + p.value;
  return out.join(QLatin1Char('|'));
}

TEST(RenameSegments, ParsesAndJoinsBackEveryTemplate) {
  struct Case {
    const char* pattern;
    QList<Part> parts;
  };
  // A token runs from a "{" to the next "}", whatever lies between: "{a{b}" is one token and "{}"
  // is a token too. A brace without its partner stays text, as in "{date" and "a}b". Neighbouring
  // tokens get no empty text between them, as "{date}{n}" in the last case shows.
  const QList<Case> cases = {
      {"{date}_{camera}_{num}", segs({"T:{date}", "_", "T:{camera}", "_", "T:{num}"})},
      {"Interview", segs({"Interview"})},
      {"", {}},
      {"{date", segs({"{date"})},
      {"a}b", segs({"a}b"})},
      {"{a{b}", segs({"T:{a{b}"})},
      {"{}", segs({"T:{}"})},
      {"x{date}{n}y{", segs({"x", "T:{date}", "T:{n}", "y{"})},
  };
  for (const Case& c : cases) {
    const QString pattern = QString::fromUtf8(c.pattern);
    EXPECT_EQ(show(RenameSegments::parse(pattern)), show(c.parts)) << c.pattern;
    // Joining must give back the exact input, also for unbalanced braces, or a template would
    // change merely by being parsed.
    EXPECT_EQ(RenameSegments::join(RenameSegments::parse(pattern)), pattern) << c.pattern;
  }
  // Joined texts that now hold a brace pair come back as one token.
  EXPECT_EQ(show(RenameSegments::parse(RenameSegments::join(segs({"{x", "}"})))), QStringLiteral("T:{x}"));
}

// The token comes first and the pattern second. An underscore goes between two tokens, but not
// after a pattern that already ends in "_" or "-", not into an empty pattern, and not before plain
// text such as "txt".
TEST(RenameSegments, AppendsWithTheRightSeparator) {
  struct Case {
    const char *token, *pattern, *result;
  };
  for (const Case& c : std::initializer_list<Case>{{"{n}", "{date}", "{date}_{n}"},
                                                   {"{n}", "Interview_", "Interview_{n}"},
                                                   {"{n}", "a-", "a-{n}"},
                                                   {"{n}", "", "{n}"},
                                                   {"", "{date}", "{date}"},
                                                   {"txt", "{date}", "{date}txt"},
                                                   {"{cadreur}", "{date}_{camera}", "{date}_{camera}_{cadreur}"}})
    EXPECT_EQ(RenameSegments::appending(QString::fromUtf8(c.token), QString::fromUtf8(c.pattern)),
              QString::fromUtf8(c.result))
        << c.token << " after " << c.pattern;
  // Each result becomes the next pattern, starting from a null string: "{date}", then
  // "{date}_{camera}", then "{date}_{camera}_{n}".
  QString p;
  for (const char* t : {"{date}", "{camera}", "{n}"}) p = RenameSegments::appending(QString::fromUtf8(t), p);
  EXPECT_EQ(p, QStringLiteral("{date}_{camera}_{n}"));
}

// Several spellings of a token can share one label. A token that is not recognised is shown as it
// stands, braces included; "{Date}" and "{sousprojet}" show that letter case and the hyphen
// matter.
TEST(RenameSegments, LabelsAndNumbers) {
  for (const auto& [token, label] :
       std::initializer_list<std::pair<const char*, const char*>>{{"{date}", "Date"},
                                                                  {"{camera}", "Caméra"},
                                                                  {"{caméra}", "Caméra"},
                                                                  {"{n}", "Numéro"},
                                                                  {"{num}", "Numéro"},
                                                                  {"{numéro}", "Numéro"},
                                                                  {"{projet}", "Projet"},
                                                                  {"{sous-projet}", "Sous-projet"},
                                                                  {"{nom}", "Nom d'origine"},
                                                                  {"{cadreur}", "Cadreur"},
                                                                  {"{sousprojet}", "{sousprojet}"},
                                                                  {"{}", "{}"},
                                                                  {"{Date}", "{Date}"}})
    EXPECT_EQ(RenameSegments::label(QString::fromUtf8(token)), QString::fromUtf8(label)) << token;
  EXPECT_EQ(RenameSegments::number(7, 4), QStringLiteral("0007"));
  // The width is a minimum: five digits at width 4 are kept whole, since cutting them would make
  // different numbers look alike.
  EXPECT_EQ(RenameSegments::number(12345, 4), QStringLiteral("12345"));
  EXPECT_EQ(RenameSegments::number(42, 6), QStringLiteral("000042"));
  EXPECT_EQ(RenameSegments::number(7, 0), QStringLiteral("7"));
  // Padding stops at six digits, so width 9 gives the same length as width 6.
  EXPECT_EQ(RenameSegments::number(7, 9), QStringLiteral("000007"));
}

TEST(RenameSegments, DropsMoveAndInsertOrAreRefused) {
  const QList<Part> bar = segs({"T:{date}", "_", "T:{camera}"});
  struct Case {
    const char* payload;
    // Position in the list as it was before the move. With "seg:0" and index 2, taking out the
    // first part shifts the target from 2 to 1, which gives "_", {date}, {camera}. An index past
    // the end, such as 99, appends.
    int index;
    const char* result;  // nullptr: refused
  };
  // "seg:" moves the part at that position, "tok:" inserts a new token. A payload with neither
  // prefix is refused, and so is a position that is absent, negative, not entirely a number, or
  // equal to the list size, as 3 is here.
  const QList<Case> cases = {
      {"seg:2", 0, "T:{camera}|T:{date}|_"},  // the third onto the first: to the front
      {"seg:0", 3, "_|T:{camera}|T:{date}"},  // the first onto "+ texte": to the end
      {"seg:1", 1, "T:{date}|_|T:{camera}"},  // onto itself: stays
      {"seg:0", 2, "_|T:{date}|T:{camera}"},  // lands just before the target
      {"tok:{n}", 1, "T:{date}|T:{n}|_|T:{camera}"},
      {"tok:{n}", 99, "T:{date}|_|T:{camera}|T:{n}"},
      {"seg:", 0, nullptr},
      {"seg:x", 0, nullptr},
      {"seg:3", 0, nullptr},
      {"seg:-1", 0, nullptr},
      {"seg:1a", 0, nullptr},
      {"{date}", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    const auto out = RenameSegments::drop(QString::fromUtf8(c.payload), c.index, bar);
    // An unexpected refusal is compared as the word "refused", so the case fails without reading
    // an empty optional.
    if (!c.result)
      EXPECT_FALSE(out.has_value()) << c.payload;
    else
      EXPECT_EQ(out ? show(*out) : QStringLiteral("refused"), QString::fromUtf8(c.result))
          << c.payload << " @" << c.index;
  }
  // Clearing the text between two chips removes it: the chips stand side by side.
  EXPECT_EQ(show(RenameSegments::editText(bar, 1, QString())), QStringLiteral("T:{date}|T:{camera}"));
}

TEST(FolderSetting, ReadsTheSettingAsAFolder) {
  struct Case {
    const char* setting;
    bool photos;
    std::optional<FolderSetting::Parsed> parsed;
  };
  using P = FolderSetting::Parsed;
  // A closing "{date}_{camera}" folder is taken off the path and reported as byDay. The sub is
  // empty when the path is just the standard folder, "2-RUSHS" or "7-PHOTOS/BRUTES" for photos.
  // Doubled slashes stay in path but not in sub. Nothing is returned when a token stands in
  // another folder, when no folder precedes the day suffix, or for an empty setting.
  const QList<Case> cases = {
      {"2-RUSHS/{date}_{camera}", false, P{"2-RUSHS", "", true}},
      {"2-RUSHS/Concert 1", false, P{"2-RUSHS/Concert 1", "Concert 1", false}},
      {"2-RUSHS/Concert 1/{date}_{camera}", false, P{"2-RUSHS/Concert 1", "Concert 1", true}},
      {"2-RUSHS//Concert 1//", false, P{"2-RUSHS//Concert 1//", "Concert 1", false}},
      {"2-RUSHS/{camera}/{date}", false, std::nullopt},
      {"{date}_{camera}", false, std::nullopt},
      {"", false, std::nullopt},
      {"Concert 1/{date}_{camera}", false, P{"Concert 1", "Concert 1", true}},
      {"7-PHOTOS/BRUTES/{date}_{camera}", true, P{"7-PHOTOS/BRUTES", "", true}},
      {"2-RUSHS/2026-11-30_FX3", false, P{"2-RUSHS/2026-11-30_FX3", "2026-11-30_FX3", false}},
  };
  for (const Case& c : cases) {
    const auto got = FolderSetting::parsed(QString::fromUtf8(c.setting), c.photos);
    EXPECT_EQ(got.has_value(), c.parsed.has_value()) << c.setting;
    // The check above records a mismatch but lets the loop go on, so both optionals must hold a
    // value before their fields are read.
    if (got && c.parsed) {
      EXPECT_EQ(got->path, c.parsed->path) << c.setting;
      EXPECT_EQ(got->sub, c.parsed->sub) << c.setting;
      EXPECT_EQ(got->byDay, c.parsed->byDay) << c.setting;
    }
  }
}

TEST(FolderSetting, WritesTheFolderBack) {
  struct Case {
    const char* sub;
    bool byDay, photos;
    const char* written;
  };
  // The photos flag picks the base folder, and an empty sub adds no path component, so no double
  // slash appears before the day suffix.
  for (const Case& c : std::initializer_list<Case>{{"", true, false, "2-RUSHS/{date}_{camera}"},
                                                   {"", false, false, "2-RUSHS"},
                                                   {"Concert 1", true, false, "2-RUSHS/Concert 1/{date}_{camera}"},
                                                   {"Concert 1", false, true, "7-PHOTOS/BRUTES/Concert 1"},
                                                   {"", true, true, "7-PHOTOS/BRUTES/{date}_{camera}"}})
    EXPECT_EQ(FolderSetting::set(QString::fromUtf8(c.sub), c.byDay, c.photos), QString::fromUtf8(c.written));
  // The day checkbox: off then on again restores the suffix.
  const auto p = FolderSetting::parsed(QStringLiteral("2-RUSHS/Concert 1/{date}_{camera}"), false);
  ASSERT_TRUE(p);
  // setFull takes the whole path where set takes the subfolder alone. Because parsed keeps the
  // suffix out of path, switching the day folders off and on loses nothing.
  EXPECT_EQ(FolderSetting::setFull(p->path, false), QStringLiteral("2-RUSHS/Concert 1"));
  EXPECT_EQ(FolderSetting::setFull(p->path, true), QStringLiteral("2-RUSHS/Concert 1/{date}_{camera}"));
}

TEST(FolderSetting, CleansTypedFolderNames) {
  // Slashes and colons become "-", and spaces and dots are trimmed from both ends: " Concert 1:
  // A/B. " gives "Concert 1- A-B". A leading tab is trimmed as well, but a line break inside the
  // name or a bell character empties the whole result.
  for (const auto& [typed, clean] : std::initializer_list<std::pair<const char*, const char*>>{
           {" Concert 1: A/B. ", "Concert 1- A-B"},
           {"  Concert: 1/2.  ", "Concert- 1-2"},
           {"Jour 2", "Jour 2"},
           {" . . ", ""},
           {"...", ""},
           {"", ""},
           {"\t.hidden", "hidden"},
           {"../x", "-x"},  // the "/" goes first, so no way up
           {"a\nb", ""},    // a line break cannot be in a folder name
           {"bell\x07", ""},
       })
    EXPECT_EQ(FolderSetting::cleanName(QString::fromUtf8(typed)), QString::fromUtf8(clean)) << typed;
}

TEST(FolderSetting, DayFoldersAndBrowserOrder) {
  EXPECT_TRUE(FolderSetting::isDayFolder(QStringLiteral("2026-12-02_R5C")));
  EXPECT_FALSE(FolderSetting::isDayFolder(QStringLiteral("Concert 1")));
  // A bare date is not enough: a day folder also has a part after the underscore.
  EXPECT_FALSE(FolderSetting::isDayFolder(QStringLiteral("2026-12-02")));
  // Numbers compare by value and letter case is ignored. A plain string comparison would give
  // "Jour 1", "Jour 10", "jour 2".
  EXPECT_EQ(FolderSetting::browserOrder(
                {QStringLiteral("Jour 10"), QStringLiteral("jour 2"), QStringLiteral("Jour 1")}),
            (QStringList{QStringLiteral("Jour 1"), QStringLiteral("jour 2"), QStringLiteral("Jour 10")}));
}

// A folder or clip named in Latin-1 (a card written by another system) is offered and counted as any other.
TEST(FolderSetting, FoldersAndClipsWhoseNamesAreNotUtf8AreOfferedAndCounted) {
  QTemporaryDir tmp;
  const QString rushes = tmp.path() + QStringLiteral("/2-RUSHS");
  // The literal is split because a hex escape takes every hex digit that follows, and the "e"
  // after \xe9 is one. Neither name is valid UTF-8.
  const QString day = FsName::decode(
                    "Journ\xe9"
                    "e 1"),
                other = FsName::decode("B\xff");
  FileIO::makeFolders(rushes + u'/' + day);
  FileIO::makeFolders(rushes + u'/' + other);
  FileIO::makeFolders(rushes + QStringLiteral("/.cache"));
  // Nothing is written to these files, so clips are counted even when empty.
  for (const QByteArray& clip : {QByteArray("caf\xe9.MP4"), QByteArray("A001.MOV"), QByteArray("notes\xe9.txt")})
    FileHandle::create(rushes + u'/' + day + u'/' + FsName::decode(clip)).close();
  // The hidden ".cache" folder is left out, and "B" sorts before "J".
  EXPECT_EQ(FolderSetting::subfolders(rushes), (QStringList{other, day}));
  // The MP4 and the MOV count; the text file does not.
  EXPECT_EQ(FolderSetting::mediaCount(rushes + u'/' + day), 2);
}

}  // namespace
