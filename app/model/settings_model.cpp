#include "app/model/settings_model.h"

#include "app/state/error_log.h"

#include <QSettings>
#include <QSysInfo>

namespace {

const QString kResolvePendingKey = QStringLiteral("resolvePending");

ResolvePendingTable readResolvePending() {
  return ResolvePendingTable::decode(QSettings().value(kResolvePendingKey).toByteArray());
}

}  // namespace

SettingsModel::SettingsModel(QObject* parent)
    : QObject(parent), settings_(AppSettings::load()), pendingTable_(readResolvePending()) {
  resolvePending_ = pendingTable_.entries;
  for (auto it = pendingTable_.unreadable.begin(); it != pendingTable_.unreadable.end(); ++it)
    ErrorLog::append(QStringLiteral("Resolve : la préparation en attente de « ") + it.key() +
                     QStringLiteral(" » est illisible ; elle est gardée telle quelle, les autres restent en attente."));
}

QString SettingsModel::editorName() const {
  QString name = settings_.editorName.trimmed();
  if (name.isEmpty()) name = QSysInfo::machineHostName();
  return name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
}

SettingsModel::~SettingsModel() { AppSettings::waitForSaves(); }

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
  settings_.saveInBackground();
  emit applying(old);
}

void SettingsModel::setResolvePending(const QMap<QString, ResolvePrepRequest>& pending) {
  const bool changed = resolvePending_ != pending;
  resolvePending_ = pending;
  pendingTable_.entries = pending;
  for (auto it = pending.begin(); it != pending.end(); ++it) pendingTable_.unreadable.remove(it.key());
  QSettings().setValue(kResolvePendingKey, pendingTable_.encode());
  if (changed) emit resolvePendingChanged();
}
