#include "app/cards/library_guard.h"

#include "app/cards/stopped_import.h"
#include "app/cards/user_notices.h"
#include "app/state/error_log.h"
#include "core/database/database_error.h"
#include "platform/app_paths.h"

#include <QStorageInfo>

#include <sqlite3.h>

#include <atomic>

namespace {

std::atomic<bool> dbErrorShown{false};

}  // namespace

namespace LibraryGuard {

bool noticeShown() { return dbErrorShown.load(); }

QString onScreen(const QString& label, const std::exception& error, Copies copies) {
  // A full disk makes SQLite fail in many ways: the room left on the library's disk tells it apart.
  const QString folder = AppPaths::appSupport();
  const QStorageInfo disk(folder);
  const std::optional<qint64> room = disk.isValid() ? std::optional<qint64>(disk.bytesAvailable()) : std::nullopt;
  QString why = DatabaseError::describe(error, room);
  // The user has cards and disks of their own in hand: the full one here is the one the library is on.
  if (why == DatabaseError::codeText(SQLITE_FULL) && !AppPaths::underMountRoots(folder))
    why = QStringLiteral("le disque de l'ordinateur est plein, libère de la place dessus");
  return QStringLiteral("Mémoire de l'app : une information n'a pas pu être enregistrée (") + label +
         QStringLiteral(" : ") + why + QStringLiteral("). ") +
         (copies == Copies::verified
              ? QStringLiteral("Tes copies sont bien faites et vérifiées ; la liste de l'app peut être incomplète.")
              : QStringLiteral("La liste de l'app peut être incomplète."));
}

void failed(const QString& label, const std::exception& error, Copies copies) {
  ErrorLog::append(label + QStringLiteral(" : ") + StoppedImport::describe(error));
  if (dbErrorShown.exchange(true)) return;
  UserNotice notice;
  notice.title = QStringLiteral("Mémoire de l'app");
  notice.body = QStringLiteral("Une information n'a pas pu être enregistrée (") + label + QStringLiteral("). ") +
                (copies == Copies::verified
                     ? QStringLiteral("Tes copies sont bien faites et vérifiées ; la liste de l'app peut être "
                                      "incomplète.")
                     : QStringLiteral("La liste de l'app peut être incomplète."));
  UserNotices::post(notice);
}

}  // namespace LibraryGuard
