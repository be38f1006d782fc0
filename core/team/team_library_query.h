#pragma once

#include "core/database/database_connection.h"
#include "core/database/library_date.h"

#include <QDateTime>

#include <optional>

// Column readers shared by the team library's sources.
namespace TeamLibrary::detail {

inline std::optional<QDateTime> dateOf(const Query& q, int column) {
  const std::optional<QString> text = q.optionalText(column);
  if (!text) return std::nullopt;
  return LibraryDate::fromText(QStringView(*text));
}

}  // namespace TeamLibrary::detail
