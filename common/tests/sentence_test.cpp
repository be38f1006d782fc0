/*
 * Checks how a text is ended before it is shown alone, set inside another sentence or followed by
 * one. Tables pair raw texts, with or without their stop, with the exact result of closed, open
 * and then.
 */
#include "common/sentence.h"

#include <gtest/gtest.h>

// The messages that wrap another text (an error's own sentence, the system's words) end each sentence once,
// whether the wrapped text brought its stop or not.
TEST(Sentence, EachSentenceEndsWithOneStop) {
  const struct {
    const char* text;
    const char* closed;
    const char* open;
  } cases[] = {
      {"accès refusé", "accès refusé.", "accès refusé"},
      {"accès refusé.", "accès refusé.", "accès refusé"},
      {"accès refusé..", "accès refusé.", "accès refusé"},
      {"accès refusé. ", "accès refusé.", "accès refusé"},
      {"le disque est plein (E/S)", "le disque est plein (E/S).", "le disque est plein (E/S)"},
      {"Tu es sûr ?", "Tu es sûr ?", "Tu es sûr ?"},
      {"Copie en cours…", "Copie en cours…", "Copie en cours…"},
      {"Arrêté !", "Arrêté !", "Arrêté !"},
      {"3,5 Go", "3,5 Go.", "3,5 Go"},  // a stop inside stays
      {"", "", ""},
      {".", "", ""},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    // Trailing blanks and repeated stops shrink to one: "accès refusé.. " would give "accès
    // refusé.". A question mark, exclamation mark or ellipsis already ends the sentence and gains
    // no stop, and a lone stop becomes empty.
    EXPECT_EQ(Sentence::closed(text), QString::fromUtf8(c.closed)) << c.text;
    EXPECT_EQ(Sentence::open(text), QString::fromUtf8(c.open)) << c.text;
  }
}

TEST(Sentence, TheNextSentenceFollowsOneStopAndOneSpace) {
  const QString next = QStringLiteral("Rebranche le disque.");
  // An empty first text gives the next sentence alone, with no stop or space before it.
  const std::pair<const char*, const char*> cases[] = {
      {"Import arrêté : accès refusé.", "Import arrêté : accès refusé. Rebranche le disque."},
      {"Import arrêté : accès refusé", "Import arrêté : accès refusé. Rebranche le disque."},
      {"Import arrêté : accès refusé.. ", "Import arrêté : accès refusé. Rebranche le disque."},
      {"Encore ?", "Encore ? Rebranche le disque."},
      {"", "Rebranche le disque."},
  };
  for (const auto& [first, joined] : cases)
    EXPECT_EQ(Sentence::then(QString::fromUtf8(first), next), QString::fromUtf8(joined)) << first;
  // With nothing to follow, the first sentence is still closed but gets no trailing space.
  EXPECT_EQ(Sentence::then(QStringLiteral("Fini"), QString()), QStringLiteral("Fini."));
}
