/*
 * Carries out a requested reset in two steps: the data folder is moved aside first, then the
 * stored settings are copied into that folder and removed. The settings are touched only once a
 * folder comes back, so a failed or absent request leaves them as they were.
 */
#include "app/diagnostics/startup_reset.h"

#include "app/state/app_settings.h"
#include "app/state/error_log.h"
#include "app/state/settings_writer.h"
#include "core/database/app_data_reset.h"
#include "platform/file_io.h"

#include <QDir>
#include <QSettings>

namespace StartupReset {

std::optional<QString> run(const QString& appSupport, const QDateTime& now, QString* failure) {
  std::optional<QString> aside;
  try {
    aside = AppDataReset::performIfRequested(appSupport, now);
  } catch (const std::exception& e) {
    // The application's own errors carry their sentence in description(); others only have what().
    const auto* v = dynamic_cast<const VantelError*>(&e);
    const QString why = v ? v->description() : QString::fromUtf8(e.what());
    ErrorLog::append(QStringLiteral("Recommencer à zéro : rangement impossible : ") + why);
    if (failure)
      *failure = QStringLiteral("Recommencer à zéro n'a pas pu se faire dans « ") +
                 QDir::toNativeSeparators(appSupport) + QStringLiteral(" » : ") + why +
                 QStringLiteral(" Rien n'est supprimé ; Vantel réessaie au prochain lancement.");
    return std::nullopt;
  }
  // No request was waiting: this is the ordinary launch, and `failure` stays untouched.
  if (!aside) return std::nullopt;
  QSettings store;
  if (store.contains(AppSettings::key)) {
    // Kept beside the data, without the pairing codes older versions held in it: no secret lies in clear there.
    FileIO::replaceWhole(*aside + QStringLiteral("/reglages-avant.json"),
                         AppSettings::withoutSecrets(store.value(AppSettings::key).toByteArray()));
    // Removed only after the copy is written, as the copy is read from this same key.
    SettingsWriter::remove(AppSettings::key);
  }
  return aside;
}

}  // namespace StartupReset
