#pragma once

#include "common/vantel_error.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <optional>

// Starting over without losing anything: a request file left in the application folder, carried out at the next
// launch by moving every entry of the folder into a dated "Anciennes données …" folder beside them.
namespace AppDataReset {

class Error : public VantelError {
 public:
  using VantelError::VantelError;
};

inline const QString requestName = QStringLiteral("recommencer-a-zero.json");
inline const QString asidePrefix = QStringLiteral("Anciennes données ");
// Never moved.
const QSet<QString>& keep();

// Makes the folder when missing, then writes "{}" to the request file atomically. Throws Error.
void request(const QString& folder);
bool isRequested(const QString& folder);
// The aside folder when a request was carried out, none when there was no request. Throws Error.
std::optional<QString> performIfRequested(const QString& folder, const QDateTime& now);
// Moves every entry but the kept ones and earlier aside folders into a new aside folder. Throws Error on the first
// failure; what was moved stays moved.
QString moveAside(const QString& folder, const QDateTime& now);

}  // namespace AppDataReset
