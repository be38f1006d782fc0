#include "app/model/settings_model.h"

#include "app/state/error_log.h"
#include "app/state/settings_writer.h"
#include "core/ingest/project_name.h"
#include "platform/app_paths.h"
#include "platform/host_name.h"

#include <QFile>
#include <QSettings>
#include <QSysInfo>

namespace {

const QString kResolvePendingKey = QStringLiteral("resolvePending");

// There while the record changed last is not in the settings file: a run that ends so, its last save refused at
// the end too or cut short by the end's deadline, is told at the next start rather than only in the error log. It is
// made when the change is asked, not when its save fails: a save the home holds, or one waiting behind another held
// write, never gets to say it failed before the deadline ends the run.
QString notSavedMark() { return AppPaths::config() + QStringLiteral("/reglages-non-enregistres"); }

ResolvePendingTable readResolvePending() {
  return ResolvePendingTable::decode(SettingsWriter::value(kResolvePendingKey).toByteArray());
}

}  // namespace

SettingsModel::SettingsModel(QObject* parent, std::function<QString()> computerName)
    : QObject(parent),
      computerName_(computerName ? std::move(computerName)
                                 : std::function<QString()>([] { return HostName::pretty(); })),
      settings_(AppSettings::load()),
      pendingTable_(readResolvePending()) {
  if (QFile::exists(notSavedMark())) {
    notSavedLastRun_ = notSavedLastRunText;
    QFile::remove(notSavedMark());
  }
  resolvePending_ = pendingTable_.entries;
  for (auto it = pendingTable_.unreadable.begin(); it != pendingTable_.unreadable.end(); ++it)
    ErrorLog::append(QStringLiteral("Resolve : la préparation en attente de « ") + it.key() +
                     QStringLiteral(" » est illisible ; elle est gardée telle quelle, les autres restent en attente."));
}

QString SettingsModel::editorName() const {
  // The same name as the shoot's set-up promises for the card folders (…_C1-<name>): never the network host name
  // when the computer has a name people gave it.
  const auto usable = [](QString name) {
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    return ProjectName::pathComponent(name);
  };
  if (const std::optional<QString> own = usable(settings_.editorName.trimmed())) return *own;
  if (const std::optional<QString> computer = usable(computerName_().trimmed())) return *computer;
  QString name = QSysInfo::machineHostName();
  return name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
}

SettingsModel::~SettingsModel() {
  AppSettings::waitForSaves();
  marks_.waitForDone();
  // Room may have been made since the last write failed: the record the user set is not left unsaved.
  if (lastSaveFailed_.load() && !settings_.save()) QFile::remove(notSavedMark());
}

void SettingsModel::setSettings(const AppSettings& settings) {
  if (settings_ == settings) return;  // an equal record: stored silently, nothing to apply
  const AppSettings old = settings_;
  settings_ = settings;
  react(old);
  emit settingsChanged();
}

void SettingsModel::changeSettings(const std::function<void(AppSettings&)>& change) {
  const AppSettings old = settings_;
  change(settings_);
  react(old);
  emit settingsChanged();
}

void SettingsModel::react(const AppSettings& old) {
  if (settings_ == old) return;
  const quint64 save = ++savesAsked_;
  marks_.run([] { QFile(notSavedMark()).open(QIODevice::WriteOnly); });
  settings_.saveInBackground([this, save](const std::optional<QString>& failure) {
    lastSaveFailed_.store(failure.has_value());
    // Taken away once the record asked last is written; a later change keeps its own mark.
    if (!failure)
      marks_.run([this, save] {
        if (savesAsked_.load() == save) QFile::remove(notSavedMark());
      });
    // The writes end before this part does (its end waits for them).
    if (failure) QMetaObject::invokeMethod(this, [this, text = *failure] { emit saveFailed(text); });
  });
  emit applying(old);
}

void SettingsModel::setResolvePending(const QMap<QString, ResolvePrepRequest>& pending) {
  const bool changed = resolvePending_ != pending;
  resolvePending_ = pending;
  pendingTable_.entries = pending;
  for (auto it = pending.begin(); it != pending.end(); ++it) pendingTable_.unreadable.remove(it.key());
  SettingsWriter::setInBackground(kResolvePendingKey, pendingTable_.encode());
  if (changed) emit resolvePendingChanged();
}
