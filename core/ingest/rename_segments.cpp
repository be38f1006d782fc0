/*
 * Converts a name template between its text and a list of parts, and edits that list. The edits
 * work on a copy and return it, leaving the caller's list unchanged. Drops and edits can leave two
 * texts side by side; joining and parsing again merges them.
 */
#include "core/ingest/rename_segments.h"

#include "core/ingest/ingest_renamer.h"

#include <algorithm>

namespace RenameSegments {

QList<Part> parse(const QString& pattern) {
  QList<Part> parts;
  QString buffer;
  qsizetype i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == QLatin1Char('{')) {
      const qsizetype close = pattern.indexOf(QLatin1Char('}'), i + 1);
      if (close >= 0) {
        // The pending text goes in before the token to keep the order. "A{n}-{x" gives text "A",
        // token "{n}" and text "-{x", the last brace having no partner.
        if (!buffer.isEmpty()) parts.append(Part::text(std::exchange(buffer, QString())));
        parts.append(Part::token(pattern.mid(i, close - i + 1)));
        i = close + 1;
        continue;
      }
    }
    buffer.append(pattern[i]);
    ++i;
  }
  if (!buffer.isEmpty()) parts.append(Part::text(buffer));
  return parts;
}

QString join(const QList<Part>& parts) {
  QString out;
  for (const Part& p : parts) out += p.value;
  return out;
}

QString appending(const QString& token, const QString& pattern) {
  // An empty token counts as bare, so it adds no stray "_". "Clip" with "{n}" gives "Clip_{n}",
  // and so does "Clip_".
  const bool bare =
      pattern.isEmpty() || pattern.endsWith(QLatin1Char('_')) || pattern.endsWith(QLatin1Char('-')) || token.isEmpty();
  const QString separator = !bare && token.startsWith(QLatin1Char('{')) ? QStringLiteral("_") : QString();
  return pattern + separator + token;
}

QString label(const QString& token) {
  // These fixed labels are tested before the renamer's table and so win over it.
  if (token == QLatin1String("{camera}") || token == QStringLiteral("{caméra}")) return QStringLiteral("Caméra");
  if (token == QLatin1String("{num}") || token == QLatin1String("{n}") || token == QStringLiteral("{numéro}"))
    return QStringLiteral("Numéro");
  if (token == QLatin1String("{cadreur}")) return QStringLiteral("Cadreur");
  for (const IngestRenamer::Token& t : IngestRenamer::tokens())
    if (t.token == token) return t.label;
  return token;
}

QString number(qint64 n, qint64 digits) {
  const int width = int(std::clamp<qint64>(digits, 1, 6));
  // The width is a minimum: 7 with 4 digits gives "0007", while 12345 with 3 stays "12345".
  return QString::asprintf("%0*lld", width, static_cast<long long>(n));
}

std::optional<QList<Part>> drop(const QString& payload, int index, const QList<Part>& parts) {
  QList<Part> out = parts;
  if (payload.startsWith(QLatin1String("tok:"))) {
    out.insert(std::clamp<qsizetype>(index, 0, out.size()), Part::token(payload.mid(4)));
    return out;
  }
  if (!payload.startsWith(QLatin1String("seg:"))) return std::nullopt;
  const QString digits = payload.mid(4);
  // Plain digits only, as toLongLong would also accept a sign or surrounding blanks; a number too
  // large for it is caught by ok.
  if (digits.isEmpty() ||
      !std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
    return std::nullopt;
  bool ok = false;
  const qsizetype from = digits.toLongLong(&ok);
  if (!ok || from < 0 || from >= out.size()) return std::nullopt;
  const Part moved = out.takeAt(from);
  qsizetype to = index;
  // Taking the part out shifts the later ones down by one. With A B C, moving segment 0 to index 2
  // inserts at 1 and gives B A C.
  if (from < to) --to;
  out.insert(std::clamp<qsizetype>(to, 0, out.size()), moved);
  return out;
}

QList<Part> editText(const QList<Part>& parts, int index, const QString& text) {
  QList<Part> out = parts;
  if (index >= 0 && index < out.size()) out[index].value = text;
  // Runs even when index names no part; tokens stay whatever their value.
  out.removeIf([](const Part& p) { return !p.isToken() && p.value.isEmpty(); });
  return out;
}

}  // namespace RenameSegments
