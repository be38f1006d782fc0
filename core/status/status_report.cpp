#include "core/status/status_report.h"

QJsonObject StatusReport::DiskProject::toJson() const {
  return {{QStringLiteral("name"), name}, {QStringLiteral("bytes"), bytes}};
}
