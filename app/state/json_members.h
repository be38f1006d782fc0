#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The members of one JSON object text, each with the raw text of its key and of its value, found by following
// only the object's outline (strings, brackets, commas). Qt's parser refuses a whole document for one value it
// cannot take (a byte that is not UTF-8, nesting deeper than it allows); read member by member, such a value
// costs only its own member.
namespace JsonMembers {

struct Member {
  QByteArray key;         // the key as written, quotes included
  QByteArray value;       // the value as written, without the blanks around it
  qsizetype valueAt = 0;  // where the value starts in the text
};

// Every member in the order written; none when the text is not one complete object (cut short, unbalanced
// brackets, anything but blanks after it).
std::optional<QList<Member>> split(const QByteArray& text);

}  // namespace JsonMembers
