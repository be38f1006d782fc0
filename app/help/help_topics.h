#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The questions and answers of the help window, in a fixed order, and the filter its search field applies.
namespace HelpTopics {

struct Topic {
  int id = 0;    // tells topics apart on screen
  QString icon;  // symbol name
  QString title;
  QStringList lines;  // one bullet each
};

// The 20 topics, in table order; built once.
const QList<Topic>& all();

// The topics whose title and lines, joined by single blanks, hold `search` folded for case and accents; every
// topic for an empty search. The search is used as typed (not trimmed).
QList<Topic> matching(const QString& search);

}  // namespace HelpTopics
