/*
 * Cuts the text of one JSON object into raw key and value pieces without decoding them. split
 * moves a single index through the text: blanks, key, colon, value, then a comma or the closing
 * brace, and each helper advances that same index. A helper that returns false ends the split with
 * no result. Numbers, words and escapes are not checked, so a piece may still be invalid JSON.
 */
#include "app/state/json_members.h"

#include <vector>

namespace JsonMembers {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads over the text of a string that starts at `i` (on its opening quote); leaves `i` after the closing quote.
bool skipString(const QByteArray& s, qsizetype& i) {
  for (++i; i < s.size(); ++i) {
    // The byte after a backslash is passed over unseen, so the escaped quote in "a\"b" does not
    // end the string.
    if (s[i] == '\\')
      ++i;
    else if (s[i] == '"')
      return ++i, true;
  }
  return false;
}

// Reads over one value; brackets are matched with a stack of their own, so nesting has no depth limit here.
bool skipValue(const QByteArray& s, qsizetype& i) {
  if (i >= s.size()) return false;
  if (s[i] == '"') return skipString(s, i);
  if (s[i] != '{' && s[i] != '[') {
    // A bare number or word runs to the next blank, comma or closing bracket; an empty run, as in
    // {"a":,}, is refused.
    const qsizetype start = i;
    while (i < s.size() && !blank(s[i]) && s[i] != ',' && s[i] != '}' && s[i] != ']') ++i;
    return i > start;
  }
  // Holds the closing brackets still expected, innermost last: in [{]} the ] meets an expected }
  // and the value is refused.
  std::vector<char> open;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      // Strings are passed over whole, so a bracket inside one never reaches the stack.
      if (!skipString(s, i)) return false;
      continue;
    }
    if (c == '{' || c == '[') {
      open.push_back(c == '{' ? '}' : ']');
    } else if (c == '}' || c == ']') {
      if (open.empty() || open.back() != c) return false;
      open.pop_back();
      if (open.empty()) return ++i, true;
    }
    ++i;
  }
  return false;
}

void skipBlanks(const QByteArray& s, qsizetype& i) {
  while (i < s.size() && blank(s[i])) ++i;
}

}  // namespace

std::optional<QList<Member>> split(const QByteArray& text) {
  qsizetype i = 0;
  skipBlanks(text, i);
  if (i >= text.size() || text[i] != '{') return std::nullopt;
  ++i;
  QList<Member> members;
  skipBlanks(text, i);
  // The empty object is taken apart here because the loop demands a key on each turn; that also
  // refuses {"a":1,}.
  if (i < text.size() && text[i] == '}') {
    ++i;
  } else {
    for (;;) {
      skipBlanks(text, i);
      if (i >= text.size() || text[i] != '"') return std::nullopt;
      const qsizetype keyStart = i;
      if (!skipString(text, i)) return std::nullopt;
      const QByteArray key = text.mid(keyStart, i - keyStart);
      skipBlanks(text, i);
      if (i >= text.size() || text[i] != ':') return std::nullopt;
      ++i;
      skipBlanks(text, i);
      const qsizetype valueStart = i;
      if (!skipValue(text, i)) return std::nullopt;
      // For {"a": 12} this appends the key "a" with its quotes, the value 12 and the position 6.
      members.append({key, text.mid(valueStart, i - valueStart), valueStart});
      skipBlanks(text, i);
      if (i >= text.size()) return std::nullopt;
      if (text[i] == '}') {
        ++i;
        break;
      }
      if (text[i] != ',') return std::nullopt;
      ++i;
    }
  }
  skipBlanks(text, i);
  if (i != text.size()) return std::nullopt;
  return members;
}

}  // namespace JsonMembers
