/*
 * Runs proxy making as chains of background jobs whose completions start the next job. queue()
 * routes the clips on a worker, start() hands folders to Proxy Generator and opens a batch for
 * ffmpeg, step() makes one file at a time, and finish() reports the summary, after a Resolve run
 * when one was requested. resume() drives a separate, quieter chain over pairs such as those
 * missing() finds. The live settings are read before each file, so turning proxy making off ends a
 * chain at its next step. A batch's state lives in a shared Batch that the callbacks keep alive.
 */
#include "app/editing/proxy_jobs.h"

#include "app/editing/proxy_generator_launcher.h"
#include "core/ingest/media_kind.h"
#include "core/integrations/proxy_maker.h"
#include "platform/async.h"
#include "platform/file_io.h"

#include <QDir>

#include <algorithm>
#include <variant>

// One batch of ffmpeg proxies, from its queueing to its summary.
struct ProxyJobs::Batch {
  QString projectFolder;
  QList<ProxyRouting::Pair> pairs;
  std::function<void(const QString&)> report;
  bool rawNote = false;
  std::optional<ResolvePrepRequest> request;
  // Both the index of the pair to make and the number of pairs already dealt with, which is what
  // the progress text shows.
  qsizetype next = 0;
  qsizetype failures = 0;
  QStringList notWhole;            // what each clip that cannot be read to its end says
  QMap<QString, QString> proxies;  // clip → its proxy
};

ProxyJobs::ProxyJobs(Host host, QObject* parent)
    : QObject(parent), host_(std::move(host)), launcher_(std::make_unique<ProxyGeneratorLauncher>()) {}

ProxyJobs::~ProxyJobs() = default;

void ProxyJobs::setLauncher(std::unique_ptr<ProxyGeneratorLauncher> launcher) { launcher_ = std::move(launcher); }

void ProxyJobs::setMaker(Maker maker) { maker_ = std::move(maker); }

// Builds a function that holds its own copies and no pointer to this object, so a worker can call
// it. A maker set through setMaker replaces the default entirely, length lookup included.
ProxyJobs::Maker ProxyJobs::makerNow() const {
  if (maker_) return maker_;
  auto lengthOf = host_.clipLengths ? host_.clipLengths() : nullptr;
  return [lengthOf = std::move(lengthOf)](const QString& source, const QString& proxy) {
    std::optional<double> seconds;
    try {
      if (lengthOf) seconds = lengthOf(source);
    } catch (const std::exception&) {
      // An unread length keeps the least limit.
    }
    return ProxyMaker::make(source, proxy, seconds);
  };
}

// With 3 made, 1 failed and the RAW note, the text is "Proxys prêts dans 8-PROXY : 3, 1 en échec ·
// RAW confiés à Proxy Generator".
QString ProxyJobs::summary(qsizetype made, qsizetype failed, bool rawNote, const QStringList& notWhole) {
  QString text = QStringLiteral("Proxys prêts dans 8-PROXY : ") + QString::number(made);
  if (failed > 0) text += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" en échec");
  for (const QString& clip : notWhole) text += QStringLiteral(" · ") + clip;
  if (rawNote) text += QStringLiteral(" · RAW confiés à Proxy Generator");
  return text;
}

void ProxyJobs::queue(const QString& projectFolder, const QStringList& relativePaths,
                      const std::optional<ResolvePrepRequest>& request, std::function<void(const QString&)> report) {
  const AppSettings settings = host_.settings();
  // With proxy making off, nothing is routed and `report` is not called.
  if (!settings.launchProxyGenerator) return;
  // An empty callback becomes one that does nothing, so the later steps can call it without
  // testing it.
  if (!report) report = [](const QString&) {};
  // Routing looks for each clip's proxy on its disk, which may be slow to answer: never on the main thread.
  ++routing_;
  Async::run(
      this,
      [projectFolder, relativePaths, engine = settings.proxyEngine] {
        return ProxyRouting::route(projectFolder, relativePaths, engine);
      },
      [this, projectFolder, request, report = std::move(report)](const ProxyRouting::Work& work) {
        // Lowered before start(), so routing() covers the search for proxies and not their making.
        --routing_;
        start(projectFolder, work, request, report);
      });
}

void ProxyJobs::start(const QString& projectFolder, const ProxyRouting::Work& work,
                      const std::optional<ResolvePrepRequest>& request,
                      const std::function<void(const QString&)>& report) {
  // Looked up once per queue, so the hand-over and the RAW note agree. Without the application,
  // the folders meant for it are left alone and the note stays off.
  const bool generator = launcher_->appURL().has_value();
  if (generator) {
    for (const QString& folder : work.blackmagicFolders)
      launcher_->watchAndLaunch(folder, this, [this](const std::optional<QString>& message) {
        // A failed hand-over goes to the host's message area and not to the batch's own `report`,
        // whose text is replaced as the batch progresses.
        if (message && host_.report) host_.report(*message);
      });
  }
  const bool rawNote = generator && !work.blackmagicFolders.isEmpty();
  if (!work.ffmpeg.isEmpty()) {
    auto batch = std::make_shared<Batch>();
    batch->projectFolder = projectFolder;
    batch->pairs = work.ffmpeg;
    batch->report = report;
    batch->rawNote = rawNote;
    batch->request = request;
    batch->report(QStringLiteral("Proxys : 0 / ") + QString::number(batch->pairs.size()) + QStringLiteral("…"));
    step(batch);
  } else if (rawNote) {
    // Sent only when ffmpeg has nothing to do; otherwise the batch summary carries the RAW note.
    // With neither kind of work, nothing is reported.
    report(QStringLiteral("Proxys confiés à Blackmagic Proxy Generator (dossier « Proxy » à côté des fichiers)") +
           host_.proxyDiskHint());
  }
}

// Makes the pair at `next` on a worker, then calls itself from the completion, so a batch has one
// encode under way at a time. Stopping early because the setting went off still leads to finish(),
// which sums up what was done so far.
void ProxyJobs::step(const std::shared_ptr<Batch>& batch) {
  if (batch->next == batch->pairs.size() || !host_.settings().launchProxyGenerator) {
    finish(batch);
    return;
  }
  const ProxyRouting::Pair pair = batch->pairs[batch->next];
  Async::run(
      this,
      [maker = makerNow(), pair]() -> std::variant<bool, QString, std::monostate> {
        // The three outcomes stay apart: a bool when the maker returned, a text when the clip
        // cannot be read to its end, and monostate for other errors.
        try {
          return maker(pair.source, pair.proxy);
        } catch (const ProxyMaker::ClipNotWhole& e) {
          return e.description();
        } catch (const std::exception&) {
          return std::monostate();
        }
      },
      [this, batch, pair](const std::variant<bool, QString, std::monostate>& outcome) {
        const bool* made = std::get_if<bool>(&outcome);
        if (!made) {
          // Clips that are not whole count here too, so one such clip appears both in the "en
          // échec" number and as its own text in the summary.
          ++batch->failures;
          // A clip cut short is the user's to look at on its card, not an encoder's failure to retry.
          if (const QString* why = std::get_if<QString>(&outcome)) batch->notWhole.append(*why);
        } else if (*made || ProxyMaker::madeFrom(pair.proxy) == QDir::cleanPath(pair.source)) {
          // A proxy found already made counts only when it was made from this very clip: A001.MXF must not be
          // paired with the proxy of A001.MP4.
          batch->proxies.insert(pair.source, pair.proxy);
        }
        // Advances whatever the outcome, so a failed pair is not tried again in this batch and the
        // chain reaches its end.
        ++batch->next;
        batch->report(QStringLiteral("Proxys : ") + QString::number(batch->next) + QStringLiteral(" / ") +
                      QString::number(batch->pairs.size()) + QStringLiteral("…"));
        step(batch);
      });
}

void ProxyJobs::finish(const std::shared_ptr<Batch>& batch) {
  const QString text = summary(batch->proxies.size(), batch->failures, batch->rawNote, batch->notWhole);
  // Captures the batch by value, because it may run long after finish() has returned, when the
  // Resolve run ends. The summary is reported before the signal goes out.
  auto end = [this, batch](const QString& text) {
    batch->report(text + (host_.proxyDiskHint ? host_.proxyDiskHint() : QString()));
    emit batchFinished(batch->projectFolder);
  };
  // Resolve is run only when there is a request, at least one proxy to link and a function to run
  // it with; otherwise the summary closes the batch.
  if (!batch->request || batch->proxies.isEmpty() || !host_.runResolve) {
    end(text);
    return;
  }
  ResolvePrepRequest request = *batch->request;
  // Filled in before sharedResolve, so that function receives the request with its proxies.
  request.proxies = batch->proxies;
  if (host_.sharedResolve) request = host_.sharedResolve(request);
  Async::run(
      this, [run = host_.runResolve, request] { return run(request); },
      [text, end](const EditingApps::ResolveOutcome& outcome) {
        // A text is the success case of the outcome; the other case is a ResolvePrepError, whose
        // description goes into the summary.
        if (std::holds_alternative<QString>(outcome))
          end(text + QStringLiteral(" · reliés dans Resolve"));
        else
          end(text + QStringLiteral(" · pas encore reliés dans Resolve (") +
              std::get<ResolvePrepError>(outcome).description() + QStringLiteral(")"));
      });
}

QList<ProxyRouting::Pair> ProxyJobs::missing(const QList<AppDatabase::PendingBackup>& ingests,
                                             const QSet<QString>& mountedUUIDs) {
  QList<ProxyRouting::Pair> pairs;
  QSet<QString> seen;
  for (const AppDatabase::PendingBackup& ingest : ingests) {
    // Skipped before any path is tested, so imports whose work disk is not mounted cost no disk
    // access.
    if (!mountedUUIDs.contains(ingest.workUUID)) continue;
    QString root = ingest.workRoot;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
    // A root of "/" is emptied first, giving "/Film" and not "//Film"; "/mnt/work//" has already
    // lost its slashes and gives "/mnt/work/Film".
    const QString projectFolder = (root == QStringLiteral("/") ? QString() : root) + QLatin1Char('/') + ingest.project;
    for (const QString& target : ingest.relativeTargets) {
      const QString source = projectFolder + QLatin1Char('/') + target;
      if (seen.contains(source)) continue;
      // Recorded before the tests below, so a clip listed by two imports is examined once even
      // when it is rejected.
      seen.insert(source);
      // Tests on the name come first; the disk is asked only about video clips that ffmpeg can
      // encode.
      if (MediaKinds::kindForPath(target) != MediaKind::video || !ProxyMaker::canEncode(target)) continue;
      const std::optional<QString> proxy = ProxyMaker::proxyPath(projectFolder, target);
      if (!proxy || FileIO::exists(*proxy) || !FileIO::exists(source)) continue;
      pairs.append({source, *proxy});
    }
  }
  return pairs;
}

std::optional<double> ProxyJobs::clipLength(const AppDatabase& db, const QList<VolumeIdentity>& volumes,
                                            const QString& source) {
  const QString clip = QDir::cleanPath(source);
  for (const VolumeIdentity& v : volumes) {
    if (!v.rootPath) continue;
    const QString root = QDir::cleanPath(*v.rootPath);
    // The slash keeps "/mnt/card2/C1.mov" off the volume "/mnt/card". For "/mnt/card/A/C1.mov" the
    // library is asked for "A/C1.mov". A root of "/" already ends in a slash.
    const QString prefix = root == QStringLiteral("/") ? root : root + QLatin1Char('/');
    if (!clip.startsWith(prefix)) continue;
    // A missing or zero duration does not end the search: the next row, then the next volume
    // containing the path, may still hold one.
    for (const FileRow& row : db.filesAt(v.uuid, {clip.mid(prefix.size())}))
      if (row.file.duration && *row.file.duration > 0) return row.file.duration;
  }
  return std::nullopt;
}

void ProxyJobs::resume(const QList<ProxyRouting::Pair>& pairs) {
  if (resuming_ || pairs.isEmpty()) return;
  resuming_ = true;
  // A shared copy, because the steps outlive this call and the caller's list.
  auto sorted = std::make_shared<QList<ProxyRouting::Pair>>(pairs);
  std::stable_sort(sorted->begin(), sorted->end(),
                   [](const ProxyRouting::Pair& a, const ProxyRouting::Pair& b) { return a.source < b.source; });
  resumeStep(sorted, 0, 0);
}

void ProxyJobs::resumeStep(const std::shared_ptr<QList<ProxyRouting::Pair>>& pairs, qsizetype at, int made) {
  if (at == pairs->size() || !host_.settings().launchProxyGenerator) {
    // Cleared before the signal, so a slot connected directly to resumed() can start another
    // resume.
    resuming_ = false;
    if (made >= 1) emit resumed(made);
    return;
  }
  const ProxyRouting::Pair pair = (*pairs)[at];
  Async::run(
      this,
      [maker = makerNow(), pair] {
        try {
          // A proxy that already stood gives false, like an error, so the final count holds only
          // files made now.
          return maker(pair.source, pair.proxy);
        } catch (const std::exception&) {
          return false;  // silent in a resume
        }
      },
      [this, pairs, at, made](bool now) { resumeStep(pairs, at + 1, made + (now ? 1 : 0)); });
}
