/*
 * Exchanges sealed describing tasks with the team's directory. A tick checks its conditions on the
 * main thread, copies what the cycle needs and hands it to the pool, where answers are collected
 * first; then clips are shared when no model server was found here, or teammates are helped when
 * one was. The cycle's Round comes back to the main thread, which adds up the counters, logs the
 * error and ends the busy state. The task id recorded when a clip is shared is what later leads
 * its answer back to the file.
 */
#include "app/ai/team_ai_share.h"

#include "app/state/error_log.h"
#include "common/platform_words.h"
#include "core/schedule/heartbeat.h"
#include "core/integrations/local_ai.h"
#include "platform/async.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUuid>

#include <utility>

using namespace Qt::StringLiterals;

// What one cycle did: the counts of the steps that ended, and the error that stopped it.
struct AIShare::Round {
  int received = 0, sent = 0, helped = 0;
  QString error;
};

namespace {

// Rethrows the stored exception to sort it by type, so the pointer must hold one. Only a server
// error carries its status and code into the text.
QString errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const TeamError& e) {
    switch (e.kind) {
      case TeamError::Kind::offline: return u"annuaire injoignable"_s;
      case TeamError::Kind::wrongServer: return u"l'annuaire n'a pas le bon certificat"_s;
      case TeamError::Kind::server:
        return u"l'annuaire a répondu %1 (%2)"_s.arg(e.status).arg(QString::fromUtf8(e.code));
      default: return u"paquet de l'équipe illisible"_s;
    }
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return u"erreur inconnue"_s;
  }
}

// Frames of a clip as they are on disk; unreadable ones passed over.
QList<QByteArray> readFrames(const QList<QString>& paths) {
  QList<QByteArray> out;
  // The cut comes before the reading: an unreadable frame among the first three is not replaced by
  // the fourth.
  for (const QString& path : paths.mid(0, AIShare::framesSent)) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    // One byte past the limit is enough to tell a file that is too large from one exactly at it,
    // without reading the rest.
    const QByteArray bytes = f.read(ClipDescriber::maxReceivedBytes + 1);
    if (bytes.isEmpty() || bytes.size() > ClipDescriber::maxReceivedBytes) continue;
    out << bytes;
  }
  return out;
}

}  // namespace

QString AIShare::jobName() { return u"Descriptions partagées avec l'équipe"_s; }
QString AIShare::otherComputer() { return PlatformWords::apply(u" (autre Mac)"_s); }

AIShare::AIShare(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {
  services_.findOllama = [](const QString& preferred) { return VisionModels::find(preferred); };
  services_.describe = [](const QList<QByteArray>& images, const LocalAI& ollama, const QStringList& hints,
                          const KeywordRules& rules) { return ClipDescriber::describe(images, ollama, hints, rules); };
}

AIShare::~AIShare() = default;

void AIShare::start(Heartbeat& heartbeat) {
  // The heartbeat keeps the callback, which may outlive this object; the QPointer then reads null
  // and the beat does nothing.
  QPointer<AIShare> self(this);
  heartbeat.every(periodSeconds, jobName(), QDateTime::currentDateTimeUtc(), [self] {
    if (self) self->tick();
  });
}

void AIShare::log(const QString& text) const {
  if (host_.log)
    host_.log(text);
  else
    ErrorLog::append(text);
}

void AIShare::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit busyChanged();
}

// busy_ is tested and set on the main thread alone, so it needs no lock. An empty optional
// callback of the host counts as "no", but settings must be given.
void AIShare::tick() {
  const AppSettings settings = host_.settings();
  if (busy_ || !settings.aiDescribe || (host_.eventActive && host_.eventActive())) return;
  if (settings.teamPaused || (host_.transferRunning && host_.transferRunning())) return;
  const std::shared_ptr<AppDatabase> db = host_.db ? host_.db() : nullptr;
  const std::shared_ptr<const ThumbnailGenerator> thumbnails = host_.thumbnails ? host_.thumbnails() : nullptr;
  if (!db || !thumbnails) return;
  const std::optional<Team> team = host_.team ? host_.team() : std::nullopt;
  if (!team) return;
  const bool helpOthers = settings.aiHelpOthers && !(host_.describerRunning && host_.describerRunning());
  setBusy(true);
  // The work captures copies and shared pointers, not this: settings or services changed during a
  // cycle count from the next one.
  Async::run(
      this,
      [team = *team, db, thumbnails, settings, helpOthers, services = services_] {
        // Filled step by step outside the try: when sharing fails after collecting, the received
        // count still reaches the counters along with the error.
        Round r;
        try {
          r.received = collect(team, *db, settings.keywordRules);
          std::optional<LocalAI> ollama;
          if (settings.aiOllama && services.findOllama) ollama = services.findOllama(settings.aiOllamaModel);
          // A computer with its own model server never hands its clips out.
          if (!ollama) {
            if (settings.aiShareOwn) r.sent = share(team, *db, *thumbnails);
          } else if (helpOthers) {
            r.helped = help(team, *ollama, settings.keywordRules, services);
          }
        } catch (...) {
          r.error = errorText(std::current_exception());
        }
        return r;
      },
      [this](const Round& r) {
        received_ += r.received;
        sent_ += r.sent;
        helped_ += r.helped;
        if (r.received || r.sent || r.helped) emit countsChanged();
        if (!r.error.isEmpty()) log(u"Descriptions partagées : "_s + r.error);
        setBusy(false);
      });
}

int AIShare::share(const Team& team, AppDatabase& db, const ThumbnailGenerator& thumbnails) {
  // Tested once per round, so the bound can be passed: with 39 tasks out, 20 more may still go,
  // making 59.
  if (db.pendingAITasks() >= maxOut) return 0;
  QList<TeamTasks::Item> tasks;
  QList<std::pair<QString, qint64>> records;
  for (const FileRow& row : db.filesForHelpers(clipsPerRound)) {
    // Only thumbnails already made travel: nothing is made for the team.
    const QList<QByteArray> frames = readFrames(thumbnails.cachedFilmstrip(row, filmstripFrames));
    // A clip without cached frames still uses one of the round's 20 places.
    if (frames.isEmpty() || !row.file.id) continue;
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const TeamTasks::Request request{frames, db.keywords(*row.file.id)};
    // The binding ties the seal to the team, this computer and the task id. readRequest rebuilds
    // it from task.from and task.id, so both sides must change together.
    tasks << TeamTasks::Item{id, TeamTasks::seal(request.toJson(), team.key,
                                                 TeamTasks::requestBinding(team.team, team.computer, id))};
    records << std::pair{id, *row.file.id};
  }
  if (tasks.isEmpty()) return 0;
  // Sent before being recorded: when the directory call throws, no clip is noted as handed out.
  team.client.addTasks(tasks);
  db.recordAITasks(records);
  return int(tasks.size());
}

int AIShare::collect(const Team& team, AppDatabase& db, const KeywordRules& rules) {
  const QList<TeamTasks::Item> answers = team.client.doneTasks();
  QStringList seen;
  int stored = 0;
  for (const auto& [id, packet] : answers) {
    // Noted before the checks, so an answer to an unknown task or one that does not open is
    // acknowledged and removed too, instead of coming back at each cycle.
    seen << id;
    const std::optional<qint64> file = db.aiTaskFile(id);
    if (!file) continue;
    TeamTasks::Answer answer;
    try {
      answer = TeamTasks::open<TeamTasks::Answer>(packet, team.key, TeamTasks::answerBinding(team.team, id));
    } catch (const TeamError&) {
      continue;
    } catch (const TeamTasks::ShapeError&) {
      continue;
    }
    db.saveAIDescription(*file, answer.description, rules.pick(answer.keywords), answer.model + otherComputer());
    ++stored;
  }
  if (seen.isEmpty()) return 0;
  // Acknowledged only after the descriptions are saved, and the local records go last: when this
  // call throws, the ids still lead to their files at the next cycle.
  team.client.acknowledge(seen);
  db.removeAITasks(seen);
  return stored;
}

std::optional<TeamTasks::Request> AIShare::readRequest(const TeamTasks::Task& task, const Team& team) {
  // The bound is 3 * (8388608 / 3 * 4 + 8) + 65536 = 33,619,984 bytes, tested before the packet is
  // opened.
  if (task.packet.size() > maxTaskPacket) return std::nullopt;
  QByteArray plain;
  try {
    plain = team.key.open(task.packet, TeamTasks::requestBinding(team.team, task.from, task.id));
  } catch (const TeamError&) {
    return std::nullopt;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(plain, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonValue images = doc.object().value(u"images"_s);
  const QJsonValue hints = doc.object().value(u"hints"_s);
  if (!images.isArray() || !hints.isArray()) return std::nullopt;
  TeamTasks::Request request;
  // Counted and measured before anything is decoded: the rest of the list is never looked at.
  const QJsonArray list = images.toArray();
  // An item that is not a string refuses the whole task; a picture too large or badly encoded is
  // only passed over, though it uses one of the three places.
  for (qsizetype i = 0; i < std::min<qsizetype>(list.size(), framesSent); ++i) {
    if (!list.at(i).isString()) return std::nullopt;
    const QString text = list.at(i).toString();
    // Four base64 characters stand for three bytes: 11,184,808 characters give 8,388,606 and pass.
    if (text.size() / 4 * 3 > ClipDescriber::maxReceivedBytes) continue;
    // Without the abort option Qt skips invalid characters and would return altered bytes.
    const auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.isEmpty()) continue;
    request.images << *bytes;
  }
  for (const auto& hint : hints.toArray()) {
    if (!hint.isString()) return std::nullopt;
    request.hints << hint.toString();
  }
  return request;
}

int AIShare::help(const Team& team, const LocalAI& ollama, const KeywordRules& rules, const Services& services) {
  QList<TeamTasks::Item> answers;
  for (const TeamTasks::Task& task : team.client.takeTasks(tasksTaken)) {
    // One that does not read is left to come back to the directory when its lease ends.
    const std::optional<TeamTasks::Request> request = readRequest(task, team);
    if (!request || request->images.isEmpty() || !services.describe) continue;
    const std::optional<ClipDescriber::Result> result =
        services.describe(request->images, ollama, request->hints, rules);
    if (!result) continue;
    const TeamTasks::Answer answer{result->description, result->keywords, result->model};
    answers << TeamTasks::Item{task.id, TeamTasks::seal(answer.toJson(), team.key,
                                                        TeamTasks::answerBinding(team.team, task.id))};
  }
  if (answers.isEmpty()) return 0;
  // The answers go together after the last description, so one failed task does not hold back the
  // others, and a throw here leaves the helped count at 0.
  team.client.sendResults(answers);
  return int(answers.size());
}
