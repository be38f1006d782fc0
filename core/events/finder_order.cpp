#include "core/events/finder_order.h"

#include <QCollator>
#include <QLocale>

namespace FinderOrder {

namespace {

QCollator collator() {
  QCollator c{QLocale()};
  c.setNumericMode(true);
  c.setCaseSensitivity(Qt::CaseInsensitive);
  return c;
}

}  // namespace

int compare(const QString& a, const QString& b) {
  // One collator per thread: a collator may not be shared between threads.
  thread_local const QCollator c = collator();
  return c.compare(a, b);
}

bool less(const QString& a, const QString& b) { return compare(a, b) < 0; }

}  // namespace FinderOrder
