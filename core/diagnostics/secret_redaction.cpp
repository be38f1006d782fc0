#include "core/diagnostics/secret_redaction.h"

#include <algorithm>

namespace SecretRedaction {

QString apply(QString text, QStringList secrets) {
  secrets.removeAll(QString());
  secrets.removeDuplicates();
  // A secret that holds another is replaced whole, before the shorter one could cut it.
  std::stable_sort(secrets.begin(), secrets.end(),
                   [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (const QString& s : std::as_const(secrets)) text.replace(s, mark);
  return text;
}

}  // namespace SecretRedaction
