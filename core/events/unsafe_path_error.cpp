#include "core/events/unsafe_path_error.h"

namespace {

// A NUL inside a message would cut it short wherever it is shown as C text.
QString printable(QString path) { return path.replace(QChar(u'\0'), QStringLiteral("\\0")); }

}  // namespace

UnsafePathError::UnsafePathError(QString path)
    : VantelError(QStringLiteral("Chemin refusé : « ") + printable(path) + QStringLiteral(" »")),
      path_(std::move(path)) {}
