/*
 * Builds the French message of a failed program start from the program's file name and an errno,
 * and keeps the full path and the code for callers.
 */
#include "platform/tool_launch_error.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace {

QString reasonOf(int code) {
  switch (code) {
    case ENOENT: return QStringLiteral("programme introuvable");
    case EACCES:
    case ENOEXEC: return QStringLiteral("programme non exécutable");
    case ENOMEM:
    case EAGAIN: return QStringLiteral("ressources du système épuisées");
    default: return QString::fromLocal8Bit(std::strerror(code));
  }
}

}  // namespace

// With "/opt/bin/outil" and ENOENT the text reads "Impossible de lancer outil : programme
// introuvable."
ToolLaunchError::ToolLaunchError(const QString& program, int code)
    : VantelError(QStringLiteral("Impossible de lancer ") + QFileInfo(program).fileName() + QStringLiteral(" : ") +
                  reasonOf(code) + QLatin1Char('.')),
      program_(program),
      code_(code) {}
