#include "app/disks/shared_index.h"

#include "app/cards/library_guard.h"
#include "app/disks/time_limit.h"
#include "app/state/error_log.h"
#include "common/vantel_error.h"
#include "core/database/app_database.h"
#include "core/database/index_share.h"
#include "platform/async.h"

#include <QFileInfo>

namespace {

QString describe(const std::exception& e) {
  if (const auto* v = dynamic_cast<const VantelError*>(&e)) return v->description();
  return QString::fromUtf8(e.what());
}

// How long a look at the shared folder may take: a network share that does not answer by then counts as away.
constexpr double kLookLimit = 10;

struct Shared {
  std::optional<QString> failure;
  int added = 0;
};

}  // namespace

SharedIndex::SharedIndex(DiskInputs inputs, QObject* parent)
    : QObject(parent),
      in_(std::move(inputs).withDefaults()),
      thumbnails_(AppDatabase::appSupport() + QStringLiteral("/Thumbnails")) {}

void SharedIndex::setSharing(bool on) {
  if (sharing_ == on) return;
  sharing_ = on;
  emit sharingIndexChanged();
}

void SharedIndex::findSharedFolder() {
  const AppSettings& s = in_.settings();
  if (!s.sharedIndexFolder.isEmpty() || s.studioMode) return;
  QStringList locations;
  for (const VolumeIdentity& v : in_.volumes())
    if (v.isNetwork() && v.rootPath) locations.append(*v.rootPath);
  if (locations.isEmpty()) return;
  // Listing a network share may hang as long as the share does; it never holds the window.
  Async::run(
      this,
      [locations] {
        return TimeLimit::within(kLookLimit, [locations] { return IndexShare::find(locations); })
            .value_or(std::nullopt);
      },
      [this](std::optional<QString> found) {
        if (!found || !in_.settings().sharedIndexFolder.isEmpty() || in_.sharedFolderDeclined(*found)) return;
        in_.askSharedFolder(*found);
      });
}

void SharedIndex::shareIndex() {
  const AppSettings& s = in_.settings();
  if (!in_.db() || s.sharedIndexFolder.isEmpty() || sharing_) return;
  const QString folder = s.sharedIndexFolder;
  const bool central = s.studioMode;
  const std::optional<QDateTime> last = s.lastSharedIndex;
  setSharing(true);
  // Even looking at the folder is left to the pool: it lies on a network volume.
  Async::run(
      this,
      [db = in_.db(), folder, central, last,
       thumbnails = thumbnails_]() -> std::optional<std::pair<Shared, QDateTime>> {
        const QString shared = folder + QLatin1Char('/') + IndexShare::folderName();
        // Reachable, and when the published library was last written (invalid when it is not there).
        const std::optional<QDateTime> look =
            TimeLimit::within(kLookLimit, [folder, shared]() -> std::optional<QDateTime> {
              if (!QFileInfo::exists(folder)) return std::nullopt;
              const QFileInfo published(shared + QStringLiteral("/vantel.sqlite"));
              return published.exists() ? published.lastModified().toUTC() : QDateTime();
            }).value_or(std::nullopt);
        if (!look) return std::nullopt;
        const QDateTime& modified = *look;
        if (!central && (!modified.isValid() || (last && modified <= *last))) return std::nullopt;
        Shared out;
        try {
          if (central)
            IndexShare::publish(*db, thumbnails, folder);
          else
            out.added = IndexShare::receive(shared, *db, thumbnails);
        } catch (const std::exception& e) {
          out.failure = describe(e);
        }
        // The central computer's describer may have written English keywords: the search here finds them in French
        // from this reception on. Its failure is the guard's to tell and does not undo the reception.
        if (!central && !out.failure)
          LibraryGuard::dbTry(QStringLiteral("mots-clés en français"), [&] { return db->frenchifyAIKeywords(); });
        return std::make_pair(out, modified);
      },
      [this, central](std::optional<std::pair<Shared, QDateTime>> result) {
        setSharing(false);
        if (!result) return;
        const auto& [out, modified] = *result;
        if (out.failure) {
          ErrorLog::append(QStringLiteral("Cartographie partagée : ") + *out.failure);
          return;
        }
        const QDateTime stamp = central ? QDateTime::currentDateTimeUtc() : modified;
        in_.changeSettings([&](AppSettings& s) { s.lastSharedIndex = stamp; });
        if (central) return;
        in_.bumpIndexVersion();
        if (out.added <= 0) return;
        Notifier::Notification n;
        n.title = QStringLiteral("Inventaire de l'ordinateur central reçu");
        n.body = QString::number(out.added) + QStringLiteral(" fichier(s) ajouté(s) à la recherche.");
        n.sound = QStringLiteral("Glass");
        in_.notify(n);
      });
}

void SharedIndex::shootInventory(const QDateTime& now) {
  if (!in_.event()) return;
  const AppSettings& s = in_.settings();
  if (!s.studioMode || !s.lastSharedIndex || s.lastSharedIndex->secsTo(now) > centralEverySeconds) shareIndex();
}
