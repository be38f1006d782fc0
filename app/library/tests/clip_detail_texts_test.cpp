/*
 * Pins the French texts a clip's detail shows: the format line, the facts, one line for each copy,
 * the captions, and whether a file is raw or gets the player. The functions are called directly on
 * records and flags, so no window or library is involved. Rows come from clips::Clip, which
 * converts itself to a FileRow, and a case spells out just the fields it varies. Facts are
 * addressed by position, so their order is part of what is checked.
 */
#include "app/library/clip_detail_texts.h"
#include "app/library/tests/clip_rows.h"

#include <gtest/gtest.h>

#include <QLocale>

using ClipDetailTexts::CopyLine;
using ClipDetailTexts::Fact;
using clips::Clip;

namespace {

TEST(ClipDetailTexts, TheFormatLineJoinsTheKnownParts) {
  struct Case {
    std::optional<int> width, height;
    std::optional<double> fps;
    std::optional<QString> codec;
    // UTF-8 bytes, decoded with fromUtf8 at the comparison because the texts hold × and ·.
    const char* expected;
  };
  // The size needs both sides: 1920 without a height at 50.0 gives just "50 i/s". Rates keep at
  // most two decimals and lose trailing zeros, so 23.976 reads 23.98 and 25.0 reads 25. An absent
  // part takes its separator with it, down to an empty text when nothing is known.
  const Case cases[] = {
      {3840, 2160, 25.0, QStringLiteral("hevc"), "3840×2160 · 25 i/s · HEVC"},
      {1920, 1080, 23.976, QStringLiteral("prores"), "1920×1080 · 23.98 i/s · PRORES"},
      {1920, 1080, 29.97002997, std::nullopt, "1920×1080 · 29.97 i/s"},
      {1920, std::nullopt, 50.0, std::nullopt, "50 i/s"},
      {std::nullopt, std::nullopt, 59.94, QStringLiteral("h264"), "59.94 i/s · H264"},
      {std::nullopt, std::nullopt, 12.345, std::nullopt, "12.35 i/s"},  // halves away from zero
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    FileRecord f;
    f.width = c.width;
    f.height = c.height;
    f.fps = c.fps;
    f.codec = c.codec;
    EXPECT_EQ(ClipDetailTexts::format(f), QString::fromUtf8(c.expected));
  }
}

TEST(ClipDetailTexts, UnknownFactsReadAsBeingReadUntilTheFileIsProbed) {
  FileRow row = Clip{"A"};
  row.file.size = 1'500'000'000;
  // Taken from shotOn itself, so the lists below check that facts() carries this text and that
  // probing does not change it. Its exact form is checked at the end of the test.
  const QString shot = ClipDetailTexts::shotOn(row.file);
  EXPECT_FALSE(shot.isEmpty());
  // Index 3 is "Taille"; a fact added before it would shift this and the lists below.
  const QString size = ClipDetailTexts::facts(row, true)[3].value;

  // Just this flag changes between the first two lists. Format and camera go from the reading text
  // to a dash, and stay marked as not known in both.
  row.file.probed = false;
  EXPECT_EQ(ClipDetailTexts::facts(row, true), (QList<Fact>{{"Format", "en cours de lecture…", false},
                                                            {"Caméra", "en cours de lecture…", false},
                                                            {"Tourné le", shot, true},
                                                            {"Taille", size, true}}));
  row.file.probed = true;
  // A row with a project gets a fifth fact after the size; without one, as above, the list stops
  // at four.
  row.project = ProjectRecord{};
  row.project->name = QStringLiteral("P-Mariage");
  EXPECT_EQ(ClipDetailTexts::facts(row, true), (QList<Fact>{{"Format", "—", false},
                                                            {"Caméra", "—", false},
                                                            {"Tourné le", shot, true},
                                                            {"Taille", size, true},
                                                            {"Projet", "P-Mariage", true}}));

  // The capture date wins over the modification date, as a Swiss French numeric date and time whatever the
  // session's locale.
  row.file.captureDate = clips::at("2025-12-31T23:30:00");
  // The stored time is UTC and the text is local, so the expected value is converted too and the
  // test holds in any time zone. At UTC+1 this one reads 01.01.26 00:30, another day and another
  // year.
  const QDateTime local = row.file.captureDate->toLocalTime();
  EXPECT_EQ(ClipDetailTexts::shotOn(row.file), local.toString(QStringLiteral("dd.MM.yy HH:mm")));
}

// A file whose probe failed at the import stays unprobed, and nothing reads it again until its disk is read: "en
// cours de lecture…" is only true meanwhile.
TEST(ClipDetailTexts, UnknownFactsReadAsBeingReadOnlyWhileTheDiskIsRead) {
  struct Case {
    bool probed, beingRead;
    const char* placeholder;
  };
  const Case cases[] = {
      {false, true, "en cours de lecture…"},
      {false, false, "—"},
      {true, true, "—"},
      {true, false, "—"},
  };
  for (const Case& c : cases) {
    FileRow row = Clip{"A"};
    row.file.probed = c.probed;
    const QList<Fact> facts = ClipDetailTexts::facts(row, c.beingRead);
    // An assertion that stops the test, because the loop below indexes into the list.
    ASSERT_EQ(facts.size(), 4);
    // Format and camera, the two facts that come from probing.
    for (int i : {0, 1}) {
      EXPECT_EQ(facts[i].value, QString::fromUtf8(c.placeholder))
          << facts[i].label.toStdString() << c.probed << c.beingRead;
      EXPECT_FALSE(facts[i].known);
    }
  }
}

TEST(ClipDetailTexts, CopyLinesLeaveOutFilesLostFromAConnectedDisk) {
  // Supplies the wording for a disk that is not mounted; a mounted one reads "branché" without it.
  const auto offLabel = [](const QString& uuid) {
    return uuid == QLatin1String("VEILLE") ? QStringLiteral("en veille") : QStringLiteral("débranché");
  };
  // Given to the VEILLE copy alone, whose line then ends in "vérifié".
  const QString hash = QStringLiteral("0123456789abcdef");
  struct Case {
    const char* name;
    FileRow row;
    QList<FileRow> copies;
    QList<CopyLine> lines;
  };
  // Clip takes disk, path, missing, mounted, id, kind and hash. The empty path gives each copy the
  // same default one. In a CopyLine the flag after the disk is true just for a file that is
  // present on a mounted disk. In the last case the sole copy would be left out, and the row comes
  // back so that the list is not empty.
  const Case cases[] = {
      {"without copies the row alone", Clip{"A", {}, false, true, 1}, {}, {{1, "A", true, "branché"}}},
      {"missing on a connected disk: not listed; on an unplugged one: listed as not found",
       Clip{"A", {}, true, true, 1},
       {Clip{"A", {}, true, true, 1}, Clip{"B", {}, true, false, 2}, Clip{"C", {}, false, true, 3}},
       {{2, "B", false, "introuvable au dernier scan"}, {3, "C", true, "branché"}}},
      {"a copy on a sleeping disk with a hash",
       Clip{"A", {}, false, true, 1},
       {Clip{"A", {}, false, true, 1}, Clip{"VEILLE", {}, false, false, 2, MediaKind::video, hash},
        Clip{"SOLO", {}, false, false, 3}},
       {{1, "A", true, "branché"}, {2, "VEILLE", false, "en veille, vérifié"}, {3, "SOLO", false, "débranché"}}},
      {"nothing left: the row alone",
       Clip{"A", {}, true, true, 1},
       {Clip{"A", {}, true, true, 1}},
       {{1, "A", false, "introuvable au dernier scan"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ClipDetailTexts::copyLines(c.row, c.copies, offLabel), c.lines);
  }
}

TEST(ClipDetailTexts, NoteCaptionsAndTheRawClip) {
  // A single file needs no note about the whole selection, so the text is empty.
  EXPECT_EQ(ClipDetailTexts::selectionNote(1), QString());
  EXPECT_EQ(ClipDetailTexts::selectionNote(3),
            QStringLiteral("3 fichiers sélectionnés : les mots-clés s'appliquent à tous."));

  FileRecord f;
  // The extension is matched whatever its case, and a raw clip gets no player even when the second
  // argument allows one.
  for (const char* raw : {"A001.braw", "A001.BRAW", "dir.x/A001.Braw"}) {
    f.relativePath = QString::fromUtf8(raw);
    EXPECT_TRUE(ClipDetailTexts::isRaw(f)) << raw;
    EXPECT_FALSE(ClipDetailTexts::playerForm(f, true)) << raw;
  }
  // Only the file name's own extension counts: "braw" has no dot, and in "braw.d/A001.mp4" the
  // match is in a folder's name.
  for (const char* other : {"A001.mov", "braw", "braw.d/A001.mp4"}) {
    f.relativePath = QString::fromUtf8(other);
    EXPECT_FALSE(ClipDetailTexts::isRaw(f)) << other;
  }
  // The kind has not been set yet, so this runs on the record's default. The same file then gains
  // or loses the player by the flag alone, and next by its kind.
  f.relativePath = QStringLiteral("A001.mov");
  EXPECT_TRUE(ClipDetailTexts::playerForm(f, true));
  EXPECT_FALSE(ClipDetailTexts::playerForm(f, false));
  f.kind = MediaKind::photo;
  EXPECT_FALSE(ClipDetailTexts::playerForm(f, true));
  EXPECT_EQ(ClipDetailTexts::caption(f),
            QStringLiteral("Double-clic ou espace pour voir en grand, ← → pour passer à la suivante."));
  f.kind = MediaKind::audio;
  EXPECT_EQ(ClipDetailTexts::caption(f), QStringLiteral("Survole la vignette pour défiler dans le plan. "
                                                        "L'aperçu reste visible même disque débranché."));
}

}  // namespace
