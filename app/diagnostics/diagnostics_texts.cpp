/*
 * Puts together short texts from the build's constants and from what QSysInfo reports, keeping no
 * state.
 */
#include "app/diagnostics/diagnostics_texts.h"

#include "common/build_version.h"
#include "common/edition.h"

#include <QSysInfo>

namespace DiagnosticsTexts {

QString appDescription() {
  return Edition::name + u' ' + QLatin1String(BuildVersion::shortVersion) + QStringLiteral(" (") +
         QLatin1String(BuildVersion::build) + u')';
}

QString systemDescription() {
  return QSysInfo::prettyProductName() + QStringLiteral(" (noyau ") + QSysInfo::kernelVersion() + u')';
}

std::optional<QString> hostName() {
  const QString name = QSysInfo::machineHostName();
  if (name.isEmpty()) return std::nullopt;
  return name;
}

// The whole text must be a number: "412" gives 412, while "412b" gives 0.
qint64 currentBuild() {
  bool ok = false;
  const qint64 build = QString::fromLatin1(BuildVersion::build).toLongLong(&ok);
  return ok ? build : 0;
}

// Only the product name has its blanks replaced, the prefix is kept as given: "notes " and "Vantel
// Studio" give "notes Vantel-Studio.txt".
QString proposedName(const QString& prefix) {
  return prefix + QString(Edition::name).replace(u' ', u'-') + QStringLiteral(".txt");
}

}  // namespace DiagnosticsTexts
