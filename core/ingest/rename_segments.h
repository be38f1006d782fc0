#pragma once

#include <QList>
#include <QString>

#include <optional>

// A name template as the name editors show it: literal text and "{…}" tokens in order, and back. Pure.
namespace RenameSegments {

struct Part {
  enum class Kind { token, text };
  Kind kind = Kind::text;
  QString value;  // a token with its braces, or literal text
  static Part token(const QString& t) { return {Kind::token, t}; }
  static Part text(const QString& t) { return {Kind::text, t}; }
  bool isToken() const { return kind == Kind::token; }
  friend bool operator==(const Part&, const Part&) = default;
};

// A token runs from "{" to the first "}" after it; a "{" with no "}" later is literal. No empty or adjacent texts.
QList<Part> parse(const QString& pattern);
QString join(const QList<Part>& parts);
// The token at the end, after "_" when it is a token and the template does not already end in a separator.
QString appending(const QString& token, const QString& pattern);
// What a token's chip shows: "Date", "Caméra", "Numéro"…; an unknown token shows itself.
QString label(const QString& token);
// The running number with at least `digits` digits, the digit count held to 1…6.
QString number(qint64 n, qint64 digits);

// A drop on a bar of `parts` at `index`: "tok:" inserts a token, "seg:<i>" moves segment i. Refused (nothing)
// when the text is neither or names no segment.
std::optional<QList<Part>> drop(const QString& payload, int index, const QList<Part>& parts);
// The text of segment `index` replaced; texts left empty go.
QList<Part> editText(const QList<Part>& parts, int index, const QString& text);

}  // namespace RenameSegments
