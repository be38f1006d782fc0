#include "core/events/finder_order.h"

#include <QCollator>
#include <QLocale>

namespace FinderOrder {

namespace {

QCollator collator() {
  // The C locale's collation is a plain comparison of characters, without numbers or case: a system without a
  // language sorts names as English does.
  const QLocale user;
  QCollator c{user.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : user};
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
