#include "core/events/archive_groups.h"

namespace ArchiveGroups {

bool isYear(const QString& name) {
  bool ok = false;
  (void)name.toLongLong(&ok, 10);
  if (!ok) return false;
  // toLongLong also takes blanks around the number: only sign and digits count here.
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if ((c < u'0' || c > u'9') && !(i == 0 && (c == u'+' || c == u'-'))) return false;
  }
  return true;
}

bool isShown(const QString& name) {
  return !(name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('$')) || name.startsWith(QLatin1Char('_')));
}

bool before(const QString& a, const QString& b) {
  const bool ya = isYear(a), yb = isYear(b);
  if (ya != yb) return ya;
  return FinderOrder::compare(a, b) > 0;
}

}  // namespace ArchiveGroups
