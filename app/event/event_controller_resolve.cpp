// New media of the event handed to Resolve by themselves.
#include "app/event/event_controller.h"
#include "app/model/settings_model.h"
#include "core/events/mirror_sync.h"
#include "core/events/studio_sync.h"
#include "core/ingest/media_kind.h"
#include "platform/async.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>

// What one hand-off carries from step to step.
struct EventController::ResolveFiles {
  QString dir;
  QString editor;
  EventRecord event;
  bool ready = false;   // Resolve and its scripting library are there
  bool listed = false;  // the project folder could be read whole
  QList<MirrorSync::Entry> kept;
  qint64 signature = 0;
  QList<MirrorSync::Entry> settled;
  ResolvePrepRequest request;
};

namespace {

// Still pictures and sounds Resolve takes that the media kinds do not count as footage.
const QSet<QString>& resolveExtensions() {
  static const QSet<QString> extensions{QStringLiteral("png"),  QStringLiteral("tif"), QStringLiteral("tiff"),
                                        QStringLiteral("psd"),  QStringLiteral("exr"), QStringLiteral("aif"),
                                        QStringLiteral("aiff"), QStringLiteral("m4a")};
  return extensions;
}

bool handedToResolve(const QString& path) {
  const QStringList& folders = StudioSync::mediaFolders();
  if (std::none_of(folders.cbegin(), folders.cend(), [&](const QString& f) { return path.startsWith(f); }))
    return false;
  if (!StudioSync::isShared(path)) return false;
  // Hidden files travel with the project, but an editor's bins show what the folders show.
  const QStringList parts = path.split(QLatin1Char('/'));
  if (std::any_of(parts.cbegin(), parts.cend(), [](const QString& p) { return p.startsWith(QLatin1Char('.')); }))
    return false;
  const QString extension = QFileInfo(path).suffix().toLower();
  switch (MediaKinds::kindForExtension(extension)) {
    case MediaKind::video:
    case MediaKind::photo:
    case MediaKind::audio: return true;
    case MediaKind::sidecar:
    case MediaKind::ignored: break;
  }
  return resolveExtensions().contains(extension);
}

// Paths and sizes in order: what Resolve was last handed, for this run of the application.
qint64 signatureOf(const QList<MirrorSync::Entry>& entries) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const MirrorSync::Entry& e : entries) {
    hash.addData(e.relativePath.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QByteArray::number(e.size));
    hash.addData(QByteArrayView("\n", 1));
  }
  const QByteArray digest = hash.result();
  qint64 value = 0;
  std::memcpy(&value, digest.constData(), sizeof value);
  return value == 0 ? 1 : value;  // 0 stands for "nothing handed over yet"
}

}  // namespace

void EventController::resolveAutoImport() {
  if (!parts_.settings.settings().resolveAutoAdd || resolveImporting_) return;
  const std::optional<EventRecord> ev = event();
  if (!ev) return;
  const std::optional<QString> dir = projectDir(ev->workUUID);
  if (!dir) return;
  resolveImporting_ = true;
  auto files = std::make_shared<ResolveFiles>();
  files->dir = *dir;
  files->editor = editorName();
  files->event = *ev;
  const quint64 generation = generation_;
  // Whether Resolve is there is a look at the disk too: it is asked with the listing.
  Async::run(
      this,
      [files, ready = services_.resolveReady] {
        files->ready = ready && ready();
        if (!files->ready) return;
        MirrorSync::Listing listing;
        try {
          listing = MirrorSync::list(files->dir);
        } catch (const std::exception&) {
          return;  // a folder read in part is not the project's media: the next minute looks again
        }
        files->listed = true;
        for (const MirrorSync::Entry& e : std::as_const(listing))
          if (handedToResolve(e.relativePath)) files->kept.append(e);
        std::sort(files->kept.begin(), files->kept.end(), [](const MirrorSync::Entry& a, const MirrorSync::Entry& b) {
          return a.relativePath < b.relativePath;
        });
        files->signature = signatureOf(files->kept);
      },
      [this, generation, files] { resolveListed(generation, files); });
}

void EventController::resolveListed(quint64 generation, const std::shared_ptr<ResolveFiles>& files) {
  if (generation != generation_ || !files->ready || !files->listed || files->signature == resolveSignature_) {
    resolveImporting_ = false;
    return;
  }
  Async::run(
      this,
      [files, wait = std::chrono::milliseconds(delays_.stableMs)] {
        files->settled = MirrorSync::stable(files->kept, files->dir, wait);
        ResolvePrepRequest& r = files->request;
        r.projectName = files->event.project;
        r.timelineWidth = 3840;
        r.timelineHeight = 2160;
        r.fps = 25.0;
        r.onlyIfOpen = true;
        for (const MirrorSync::Entry& e : std::as_const(files->settled)) {
          const qsizetype slash = e.relativePath.lastIndexOf(QLatin1Char('/'));
          const QString bin = files->editor + QLatin1Char('/') + e.relativePath.left(slash);
          r.bins[bin].append(files->dir + QLatin1Char('/') + e.relativePath);
        }
      },
      [this, generation, files] { resolveSettled(generation, files); });
}

void EventController::resolveSettled(quint64 generation, const std::shared_ptr<ResolveFiles>& files) {
  if (generation != generation_) {
    resolveImporting_ = false;
    return;
  }
  ResolvePrepRequest& request = files->request;
  if (!request.bins.isEmpty() && services_.resolveMarks) request = services_.resolveMarks(request);
  if (services_.sharedResolve) request = services_.sharedResolve(request);
  if (request.bins.isEmpty() || !services_.runResolve) {
    resolveRan(generation, files, Services::ResolveOutcome{true, QString(), false});
    return;
  }
  Async::run(
      this, [run = services_.runResolve, request] { return run(request); },
      [this, generation, files](const Services::ResolveOutcome& outcome) { resolveRan(generation, files, outcome); });
}

void EventController::resolveRan(quint64 generation, const std::shared_ptr<ResolveFiles>& files,
                                 const Services::ResolveOutcome& outcome) {
  resolveImporting_ = false;
  if (generation != generation_) return;
  if (!outcome.ok) {
    assign(resolveImportStatus_, std::optional<QString>(outcome.message));
    // Resolve shows another project: the pending table hands it over once this one is open.
    if (outcome.otherProjectOpen && services_.addResolvePending) services_.addResolvePending(files->request);
    return;
  }
  // Files still being written wait for a later pass: the signature moves only once every file went.
  if (files->settled.size() == files->kept.size()) resolveSignature_ = files->signature;
  if (!outcome.message.isEmpty()) assign(resolveImportStatus_, std::optional<QString>(outcome.message));
  if (outcome.message.contains(QStringLiteral("importé")) && !outcome.message.contains(QStringLiteral(": 0 clip")))
    note(QStringLiteral("Resolve : ") + outcome.message, 0);
}
