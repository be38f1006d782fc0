#include "app/model/library_model.h"

#include "app/cards/library_guard.h"
#include "app/model/assign.h"
#include "core/database/app_database.h"
#include "core/database/database_error.h"
#include "core/library/library.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/private_file.h"

#include <QStorageInfo>

namespace {

std::function<void()>& openHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void LibraryModel::setOpenHook(std::function<void()> hook) { openHook() = std::move(hook); }

void LibraryModel::open(std::function<std::optional<QString>()> first) {
  opening_ = true;
  struct Opened {
    std::shared_ptr<AppDatabase> db;
    QStringList problems;
  };
  // Opening runs the migrations: on a large library or a slow disk that is long, so never on the window's thread.
  Async::run(
      this,
      [first = std::move(first), hook = openHook()] {
        Opened r;
        if (first)
          if (const std::optional<QString> failure = first()) r.problems << *failure;
        if (hook) hook();
        // The catalogue of every disk and project, and the files beside it, are the user's alone.
        const QString folder = AppDatabase::appSupport();
        const QString afterwards = QStringLiteral(
            ". Quitte et relance Vantel ; si ça continue, restaure une copie (Mes disques › Copie de la mémoire de "
            "l'app).");
        // Put on an external disk that is not plugged in: a library made now would stand, empty, in the disk's place
        // on this computer and hide the real one once the disk is back.
        if (const std::optional<QString> disk = AppPaths::absentDisk(folder)) {
          r.problems << QStringLiteral("Mémoire de l'app inaccessible : le disque « ") + *disk +
                            QStringLiteral(" » où elle se trouve n'est pas branché, branche-le") + afterwards;
          return r;
        }
        PrivateFile::folder(folder);
        try {
          r.db = Library::open(folder + QStringLiteral("/vantel.sqlite"));
        } catch (const std::exception& e) {
          // A full disk makes SQLite fail in many ways: the room left tells it apart from a damaged file.
          const QStorageInfo disk(folder);
          const std::optional<qint64> room =
              disk.isValid() ? std::optional<qint64>(disk.bytesAvailable()) : std::nullopt;
          r.problems << QStringLiteral("Mémoire de l'app inaccessible : ") + DatabaseError::describe(e, room) +
                            afterwards;
        }
        PrivateFile::closeEntries(folder);  // the library made now, and what an earlier run left open
        return r;
      },
      [this](Opened r) {
        db_ = std::move(r.db);
        openProblems_ = r.problems;
        opening_ = false;
        if (db_) bumpIndexVersion();
        emit opened();
      });
}

void LibraryModel::repairInBackground() {
  if (!db_) return;
  Async::run([db = db_] {
    LibraryGuard::dbTry(QStringLiteral("projets numérotés vides"), [&] { return db->removeEmptyNumberedProjects(); });
    LibraryGuard::dbTry(QStringLiteral("mots-clés en français"), [&] { return db->frenchifyAIKeywords(); });
  });
}

void LibraryModel::bumpIndexVersion() {
  ++indexVersion_;
  emit indexVersionChanged();
}

void LibraryModel::setEvent(const std::optional<EventRecord>& event) {
  if (assign(event_, event)) emit eventChanged();
}
