/*
 * Switches opening at log-in on and off by writing, deleting or reading one desktop file in the
 * user's autostart folder. Nothing is cached: each call looks at the file again, so a change made
 * to it by the desktop counts too.
 */
#include "platform/login_item.h"
#include "platform/file_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace LoginItem {

namespace {
QString entryPath() {
  return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
         QStringLiteral("/autostart/vantel-studio.desktop");
}

// Quoting of the Exec key: the path in double quotes, with its quotes, backslashes, "$" and "`" escaped.
QString quotedExec(const QString& path) {
  QString escaped;
  for (QChar c : path) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') || c == QLatin1Char('`'))
      escaped += QLatin1Char('\\');
    escaped += c;
  }
  // The backslashes are doubled last because a desktop file is unescaped twice, first as a string
  // value, then as a quoted argument: /opt/a$b is written as "/opt/a\\$b", and a single backslash
  // in the path ends up as four.
  return QLatin1Char('"') + escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")) + QLatin1Char('"');
}
}  // namespace

bool registerApp(QString* error) {
  const QString path = entryPath();
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    if (error) *error = QStringLiteral("le dossier %1 ne peut pas être créé").arg(QFileInfo(path).absolutePath());
    return false;
  }
  const QString text =
      QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
          .arg(QCoreApplication::applicationName(), quotedExec(QCoreApplication::applicationFilePath()));
  return FileIO::replaceWhole(path, text.toUtf8(), error);
}

bool unregisterApp(QString* error) {
  QFile file(entryPath());
  if (!file.exists() || file.remove()) return true;
  if (error) *error = file.errorString();
  return false;
}

bool isEnabled() {
  QFile file(entryPath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = file.readAll();
  // The leading newline ties each key to the start of a line; a file with neither line counts as
  // enabled.
  return !text.contains("\nHidden=true") && !text.contains("\nX-GNOME-Autostart-enabled=false");
}

}  // namespace LoginItem
