#include "app/model/library_model.h"

#include "app/import/library_guard.h"
#include "app/model/assign.h"
#include "common/vantel_error.h"
#include "core/database/app_database.h"
#include "core/library/library.h"
#include "platform/async.h"

namespace {

QString describe(const std::exception& error) {
  if (const auto* e = dynamic_cast<const VantelError*>(&error)) return e->description();
  return QString::fromUtf8(error.what());
}

}  // namespace

std::optional<QString> LibraryModel::open() {
  try {
    db_ = Library::open(AppDatabase::appSupport() + QStringLiteral("/vantel.sqlite"));
    return std::nullopt;
  } catch (const std::exception& e) {
    db_.reset();
    return QStringLiteral("Mémoire de l'app inaccessible : ") + describe(e) +
           QStringLiteral(". Quitte et relance Vantel ; si ça continue, restaure une copie (Mes disques › Copie "
                          "de la mémoire de l'app).");
  }
}

void LibraryModel::repairInBackground() {
  if (!db_) return;
  Async::run([db = db_] {
    LibraryGuard::dbTry(QStringLiteral("projets numérotés vides"), [&] { return db->removeEmptyNumberedProjects(); });
  });
}

void LibraryModel::bumpIndexVersion() {
  ++indexVersion_;
  emit indexVersionChanged();
}

void LibraryModel::setEvent(const std::optional<EventRecord>& event) {
  if (assign(event_, event)) emit eventChanged();
}
