/*
 * Appends tester events to a tab-separated file and builds the text the tester exports from it. An
 * event becomes a stamped line in line(), then record() trims the file if it has grown too long
 * and appends that line. The export puts a header, the settings and the cleaned error lines before
 * the journal's own content. Cleaning works in two layers: withoutNames() removes known names, and
 * sanitize() then removes what merely looks like a name, path or identifier.
 */
#include "core/diagnostics/tester_journal.h"

#include "common/log_line.h"
#include "platform/app_paths.h"
#include "platform/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

// The gap between the two sizes spaces out the rewrites: after a cut, about 500,000 more bytes fit
// before the next one.
constexpr qint64 kLimit = 1'000'000;
constexpr qint64 kKept = 500'000;

// The first `count` characters as the user sees them (grapheme clusters).
QString firstCharacters(const QString& text, int count) {
  // Counting grapheme boundaries keeps an emoji or an accented letter made of several code units
  // from being cut in half. The finder returns -1 past the end, so a shorter text comes back
  // whole. `count` must be at least 1.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary())
    if (++seen == count) return text.left(at);
  return text;
}

// Tab separates the columns and newline ends an event, so neither may remain inside a field.
QString freeText(QString text, int count) {
  text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return firstCharacters(text, count);
}

// One invalid sequence rejects the whole file. Stateless makes a sequence cut off at the end count
// as an error too, instead of being held for a next call.
std::optional<QString> readUtf8(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decode(bytes);
  if (decode.hasError()) return std::nullopt;
  return text;
}

}  // namespace

TesterJournal TesterJournal::standard() { return TesterJournal(AppPaths::appSupport() + u'/' + fileName); }

// The Z in the format is literal text, so the conversion to UTC has to come first: 10:15:02 at
// +01:00 gives 09:15:02Z.
QString TesterJournal::stamp(const QDateTime& at) {
  return at.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// The stamp and the kind come first, then the fields of that kind. An import of 12 files gives
// "…Z", "import", "12 fichiers", "3400 octets", "5 s", "ok", joined by tabs. A noted error carries
// no text, only the fact that it happened.
QString TesterJournal::line(const Event& e, const QDateTime& at) {
  QStringList f{stamp(at)};
  switch (e.kind) {
    case Event::Kind::launched: f << QStringLiteral("lancement"); break;
    case Event::Kind::errorNoted: f << QStringLiteral("erreur"); break;
    case Event::Kind::screen: f << QStringLiteral("écran") << freeText(e.text, 30); break;
    case Event::Kind::feedback: f << QStringLiteral("avis") << freeText(e.text, 2000); break;
    case Event::Kind::importFinished:
      f << QStringLiteral("import") << QString::number(e.files) + QStringLiteral(" fichiers")
        << QString::number(e.bytes) + QStringLiteral(" octets") << QString::number(e.seconds) + QStringLiteral(" s")
        << (e.ok ? QStringLiteral("ok") : QStringLiteral("échec"));
      break;
  }
  return f.join(QLatin1Char('\t'));
}

void TesterJournal::record(const Event& event, const QDateTime& at) const {
  const QByteArray bytes = (line(event, at) + QLatin1Char('\n')).toUtf8();
  // Tested before mkpath, which would otherwise create the missing folders.
  if (!AppPaths::mayWriteIn(QFileInfo(file_).absolutePath())) return;  // its disk not plugged in
  QDir().mkpath(QFileInfo(file_).absolutePath());
  const QFileInfo info(file_);
  if (info.exists() && info.size() > kLimit) {
    QFile in(file_);
    if (in.open(QIODevice::ReadOnly)) {
      const QByteArray all = in.readAll();
      in.close();
      // Tested again on the bytes really read, since the file may have changed after its size was
      // taken. The index below relies on it: at 1,000,001 bytes it looks at byte 500,000, the one
      // just before the kept part. A newline there means the kept part already starts on a whole
      // line.
      if (all.size() > kLimit) {
        QByteArray kept = all.right(kKept);
        // From the first whole line, so the kept part stays readable text.
        if (all.at(all.size() - kept.size() - 1) != '\n') {
          const qsizetype newline = kept.indexOf('\n');
          if (newline >= 0) kept = kept.mid(newline + 1);
        }
        PrivateFile::replace(file_, kept);
      }
    }
  }
  // Appended after the trim, so the new event is never part of what is cut.
  PrivateFile::append(file_, bytes);
}

void TesterJournal::clear() const { QFile::remove(file_); }

QString TesterJournal::withoutNames(const QString& text, const QStringList& names, const QString& mark) {
  // Each name also as the error log writes it, its line breaks and other controls as visible escapes.
  QStringList forms;
  for (const QString& name : names) {
    const QString trimmed = name.trimmed();
    // Very short names would match ordinary words all over the text.
    if (trimmed.size() < 3) continue;
    for (const QString& form : {trimmed, LogLine::oneLine(name), LogLine::oneLine(trimmed)})
      if (!forms.contains(form, Qt::CaseInsensitive)) forms << form;
  }
  // An empty alternation would match between characters and scatter marks through the text.
  if (forms.isEmpty()) return text;
  // The longest first, so a name that holds another goes whole.
  std::stable_sort(forms.begin(), forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  QStringList alternatives;
  for (const QString& form : forms) alternatives << QRegularExpression::escape(form);
  // Alternatives are tried from left to right, which is why the sorted order matters. The
  // lookarounds demand that no letter or digit touch the name: "Rush" is replaced in "Rush-2" but
  // not in "Rushes".
  const QRegularExpression any(QStringLiteral("(?<![\\p{L}\\p{N}])(?:") + alternatives.join(u'|') +
                                   QStringLiteral(")(?![\\p{L}\\p{N}])"),
                               QRegularExpression::CaseInsensitiveOption |
                                   QRegularExpression::UseUnicodePropertiesOption);
  QString out = text;
  out.replace(any, mark);
  return out;
}

QString TesterJournal::sanitize(const QString& text, const QStringList& names) {
  static const QList<QRegularExpression> quoted = [] {
    const QList<std::pair<QString, QString>> pairs{{QStringLiteral("“"), QStringLiteral("”")},
                                                   {QStringLiteral("«"), QStringLiteral("»")},
                                                   {QStringLiteral("\""), QStringLiteral("\"")},
                                                   {QStringLiteral("'"), QStringLiteral("'")},
                                                   {QStringLiteral("‘"), QStringLiteral("’")}};
    QList<QRegularExpression> list;
    for (const auto& [open, close] : pairs) {
      const QString o = QRegularExpression::escape(open), c = QRegularExpression::escape(close);
      // Matches from an opening quote to the nearest closing one, across line breaks if need be;
      // an opening quote without a partner stays. Apostrophes count as quotes, so "l'app n'a"
      // becomes "l…a".
      list.append(QRegularExpression(o + QStringLiteral("(?:(?!") + c + QStringLiteral(").)*") + c,
                                     QRegularExpression::DotMatchesEverythingOption));
    }
    return list;
  }();
  static const QRegularExpression uuid(
      QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
  // Tested on one space-free piece: "A001.mov," matches despite its comma, while "v1.2" does not,
  // having a single character after the dot.
  static const QRegularExpression fileName(QStringLiteral("\\.[A-Za-z0-9]{2,5}[,.:;)]*$"));
  // "P-Mariage" matches up to the next whitespace; "MP-4" does not, as a letter precedes the P.
  static const QRegularExpression project(QStringLiteral("(?<![\\p{L}\\p{N}])P[-_][^\\s]+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  // Known names go first, while the text is intact: a later step could remove part of a name
  // holding spaces or quotes and leave the rest unrecognizable. Quoted parts go before the split
  // on spaces, so a quoted path with spaces disappears whole.
  QString out = withoutNames(text, names, QStringLiteral("…"));
  out.replace(project, QStringLiteral("…"));
  for (const QRegularExpression& re : quoted) out.replace(re, QStringLiteral("…"));
  out.replace(uuid, QStringLiteral("<id>"));
  QStringList pieces = out.split(QLatin1Char(' '), Qt::KeepEmptyParts);
  for (QString& piece : pieces)
    if (piece.contains(QLatin1Char('/')) || fileName.match(piece).hasMatch()) piece = QStringLiteral("…");
  return pieces.join(QLatin1Char(' '));
}

QString TesterJournal::exportText(const QString& app, const QString& system, const std::optional<QDateTime>& consent,
                                  const QStringList& settings, const QStringList& errors, const QDateTime& now,
                                  const QStringList& names) const {
  QStringList lines{QStringLiteral("Journal de bêta-test — ") + app,
                    QStringLiteral("Système : ") + system,
                    QStringLiteral("Exporté le : ") + stamp(now),
                    QStringLiteral("Accord du testeur (programme bêta) : ") +
                        (consent ? stamp(*consent) : QStringLiteral("non noté")),
                    QStringLiteral("Ce journal ne contient aucun nom de fichier, de dossier, de projet ni de disque."),
                    QString()};
  // An empty section is left out together with its heading.
  if (!settings.isEmpty())
    lines << QStringLiteral("== Réglages (oui/non et nombres seulement)") << settings << QString();
  if (!errors.isEmpty()) {
    lines << QStringLiteral("== Fin du journal d'erreurs (chemins et noms retirés)");
    for (const QString& e : errors) lines << sanitize(e, names);
    lines << QString();
  }
  lines << QStringLiteral("== Journal");
  // A journal that is absent or not valid UTF-8 leaves its heading with nothing below.
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + readUtf8(file_).value_or(QString());
}

QStringList TesterJournal::settingsLines(const QJsonObject& settings) {
  QStringList lines;
  for (auto it = settings.begin(); it != settings.end(); ++it) {
    const QJsonValue v = it.value();
    // Strings, arrays, objects and nulls match neither branch and are dropped, so no free text
    // gets out through a setting's value.
    if (v.isBool()) {
      lines << it.key() + (v.toBool() ? QStringLiteral("=oui") : QStringLiteral("=non"));
    } else if (v.isDouble()) {
      const double d = v.toDouble();
      // Below 9.0e15 a double holds whole numbers exactly and fits a qint64, so 3.0 prints as "3".
      // Other values get 17 digits, enough to read back the same double.
      const bool whole = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15;
      lines << it.key() + u'=' + (whole ? QString::number(qint64(d)) : QString::number(d, 'g', 17));
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

QStringList TesterJournal::errorTail(const QString& logFile) {
  const std::optional<QString> text = readUtf8(logFile);
  if (!text) return {};
  const QStringList lines = text->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // With 120 lines the start would be -180, so it is held at 0 and all of them are returned.
  return lines.mid(std::max<qsizetype>(0, lines.size() - 300));
}
