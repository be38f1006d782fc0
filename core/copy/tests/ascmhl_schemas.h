#pragma once

#include "tests/support/test_support.h"

#include <QFileInfo>
#include <QString>

#include <iostream>
#include <optional>

// Validation of hash lists and chains against the ASC MHL schemas of the shared standards folder
// (VANTEL_STANDARDS_DIR when set, else ../shared/standards beside the source tree).
namespace ascmhl_schemas {

inline QString folder() {
  const QString fromEnv = qEnvironmentVariable("VANTEL_STANDARDS_DIR");
  return (fromEnv.isEmpty() ? vantel::test::sourceDir() + QStringLiteral("/../shared/standards") : fromEnv) +
         QStringLiteral("/ascmhl");
}

// A CI run must never pass without validating: there a missing folder is a failure, elsewhere it is only said.
inline bool underCI() {
  const QString ci = qEnvironmentVariable("CI").toLower();
  return !ci.isEmpty() && ci != QStringLiteral("false") && ci != QStringLiteral("0");
}

// xmllint's complaints about `file` against `schema` ("ASCMHL.xsd", "ASCMHLDirectory.xsd"): empty when it validates;
// nothing when the schemas are missing outside CI.
inline std::optional<QString> problems(const QString& file, const QString& schema) {
  const QString xsd = folder() + QLatin1Char('/') + schema;
  if (!QFileInfo::exists(xsd)) {
    if (underCI()) return QStringLiteral("ASC MHL schemas missing under CI: ") + xsd;
    std::cout << "ASC MHL schemas not found at " << xsd.toStdString() << ": not validated\n";
    return std::nullopt;
  }
  QByteArray out;
  const int status =
      vantel::test::runProgram(QStringLiteral("xmllint"),
                               {QStringLiteral("--noout"), QStringLiteral("--schema"), xsd, file}, &out, 60000);
  if (status == 0) return QString();
  return QStringLiteral("xmllint (%1): ").arg(status) + QString::fromUtf8(out);
}

}  // namespace ascmhl_schemas
