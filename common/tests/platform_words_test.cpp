/*
 * Checks the swap of Mac wording for this platform's, first on sample texts and table rows, then
 * on the application's own sources. For the sources a small lexer turns a file into its string
 * literals, each with its line and whether an apply call encloses it. The source check walks four
 * folders, keeps the literals that namesMac recognises, and reports those outside apply or still
 * recognised after it. The lexer has its own test, since a literal it missed would drop out of
 * that check unnoticed.
 */
#include "common/platform_words.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <vector>

TEST(PlatformWords, ReplacesWholeWordsAndKeepsTheRest) {
  const struct {
    const char* mac;
    const char* here;
  } cases[] = {
      {"Vérifie qu'il est branché et que ce Mac a le droit de le lire, puis réessaie.",
       "Vérifie qu'il est branché et que cet ordinateur a le droit de le lire, puis réessaie."},
      {"Ferme ce qui utilise la carte (Finder, Resolve) et éjecte-la dans le Finder.",
       "Ferme ce qui utilise la carte (gestionnaire de fichiers, Resolve) et éjecte-la dans le gestionnaire de "
       "fichiers."},
      {"colle le chemin (⌘⇧G puis ⌘V), puis « Créer ».", "colle le chemin (Ctrl+L puis Ctrl+V), puis « Créer »."},
      {"Allumé : les disques des autres Mac aussi, en gris. Éteint : seulement les disques de ce Mac.",
       "Allumé : les disques des autres ordinateurs aussi, en gris. Éteint : seulement les disques de cet "
       "ordinateur."},
      {"si tous les Mac de l'équipe sont perdus, un Mac neuf retrouve l'annuaire",
       "si tous les ordinateurs de l'équipe sont perdus, un ordinateur neuf retrouve l'annuaire"},
      {"le nom local du Mac.", "le nom local de l'ordinateur."},
      {"Si le Mac tombe en panne, la liste est perdue. Le Mac de l'équipe.",
       "Si l'ordinateur tombe en panne, la liste est perdue. L'ordinateur de l'équipe."},
      {"T7 pas mis en veille : macOS a refusé le démontage", "T7 pas mis en veille : le système a refusé le démontage"},
      {"TOURNAGE · CE MAC SEUL", "TOURNAGE · CET ORDINATEUR SEUL"},
      {"The team's Macs see each other's disks. Keep this Mac on; the Mac's local name.",
       "The team's computers see each other's disks. Keep this computer on; the computer's local name."},
      {"ffprobe introuvable (inclus normalement dans l'app ; sinon brew install ffmpeg)",
       "ffprobe introuvable (inclus normalement dans l'app ; sinon apt install ffmpeg)"},
      {"Le dossier /Volumes/RUSH/P-Test est dans iCloud ou un dossier synchronisé : choisis un SSD.",
       "Le dossier /media/RUSH/P-Test est dans un dossier synchronisé : choisis un SSD."},
      {"les clips se retrouvent grâce au chemin /Users/Shared/Vantel/P-Projet, le même partout.",
       "les clips se retrouvent grâce au chemin $XDG_RUNTIME_DIR/Vantel/P-Projet, le même partout."},
      {"Envoie-la au nouveau Mac (AirDrop, Messages, Mail) : un clic l'ouvre dans Vantel.",
       "Envoie-la au nouvel ordinateur (courriel, messagerie) : un clic l'ouvre dans Vantel."},
      // The shoot is followed on any phone.
      {"Suivi sur iPhone : nouvelle adresse", "Suivi sur téléphone : nouvelle adresse"},
      {"Le QR code est sur l'écran Suivi, bouton « iPhone ».",
       "Le QR code est sur l'écran Suivi, bouton « Téléphone »."},
      {"Changer le code de la page iPhone ?", "Changer le code de la page du téléphone ?"},
      {"Le suivi s'affiche aussi sur un iPhone, avec un QR code.",
       "Le suivi s'affiche aussi sur un téléphone, avec un QR code."},
      {"iPhone", "Téléphone"},
      // A number before "Mac" makes it plural.
      {"Les deux Mac seront reliés dans les deux sens. Tailscale allumé sur les deux Mac.",
       "Les deux ordinateurs seront reliés dans les deux sens. Tailscale allumé sur les deux ordinateurs."},
      // Words inside other words, and texts naming nothing of the Mac, stay as they are.
      {"MacRole ceMac /opt/homebrew/bin /VolumesX Macintosh", "MacRole ceMac /opt/homebrew/bin /VolumesX Macintosh"},
      {"Double sauvegarde prête · « Mac » ", "Double sauvegarde prête · « ordinateur » "},
      {"", ""},
  };
  for (const auto& c : cases) {
    const QString mac = QString::fromUtf8(c.mac);
    EXPECT_EQ(PlatformWords::apply(mac), QString::fromUtf8(c.here)) << c.mac;
    // The result goes through the detector too, even where apply changes nothing, as with "MacRole
    // ceMac": the source check below needs both to agree on what counts as a word.
    EXPECT_FALSE(PlatformWords::namesMac(PlatformWords::apply(mac))) << c.mac;
  }
  EXPECT_TRUE(PlatformWords::namesMac(QStringLiteral("dans le Finder")));
  EXPECT_FALSE(PlatformWords::namesMac(QStringLiteral("MacRole::seul")));
}

TEST(PlatformWords, EveryTableWordIsNamedAndReplaced) {
  for (const PlatformWords::Replacement& r : PlatformWords::table()) {
    // Both sides of a row matter to the source check: a mac side the detector missed would go
    // unreported, and a here side it recognised would be reported even after apply.
    EXPECT_TRUE(PlatformWords::namesMac(r.mac)) << r.mac.toStdString();
    EXPECT_FALSE(PlatformWords::namesMac(r.here)) << r.here.toStdString();
  }
}

namespace {

// A string literal of the sources, adjacent literals joined, and whether it sits inside PlatformWords::apply(…).
struct Literal {
  // The characters between the quotes as the source writes them: outside raw strings, an escape
  // keeps its backslash and is not decoded.
  QString text;
  // For joined literals, this flag and the line are those of the first piece.
  bool routed = false;
  int line = 0;
};

// A small C++ lexer: comments, character and string literals (raw ones too) and the open parentheses, each
// remembering whether the call it opens is PlatformWords::apply.
std::vector<Literal> literals(const QString& source) {
  std::vector<Literal> found;
  std::vector<bool> parens;  // per open parenthesis: it opens PlatformWords::apply
  int line = 1;
  // Index just past the last literal's closing quote, -1 until there is one.
  qsizetype lastLiteralEnd = -1;
  const qsizetype n = source.size();
  // Any enclosing parenthesis counts, not just the innermost, so a literal inside
  // QStringLiteral(…) or another call within apply(…) is still routed.
  auto routed = [&] {
    for (bool p : parens)
      if (p) return true;
    return false;
  };
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = source[i];
    if (c == u'\n') ++line;
    if (c == u'/' && i + 1 < n && source[i + 1] == u'/') {
      while (i < n && source[i] != u'\n') ++i;
      // The scan stopped on the line break and the loop's own step passes it, so it is counted
      // here.
      ++line;
      continue;
    }
    if (c == u'/' && i + 1 < n && source[i + 1] == u'*') {
      // Both opening characters are passed first, so that their star cannot also begin the closing
      // pair.
      i += 2;
      while (i + 1 < n && !(source[i] == u'*' && source[i + 1] == u'/')) line += source[i++] == u'\n';
      ++i;
      continue;
    }
    // Character literals are skipped whole, or a quote or parenthesis held in one would open a
    // string or upset the stack.
    if (c == u'\'' && !(i > 0 && source[i - 1].isDigit())) {  // not a digit separator (30'000)
      for (++i; i < n && source[i] != u'\''; ++i)
        if (source[i] == u'\\') ++i;
      continue;
    }
    if (c == u'(') {
      static const QString call = QStringLiteral("PlatformWords::apply");
      qsizetype end = i;
      while (end > 0 && source[end - 1].isSpace()) --end;
      // Parentheses are pushed whether or not they belong to apply, so that a closing one pops its
      // own partner. Blanks before the parenthesis were skipped above, so a call written with a
      // space is recognised too.
      parens.push_back(end >= call.size() && QStringView(source).mid(end - call.size(), call.size()) == call);
      continue;
    }
    if (c == u')') {
      // An unmatched closing parenthesis is passed over: popping an empty vector is undefined.
      if (!parens.empty()) parens.pop_back();
      continue;
    }
    if (c != u'"') continue;
    // The literal's prefix (u8, R, L…) is part of it.
    qsizetype prefixStart = i;
    while (prefixStart > 0 && i - prefixStart < 3 && source[prefixStart - 1].isLetterOrNumber()) --prefixStart;
    // Kept now because a raw string below moves the count on to its last line.
    const int startLine = line;
    QString text;
    // A raw string ends only at a closing parenthesis, its delimiter and a quote, so quotes inside
    // it are text: R"(brew "x")" has an empty delimiter and gives brew "x". The main loop jumps
    // over the contents, so their line breaks are counted here.
    if (i > 0 && source[i - 1] == u'R') {
      const qsizetype open = source.indexOf(u'(', i);
      const QString close = u')' + source.mid(i + 1, open - i - 1) + u'"';
      const qsizetype end = source.indexOf(close, open);
      text = source.mid(open + 1, end - open - 1);
      line += int(text.count(u'\n'));
      i = end + close.size() - 1;
    } else {
      for (++i; i < n && source[i] != u'"'; ++i) {
        // The backslash and the character after it are taken together, so an escaped quote does
        // not end the literal.
        if (source[i] == u'\\') text += source[i++];
        text += source[i];
      }
    }
    // "a" "b" is one literal.
    const bool joined = !found.empty() && lastLiteralEnd >= 0 &&
                        QStringView(source).mid(lastLiteralEnd, prefixStart - lastLiteralEnd).trimmed().isEmpty();
    // With nothing but blanks between them the pieces merge, so "le " "Finder" is tested as "le
    // Finder" and a phrase cut across two pieces is still recognised. A comma or parenthesis in
    // between keeps them apart.
    if (joined)
      found.back().text += text;
    else
      found.push_back({text, routed(), startLine});
    // Both branches leave i on the closing quote.
    lastLiteralEnd = i + 1;
  }
  return found;
}

}  // namespace

// Every text the application is built with: one that names a macOS thing is said in this platform's words.
TEST(PlatformWords, NoBuiltUserTextNamesAMacThing) {
  const QDir root(QStringLiteral(VANTEL_SOURCE_DIR));
  QStringList problems;
  int files = 0;
  for (const QString& top :
       {QStringLiteral("app"), QStringLiteral("common"), QStringLiteral("core"), QStringLiteral("platform")}) {
    QDirIterator it(root.filePath(top), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      const QString relative = root.relativeFilePath(path);
      // Tests hold Mac wording on purpose as input, and the skipped header is the home of the
      // replacements themselves.
      if (relative.contains(QLatin1String("/tests/")) || relative == QLatin1String("common/platform_words.h")) continue;
      QFile file(path);
      // Stops the test at a file that cannot be read, rather than passing over its texts.
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      ++files;
      for (const Literal& l : literals(QString::fromUtf8(file.readAll()))) {
        if (!PlatformWords::namesMac(l.text)) continue;
        // An unrouted literal is reported even if apply could have handled it; a routed one is run
        // through apply here to see whether a word remains.
        if (!l.routed)
          problems << relative + QLatin1Char(':') + QString::number(l.line) + QStringLiteral(" not through apply: ") +
                          l.text;
        else if (PlatformWords::namesMac(PlatformWords::apply(l.text)))
          problems << relative + QLatin1Char(':') + QString::number(l.line) + QStringLiteral(" a word left: ") +
                          PlatformWords::apply(l.text);
      }
    }
  }
  // A wrong root or an empty walk would find no problems and pass; this floor makes it fail.
  EXPECT_GT(files, 100);
  EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(PlatformWords, TheSourceReaderSeesLiteralsAsTheCompilerDoes) {
  const QString source = QStringLiteral(
      "// ce Mac in a comment\n"
      "/* Finder */ auto a = QStringLiteral(\"le \" \"Finder\");\n"
      "auto b = PlatformWords::apply(QStringLiteral(\"ce Mac\") + x(QStringLiteral(\"(⌘V)\")));\n"
      "char q = '\"'; int k = 30'000; auto c = R\"(brew \"x\")\";\n");
  const std::vector<Literal> l = literals(source);
  // Must stop the test on a wrong count, since the lines below index up to l[3].
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].text, QStringLiteral("le Finder"));
  EXPECT_FALSE(l[0].routed);
  EXPECT_EQ(l[0].line, 2);
  // The parentheses inside "(⌘V)" are text and leave the stack alone; that literal is routed
  // through the outer apply although x( is nearer.
  EXPECT_TRUE(l[1].routed);
  EXPECT_TRUE(l[2].routed);
  EXPECT_EQ(l[2].text, QStringLiteral("(⌘V)"));
  // Reached intact only if the quoted '"' opened no string and the separator in 30'000 opened no
  // character literal.
  EXPECT_EQ(l[3].text, QStringLiteral("brew \"x\""));
  EXPECT_FALSE(l[3].routed);
  // Holds only if the line breaks after both kinds of comment were counted once.
  EXPECT_EQ(l[3].line, 4);
}
