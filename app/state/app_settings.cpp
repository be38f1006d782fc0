/*
 * Reads, repairs, migrates and writes the application's settings, kept as one JSON record under a
 * single QSettings key. visit() pairs each JSON key with its member, and the encoder, the strict
 * decoder and the set of known keys all run on it. load() filters the stored bytes through
 * ownMembers(), decodes them tolerantly, sets a copy without the pairing codes aside if a value
 * was dropped, clamps ranges, migrates, and saves when something was repaired or migrated. save()
 * puts the previous value back when the write fails, and saveInBackground() queues that same save
 * behind the other settings writes.
 */
#include "app/state/app_settings.h"

#include "app/state/error_log.h"
#include "app/state/json_coding.h"
#include "app/state/json_members.h"
#include "app/state/settings_writer.h"
#include "core/database/tolerant_settings.h"
#include "core/integrations/resolve_prep_request.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/file_io.h"
#include "common/text_fold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>

// The enumerations stored in the record, each by its stored word or number.
namespace JsonCoding::detail {

// Shared coder for the enumerations stored as words. An unknown word throws Unreadable instead of
// falling back to some enumerator, so the caller learns that the value was bad and decides what
// replaces it.
template <class E, QString (*toText)(E), std::optional<E> (*fromText)(const QString&)>
struct TextEnumCoder {
  static E read(const QJsonValue& v) {
    const std::optional<E> e = fromText(Coder<QString>::read(v));
    if (!e) throw Unreadable{};
    return *e;
  }
  static QJsonValue write(E e) { return toText(e); }
};

// The conversion functions are template arguments, so these specialisations need no body. toString
// is overloaded, and the enumeration named first selects the overload.
template <>
struct Coder<UsageProfile> : TextEnumCoder<UsageProfile, toString, usageProfileFromString> {};
template <>
struct Coder<ProxyEngine> : TextEnumCoder<ProxyEngine, toString, proxyEngineFromString> {};
template <>
struct Coder<ResolveLayout> : TextEnumCoder<ResolveLayout, toString, resolveLayoutFromString> {};
template <>
struct Coder<VolumeKind> : TextEnumCoder<VolumeKind, toString, volumeKindFromString> {};

// Does not use TextEnumCoder because StationRoles::fromJson takes the JSON value itself, not a
// string already read from it. A refused value throws here as well.
template <>
struct Coder<StationRole> {
  static StationRole read(const QJsonValue& v) {
    const std::optional<StationRole> r = StationRoles::fromJson(v);
    if (!r) throw Unreadable{};
    return *r;
  }
  static QJsonValue write(StationRole r) { return StationRoles::toJson(r); }
};

template <>
struct Coder<ResolveServerPlace> {
  static ResolveServerPlace read(const QJsonValue& v) {
    const std::optional<ResolveServerPlace> p = ResolveServerPlaces::fromJson(v);
    if (!p) throw Unreadable{};
    return *p;
  }
  static QJsonValue write(ResolveServerPlace p) { return ResolveServerPlaces::toJson(p); }
};

}  // namespace JsonCoding::detail

namespace {

// Every member under its key; `s` is the record, const or not.
template <class Settings, class F>
void visit(Settings& s, F&& f) {
  // These strings are the stored format. Renaming one makes the value already saved under the old
  // key unknown, and ownMembers() then drops it at the next load. A member without a line here is
  // neither saved nor read.
  f(QStringLiteral("workDisks"), s.workDisks);
  f(QStringLiteral("backupDisks"), s.backupDisks);
  f(QStringLiteral("archiveDisks"), s.archiveDisks);
  // The single-disk form of the work and backup roles, still read so that load() can fold it into
  // the lists above.
  f(QStringLiteral("workUUID"), s.workUUID);
  f(QStringLiteral("workFolder"), s.workFolder);
  f(QStringLiteral("backupUUID"), s.backupUUID);
  f(QStringLiteral("backupFolder"), s.backupFolder);
  f(QStringLiteral("volumeKinds"), s.volumeKinds);
  f(QStringLiteral("diskChecked"), s.diskChecked);
  f(QStringLiteral("diskLastFree"), s.diskLastFree);
  f(QStringLiteral("diskHealthOn"), s.diskHealthOn);
  f(QStringLiteral("spaceAlertGB"), s.spaceAlertGB);
  f(QStringLiteral("nightPolicy"), s.nightPolicy);
  f(QStringLiteral("sleepingDisks"), s.sleepingDisks);
  f(QStringLiteral("projectBackupDisk"), s.projectBackupDisk);
  f(QStringLiteral("backupProjects"), s.backupProjects);
  f(QStringLiteral("proxyDiskUUID"), s.proxyDiskUUID);
  f(QStringLiteral("archivedProjects"), s.archivedProjects);
  f(QStringLiteral("continuousArchive"), s.continuousArchive);
  f(QStringLiteral("parallelImports"), s.parallelImports);
  f(QStringLiteral("ejectWhenDone"), s.ejectWhenDone);
  f(QStringLiteral("rereadCard"), s.rereadCard);
  f(QStringLiteral("useCopyDate"), s.useCopyDate);
  f(QStringLiteral("writeReport"), s.writeReport);
  f(QStringLiteral("officialReport"), s.officialReport);
  f(QStringLiteral("renameCopies"), s.renameCopies);
  f(QStringLiteral("renamePattern"), s.renamePattern);
  f(QStringLiteral("renamePatternByCamera"), s.renamePatternByCamera);
  f(QStringLiteral("renameDigits"), s.renameDigits);
  f(QStringLiteral("renameStart"), s.renameStart);
  f(QStringLiteral("rushFolder"), s.rushFolder);
  f(QStringLiteral("photoFolder"), s.photoFolder);
  f(QStringLiteral("folderMemory"), s.folderMemory);
  f(QStringLiteral("rootInstead"), s.rootInstead);
  f(QStringLiteral("rawOnlyCameras"), s.rawOnlyCameras);
  f(QStringLiteral("cameraNames"), s.cameraNames);
  f(QStringLiteral("cameraOperators"), s.cameraOperators);
  f(QStringLiteral("openPanelOnCard"), s.openPanelOnCard);
  f(QStringLiteral("lastProject"), s.lastProject);
  f(QStringLiteral("lastSpeed"), s.lastSpeed);
  f(QStringLiteral("projectFolders"), s.projectFolders);
  f(QStringLiteral("templatePath"), s.templatePath);
  f(QStringLiteral("copyTemplateFiles"), s.copyTemplateFiles);
  f(QStringLiteral("subProjectsChecked"), s.subProjectsChecked);
  f(QStringLiteral("prepareResolve"), s.prepareResolve);
  f(QStringLiteral("resolveFolders"), s.resolveFolders);
  f(QStringLiteral("timelineWidth"), s.timelineWidth);
  f(QStringLiteral("timelineHeight"), s.timelineHeight);
  f(QStringLiteral("timelineFPS"), s.timelineFPS);
  f(QStringLiteral("resolveLayout"), s.resolveLayout);
  f(QStringLiteral("resolveAutoAdd"), s.resolveAutoAdd);
  f(QStringLiteral("resolveServerRole"), s.resolveServerRole);
  f(QStringLiteral("resolveServerAddress"), s.resolveServerAddress);
  f(QStringLiteral("resolveServerLibrary"), s.resolveServerLibrary);
  f(QStringLiteral("resolveBackup"), s.resolveBackup);
  f(QStringLiteral("lastResolveBackup"), s.lastResolveBackup);
  f(QStringLiteral("openCaptureOne"), s.openCaptureOne);
  f(QStringLiteral("captureOneStyle"), s.captureOneStyle);
  f(QStringLiteral("openLightroom"), s.openLightroom);
  f(QStringLiteral("neverAutoOpen"), s.neverAutoOpen);
  f(QStringLiteral("premiereXML"), s.premiereXML);
  f(QStringLiteral("launchProxyGenerator"), s.launchProxyGenerator);
  f(QStringLiteral("proxyEngine"), s.proxyEngine);
  f(QStringLiteral("proxyWatchFolder"), s.proxyWatchFolder);
  f(QStringLiteral("previewLUTPath"), s.previewLUTPath);
  f(QStringLiteral("aiDescribe"), s.aiDescribe);
  f(QStringLiteral("aiOllama"), s.aiOllama);
  f(QStringLiteral("aiOllamaModel"), s.aiOllamaModel);
  f(QStringLiteral("aiShareOwn"), s.aiShareOwn);
  f(QStringLiteral("aiHelpOthers"), s.aiHelpOthers);
  f(QStringLiteral("keywordRules"), s.keywordRules);
  f(QStringLiteral("eventRole"), s.eventRole);
  // Marks that a one-time step of load() has run. It is stored with the record because the step
  // would otherwise run at every launch and undo later choices; teamShareMigrated works the same
  // way.
  f(QStringLiteral("roleSoloMigrated"), s.roleSoloMigrated);
  f(QStringLiteral("studioMode"), s.studioMode);
  f(QStringLiteral("studioModeByEvent"), s.studioModeByEvent);
  f(QStringLiteral("studioDisks"), s.studioDisks);
  f(QStringLiteral("studioBackup"), s.studioBackup);
  f(QStringLiteral("studioProjects"), s.studioProjects);
  f(QStringLiteral("oneDiskFirst"), s.oneDiskFirst);
  f(QStringLiteral("editorName"), s.editorName);
  f(QStringLiteral("eventCameras"), s.eventCameras);
  f(QStringLiteral("eventOperators"), s.eventOperators);
  f(QStringLiteral("sharedIndexFolder"), s.sharedIndexFolder);
  f(QStringLiteral("lastSharedIndex"), s.lastSharedIndex);
  f(QStringLiteral("manualHosts"), s.manualHosts);
  f(QStringLiteral("pairingCode"), s.pairingCode);
  f(QStringLiteral("peerCodes"), s.peerCodes);
  f(QStringLiteral("archiveStation"), s.archiveStation);
  f(QStringLiteral("stationDisk"), s.stationDisk);
  f(QStringLiteral("stationFolder"), s.stationFolder);
  f(QStringLiteral("stationProject"), s.stationProject);
  f(QStringLiteral("teamSharedDisks"), s.teamSharedDisks);
  f(QStringLiteral("teamShareByDefault"), s.teamShareByDefault);
  f(QStringLiteral("teamShareMigrated"), s.teamShareMigrated);
  f(QStringLiteral("teamLabel"), s.teamLabel);
  f(QStringLiteral("teamPaused"), s.teamPaused);
  f(QStringLiteral("showTeamDisks"), s.showTeamDisks);
  f(QStringLiteral("statusPagePort"), s.statusPagePort);
  f(QStringLiteral("statusPagePublic"), s.statusPagePublic);
  f(QStringLiteral("statusPageKeyVersion"), s.statusPageKeyVersion);
  f(QStringLiteral("usageProfile"), s.usageProfile);
  f(QStringLiteral("notifyProgress"), s.notifyProgress);
  f(QStringLiteral("notifyTeam"), s.notifyTeam);
  f(QStringLiteral("notifyDone"), s.notifyDone);
  f(QStringLiteral("loginItemDefaultApplied"), s.loginItemDefaultApplied);
  f(QStringLiteral("updateCheckAtLaunch"), s.updateCheckAtLaunch);
  f(QStringLiteral("lastUpdateCheck"), s.lastUpdateCheck);
  f(QStringLiteral("lastNotesBuild"), s.lastNotesBuild);
  f(QStringLiteral("testerJournal"), s.testerJournal);
  f(QStringLiteral("testerConsentDate"), s.testerConsentDate);
  f(QStringLiteral("indexBackupFolders"), s.indexBackupFolders);
  f(QStringLiteral("lastIndexBackup"), s.lastIndexBackup);
}

// Works on whole code points, since a letter outside the basic plane takes two QChars and neither
// half would pass the test alone. Spaces and punctuation go: "fx-6 a" becomes "fx6a".
QString lettersAndNumbers(const QString& s) {
  QString out;
  for (char32_t c : s.toUcs4())
    if (QChar::isLetterOrNumber(c)) out.append(QString::fromUcs4(&c, 1));
  return out;
}

// The record's keys, optional ones included.
const QSet<QString>& recordKeys() {
  // Filled once, by visiting a default record for its names alone, so the set cannot drift from
  // what visit() reads and writes.
  static const QSet<QString> keys = [] {
    QSet<QString> names;
    AppSettings s;
    visit(s, [&names](const QString& name, auto&) { names.insert(name); });
    return names;
  }();
  return keys;
}

// One value's text read by itself; none when the parser refuses it.
std::optional<QJsonValue> parseValue(const QByteArray& text) {
  QJsonParseError error;
  // A QJsonDocument has an array or an object at its top, so a bare value is wrapped first: 12 is
  // parsed as [12] and taken back out as element 0.
  const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
  // The size check refuses text that is valid only inside the brackets: "1,2" would give two
  // elements and an empty text none.
  if (error.error != QJsonParseError::NoError || document.array().size() != 1) return std::nullopt;
  return document.array().at(0);
}

// The blob is absent only when nothing was stored; ownMembers() itself always fills it, with an
// empty object if no known member was found.
struct OwnMembers {
  std::optional<QByteArray> blob;  // what the tolerant reading is given
  QStringList unreadable;          // members of the record whose text cannot be parsed at all
};

// The stored members that belong to the record. Members it does not know are dropped here: they can never make
// its decoding fail, and carried along they made every trial of the tolerant reading copy all of them. A blob
// the parser refuses as a whole is read member by member, so one bad value costs only itself; bytes that are no
// object at all go through unchanged, to be reset as a whole.
OwnMembers ownMembers(const QByteArray& stored) {
  QJsonObject own;
  QStringList unreadable;
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
  if (error.error == QJsonParseError::NoError) {
    if (!document.isObject()) return {stored, {}};
    const QJsonObject all = document.object();
    for (const QString& name : recordKeys())
      if (const auto it = all.constFind(name); it != all.constEnd()) own.insert(name, *it);
  } else {
    const std::optional<QList<JsonMembers::Member>> members = JsonMembers::split(stored);
    if (!members) return {stored, {}};
    for (const JsonMembers::Member& member : *members) {
      const std::optional<QJsonValue> name = parseValue(member.key);
      // The key is parsed as JSON like the values, so escapes in it are resolved before it is
      // compared with the known names.
      if (!name || !name->isString() || !recordKeys().contains(name->toString())) continue;
      const QString key = name->toString();
      // When a key occurs twice, its last occurrence decides: a readable one clears an earlier
      // failure, and an unreadable one removes the value taken before it. A key is thus never both
      // in the object and in the unreadable list.
      if (const std::optional<QJsonValue> value = parseValue(member.value)) {
        own.insert(key, *value);
        unreadable.removeAll(key);
      } else {
        own.remove(key);
        if (!unreadable.contains(key)) unreadable << key;
      }
    }
  }
  // Serialised anew from the kept members, so this text parses even when the stored one did not.
  return {QJsonDocument(own).toJson(QJsonDocument::Compact), unreadable};
}

// The ranges the settings pages offer; a value written by other means is brought back into them.
bool holdToRanges(AppSettings& s) {
  bool changed = false;
  // The bounds take the member's own type, because std::clamp needs all three arguments alike and
  // the limits are converted at the call. Both ends are allowed: for parallelImports 9 becomes 4,
  // 0 becomes 1, and 4 stays without counting as a change.
  auto hold = [&changed](auto& value, std::decay_t<decltype(value)> low, std::decay_t<decltype(value)> high) {
    const auto held = std::clamp(value, low, high);
    if (held != value) {
      value = held;
      changed = true;
    }
  };
  hold(s.spaceAlertGB, 10, 4000);
  hold(s.parallelImports, 1, 4);
  hold(s.renameDigits, 1, 6);
  hold(s.statusPagePort, 0, 65535);
  hold(s.timelineWidth, ResolvePrepRequest::minTimelineSide, ResolvePrepRequest::maxTimelineSide);
  hold(s.timelineHeight, ResolvePrepRequest::minTimelineSide, ResolvePrepRequest::maxTimelineSide);
  hold(s.keywordRules.maxWords, 1, 12);
  hold(s.keywordRules.minConfidence, 0.0f, 1.0f);
  // The start is optional, and an unset one stays unset. Both times are minutes within a day, so
  // the highest is 24 * 60 - 1 = 1439.
  if (s.nightPolicy.startMinute) hold(*s.nightPolicy.startMinute, 0, 24 * 60 - 1);
  hold(s.nightPolicy.endMinute, 0, 24 * 60 - 1);
  // True tells load() that the record no longer matches the stored one and has to be saved.
  return changed;
}

}  // namespace

// Goes through the same visit() as the reading, so a member cannot be written under one key and
// looked for under another.
QJsonObject AppSettings::toJson() const {
  QJsonObject o;
  visit(*this, [&o](const QString& key, const auto& value) { JsonCoding::put(o, key, value); });
  return o;
}

// Strict reading, all or nothing: the first member that throws Unreadable costs the whole record.
// load() uses TolerantSettings instead, where a bad value can be dropped and the others kept.
std::optional<AppSettings> AppSettings::fromJson(const QJsonObject& o) {
  AppSettings s;
  try {
    // The type to decode comes from the member itself, so changing a member's type also changes
    // which stored values are accepted.
    visit(s,
          [&o](const QString& key, auto& value) { value = JsonCoding::member<std::decay_t<decltype(value)>>(o, key); });
  } catch (const JsonCoding::Unreadable&) {
    return std::nullopt;
  }
  return s;
}

// In turn with the other keys' writes: one writer, so that each key's last value is the one left in the file.
void AppSettings::saveInBackground(std::function<void(const std::optional<QString>&)> done) const {
  // The task holds its own copy of the record, so the caller may change or destroy the original
  // while the write waits its turn. The callback may be empty; otherwise it runs inside the task,
  // right after save(), with nothing on success and the message to show on failure.
  SettingsWriter::inTurn([copy = *this, done = std::move(done)] {
    const std::optional<QString> failure = copy.save();
    if (done) done(failure);
  });
}

void AppSettings::waitForSaves() { SettingsWriter::waitForWrites(); }

AppSettings AppSettings::load() {
  // Saves still waiting go first, so that the record read below is not older than the last one
  // handed to saveInBackground().
  waitForSaves();
  // The start's one read of the file for the keys the screens read: never again on the window's thread.
  SettingsWriter::load();
  QSettings store;
  SettingsWriter::keepToOwner(store);
  // A key never written is kept apart from one holding an empty value: only a stored value can be
  // set aside and repaired further down.
  const std::optional<QByteArray> stored =
      store.contains(key) ? std::optional<QByteArray>(store.value(key).toByteArray()) : std::nullopt;
  const OwnMembers own = stored ? ownMembers(*stored) : OwnMembers{};
  auto [settings, dropped] = TolerantSettings::decode(own.blob, AppSettings{});
  // These members were left out of the blob, so the decoder could not report them. Added here,
  // they are named in the log and trigger the repair like the others.
  for (const QString& name : own.unreadable)
    if (!dropped.contains(name)) dropped << name;
  std::sort(dropped.begin(), dropped.end());
  // Saved repaired at once, so the unreadable value is set aside once and not again at every launch.
  bool repaired = false;
  if (!dropped.isEmpty() && stored) {
    // The seconds in the key keep copies from different launches apart. The codes are taken out
    // because this copy stays in the file after the record itself has been rewritten.
    SettingsWriter::set(QStringLiteral("settings-avant-") + QString::number(QDateTime::currentSecsSinceEpoch()),
                        withoutSecrets(*stored));
    ErrorLog::append(QStringLiteral("Réglages : valeur(s) illisible(s) remise(s) par défaut : ") +
                     dropped.join(QStringLiteral(", ")) + QStringLiteral(" (ancien paquet gardé)"));
    repaired = true;
  }
  // Comes after the decoding because it needs typed values. A value brought back into range causes
  // a save, but it is neither logged nor set aside, as only unreadable ones are.
  if (holdToRanges(settings)) repaired = true;

  bool migrated = false;
  // Clearing this path does not cause a save by itself; the empty value reaches the file with the
  // next one, and until then each load clears it again.
  if (settings.templatePath == QDir::homePath() + QStringLiteral("/Desktop/P-vide")) settings.templatePath.clear();
  // Runs once: team sharing starts switched on only where this file exists in the support folder.
  // The flag is saved with the result, so a choice made later is not computed over again from the
  // file.
  if (!settings.teamShareMigrated) {
    settings.teamShareMigrated = true;
    settings.teamShareByDefault = QFileInfo::exists(AppPaths::appSupport() + QStringLiteral("/equipe-a-distance.json"));
    migrated = true;
  }
  // Adds the single disk only if no role in the list has its UUID, so running it again changes
  // nothing. If disk A is already listed with a folder of its own, that entry and its folder stay.
  auto fold = [](QList<DiskRole>& roles, const std::optional<QString>& uuid, const QString& folder) {
    if (uuid && std::none_of(roles.begin(), roles.end(), [&](const DiskRole& r) { return r.uuid == *uuid; }))
      roles.append({*uuid, folder});
  };
  fold(settings.workDisks, settings.workUUID, settings.workFolder);
  fold(settings.backupDisks, settings.backupUUID, settings.backupFolder);
  // Cleared once folded: left set, a disk the user later removes from the list would be added
  // again at the next load.
  settings.workUUID.reset();
  settings.backupUUID.reset();
  // Runs once, so that a central role chosen afterwards is kept. A central station with a studio
  // disk such as "net:x" stays central, while one with only other disks, or none, becomes seul.
  if (!settings.roleSoloMigrated) {
    settings.roleSoloMigrated = true;
    const bool networkStudio = std::any_of(settings.studioDisks.begin(), settings.studioDisks.end(),
                                           [](const QString& d) { return d.startsWith(QLatin1String("net:")); });
    if (settings.eventRole == StationRole::central && !networkStudio) settings.eventRole = StationRole::seul;
    migrated = true;
  }
  // One save covers the repairs and both migrations. If it fails, save() has logged the reason and
  // the corrected record is still returned for this session.
  if (migrated || repaired) settings.save();
  return settings;
}

std::optional<QString> AppSettings::save() const {
  QSettings store;
  SettingsWriter::keepToOwner(store);
  const QByteArray record = QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
  // Asked before the store is touched, so a refusal leaves the stored record as it was.
  if (const std::optional<QString> refused = SettingsWriter::noRoomFor(store.fileName(), record.size())) {
    ErrorLog::append(QStringLiteral("Réglages non enregistrés : le fichier des réglages ne peut pas être écrit (") +
                     *refused + u')');
    return notSavedText;
  }
  // Kept for the way back below; an invalid variant means that the key did not exist.
  const QVariant previous = store.value(key);
  store.setValue(key, record);
  // setValue() only changes the copy in memory. The file is written by sync(), so status() says
  // nothing about this write until then.
  store.sync();
  if (store.status() == QSettings::NoError) return std::nullopt;
  const QString why = store.status() == QSettings::AccessError
                          ? QStringLiteral("le fichier des réglages ne peut pas être écrit")
                          : QStringLiteral("le fichier des réglages est illisible");
  // Undone because QSettings keeps a value it could not write: later readers in this process would
  // get it, and the next sync would try it again, although the caller was told that nothing was
  // saved.
  if (previous.isValid())
    store.setValue(key, previous);
  else
    store.remove(key);
  ErrorLog::append(QStringLiteral("Réglages non enregistrés : ") + why);
  return notSavedText;
}

// Takes out the values of pairingCode and peerCodes in one of three ways, depending on how damaged
// the blob is: through the parser, member by member, or by searching the text. The less of it can
// be read, the less is assumed about its structure.
QByteArray AppSettings::withoutSecrets(const QByteArray& blob) {
  QJsonParseError error;
  QJsonDocument document = QJsonDocument::fromJson(blob, &error);
  if (error.error == QJsonParseError::NoError && document.isObject()) {
    QJsonObject o = document.object();
    // With neither code present the blob is returned byte for byte; otherwise it is written anew
    // in compact form.
    if (!o.contains(QStringLiteral("pairingCode")) && !o.contains(QStringLiteral("peerCodes"))) return blob;
    o.remove(QStringLiteral("pairingCode"));
    o.remove(QStringLiteral("peerCodes"));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
  }
  // Refused by the parser but still an object: blank the codes' values in place, every other byte kept.
  if (const std::optional<QList<JsonMembers::Member>> members = JsonMembers::split(blob)) {
    QByteArray kept = blob;
    // From the last member back, so that each replacement leaves the earlier offsets valid.
    for (qsizetype i = members->size(); i-- > 0;) {
      const JsonMembers::Member& m = (*members)[i];
      const std::optional<QJsonValue> name = parseValue(m.key);
      if (!name) continue;
      // Offsets and sizes refer to the original blob: putting two quotes in place of an 8-byte
      // value moves all that follows by 6 bytes. Each replacement keeps the kind of its member, a
      // string here and an object for peerCodes.
      if (name->toString() == QLatin1String("pairingCode")) kept.replace(m.valueAt, m.value.size(), "\"\"");
      if (name->toString() == QLatin1String("peerCodes")) kept.replace(m.valueAt, m.value.size(), "{}");
    }
    return kept;
  }
  // Not readable as a whole: still blank the codes wherever their text can be found.
  static const QRegularExpression code(QStringLiteral(R"RE(("pairingCode"\s*:\s*)"(?:[^"\\]|\\.)*")RE"));
  // The first group keeps the key and its colon for the replacement. The closing brace is
  // optional, so an object cut off after its last complete pair is matched too.
  static const QRegularExpression codes(
      QStringLiteral(R"RE(("peerCodes"\s*:\s*)\{(?:\s*"(?:[^"\\]|\\.)*"\s*:\s*"(?:[^"\\]|\\.)*"\s*,?)*\s*\}?)RE"));
  // Unlike the member route, this one does not keep every byte: invalid UTF-8 turns into
  // replacement characters on the way through QString.
  QString text = QString::fromUtf8(blob);
  text.replace(code, QStringLiteral("\\1\"\""));
  text.replace(codes, QStringLiteral("\\1{}"));
  return text.toUtf8();
}

// A disk with several roles is listed once. workUUID and backupUUID are not looked at, since
// load() has folded them into the lists; studio disks are not included.
QSet<QString> AppSettings::roleUUIDs() const {
  QSet<QString> uuids;
  for (const QList<DiskRole>* roles : {&workDisks, &backupDisks, &archiveDisks})
    for (const DiskRole& r : *roles) uuids.insert(r.uuid);
  return uuids;
}

// Each line reads "left = right": "Sony FX-6 = Cam A" gives the key "sonyfx6" and the name "Cam
// A". Only the key is folded to lowercase letters and digits, and the lines keep their order.
CardInspector::CameraTable AppSettings::cameraTable() const {
  CardInspector::CameraTable table;
  for (const QString& line : cameraNames.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    // The first equals sign splits the line, so "a=b=c" gives the key "a" and the name "b=c".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0 || eq == line.size() - 1) continue;  // one piece only
    const QString left = TextFold::trimmedBlanks(line.left(eq));
    const QString right = TextFold::trimmedBlanks(line.mid(eq + 1));
    if (left.isEmpty() || right.isEmpty()) continue;
    table.append({lettersAndNumbers(left.toLower()), right});
  }
  return table;
}

// Splits on commas and line breaks, and drops blanks and repeats. Case is ignored in the
// comparison only, and the first spelling wins: "Rush, son,RUSH" gives "Rush" and "son".
QStringList AppSettings::list(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[,\\n]"));
  QStringList names;
  QSet<QString> seen;
  for (const QString& piece : text.split(separators)) {
    const QString name = TextFold::trimmedBlanks(piece);
    if (name.isEmpty() || seen.contains(name.toLower())) continue;
    seen.insert(name.toLower());
    names.append(name);
  }
  return names;
}
