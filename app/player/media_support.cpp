/*
 * Finds out once whether clips can be played, by running a small program that makes a player in
 * its own process. The first whenKnown starts the trial on a separate thread; its result returns
 * to the main thread in finish, which sets the state and signals it. Callers that came in the
 * meantime wait on that signal, later ones are answered from the stored state.
 */
#include "app/player/media_support.h"

#include "app/state/error_log.h"
#include "core/ingest/run_tool.h"
#include "core/ingest/tool_paths.h"
#include "platform/async.h"

#include <QFileInfo>
#include <QPointer>

#include <exception>

namespace {

constexpr double checkTimeout = 20;  // seconds; a backend that hangs this long would hang the player too

}  // namespace

MediaSupport::MediaSupport(QObject* parent) : QObject(parent) {}

void MediaSupport::chooseBackend() {
  // The default backend of this Qt (GStreamer) crashes without its plugins; FFmpeg is the one installed and tried.
  if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

QString MediaSupport::backendName() {
  const QString chosen = qEnvironmentVariable("QT_MEDIA_BACKEND");
  if (chosen.isEmpty() || chosen == QLatin1String("ffmpeg")) return QStringLiteral("FFmpeg");
  if (chosen == QLatin1String("gstreamer")) return QStringLiteral("GStreamer");
  return chosen;
}

QString MediaSupport::unavailableText() {
  return QStringLiteral("Lecture impossible sur cet ordinateur : le lecteur vidéo (Qt Multimedia avec ") +
         backendName() + QStringLiteral(") ne démarre pas. Le reste de la fiche reste disponible.");
}

QString MediaSupport::undecodableText() {
  return QStringLiteral("Lecture impossible : ce fichier ne peut pas être décodé sur cet ordinateur.");
}

QString MediaSupport::silentText() { return QStringLiteral("Aucune sortie audio : le clip est lu sans le son."); }

std::optional<QString> MediaSupport::checkProgram() {
  const QString name = QStringLiteral("vantel-media-check");
  const QString tools = ToolPaths::toolsFolder();
  // The section call drops the last part of the path, so /opt/app/tools also has /opt/app
  // searched.
  if (auto found = ToolPaths::findIn(name, tools, {tools.section(QLatin1Char('/'), 0, -2)})) return found;
#ifdef MEDIA_CHECK_BUILT
  if (auto found = ToolPaths::findIn(name, {}, {QFileInfo(QStringLiteral(MEDIA_CHECK_BUILT)).path()})) return found;
#endif
  return ToolPaths::findIn(name, {}, ToolPaths::systemFolders());
}

void MediaSupport::whenKnown(QObject* context, std::function<void()> then) {
  if (state_ == State::unknown) start();
  if (known()) {
    // Posted even when the answer is known, so `then` does not run inside the caller's own call.
    Async::post(context, std::move(then));
    return;
  }
  QPointer<QObject> guard(context);
  // The handler needs its own connection to end it after one answer, but that exists only once
  // connect has returned; the shared pointer lets it be filled in afterwards.
  auto link = std::make_shared<QMetaObject::Connection>();
  *link = connect(this, &MediaSupport::stateChanged, this, [this, guard, had = context != nullptr, then, link] {
    if (!known()) return;
    disconnect(*link);
    // A null guard alone could mean that no context was given or that it was destroyed; `had`
    // tells the two apart.
    if (had && !guard) return;
    then();
  });
}

void MediaSupport::start() {
  // Set before the thread starts, so a second whenKnown during the trial does not start another.
  state_ = State::checking;
  chooseBackend();
  // On a thread of its own: the shared pool may be full of long picture work, and the first clip waits for this.
  trial_.run([this] {
    QString why;
    if (const std::optional<QString> program = checkProgram()) {
      try {
        runTool(*program, {}, checkTimeout);
      } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
        // An empty reason stands for success below, so a failure without a message must be given
        // one.
        if (why.isEmpty()) why = QStringLiteral("le lecteur vidéo ne répond pas");
      }
    } else {
      why = QStringLiteral("le programme vantel-media-check est introuvable");
    }
    Async::fromWorker(this, [this, why] { finish(why.isEmpty(), why); });
  });
}

void MediaSupport::finish(bool usable, const QString& why) {
  state_ = usable ? State::ready : State::unavailable;
  problem_ = usable ? QString() : unavailableText();
  if (!usable) ErrorLog::append(QStringLiteral("Lecture vidéo impossible : ") + why);
  emit stateChanged();
}
