#include "app/cards/library_guard.h"

#include "app/cards/stopped_import.h"
#include "app/cards/user_notices.h"
#include "app/state/error_log.h"

#include <atomic>

namespace {

std::atomic<bool> dbErrorShown{false};

}  // namespace

namespace LibraryGuard {

bool noticeShown() { return dbErrorShown.load(); }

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
