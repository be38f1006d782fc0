#pragma once

#include <QString>
#include <QStringList>

// One rule for texts put together from others, an error's own sentence or the system's words among them: a sentence
// ends with one stop, whether the text put inside brought its own or not.
namespace Sentence {

inline bool endsWithMark(const QString& text) {
  if (text.isEmpty()) return false;
  const QChar last = text.back();
  return last == u'!' || last == u'?' || last == u'…';
}

// The text as the head of a longer sentence that goes on after ". " or " (": its closing stops and spaces dropped.
inline QString open(QString text) {
  while (!text.isEmpty() && (text.back() == u'.' || text.back().isSpace())) text.chop(1);
  return text;
}

// The text ended by one stop: a closing "!", "?" or "…" is kept, several stops become one.
inline QString closed(const QString& text) {
  const QString head = open(text);
  if (head.isEmpty() || endsWithMark(head)) return head;
  return head + u'.';
}

// Two sentences one after the other, the first one ended once.
inline QString then(const QString& first, const QString& second) {
  const QString head = closed(first);
  if (head.isEmpty()) return second;
  return second.isEmpty() ? head : head + u' ' + second;
}

// The first `named` items, comma-separated, and « , … » after them when there are more.
inline QString firstFew(const QStringList& items, qsizetype named = 3) {
  QString list = items.mid(0, named).join(QStringLiteral(", "));
  if (items.size() > named) list += QStringLiteral(", …");
  return list;
}

}  // namespace Sentence
