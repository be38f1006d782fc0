#include "app/model/settings_model.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSysInfo>

namespace {

const QString kResolvePendingKey = QStringLiteral("resolvePending");

QMap<QString, ResolvePrepRequest> readResolvePending() {
  QMap<QString, ResolvePrepRequest> pending;
  const QJsonDocument doc = QJsonDocument::fromJson(QSettings().value(kResolvePendingKey).toByteArray());
  const QJsonObject o = doc.object();
  for (auto it = o.begin(); it != o.end(); ++it) {
    const std::optional<ResolvePrepRequest> r =
        it.value().isObject() ? ResolvePrepRequest::fromJson(it.value().toObject()) : std::nullopt;
    if (!r) return {};  // the map decodes as a whole or not at all
    pending.insert(it.key(), *r);
  }
  return pending;
}

}  // namespace

SettingsModel::SettingsModel(QObject* parent)
    : QObject(parent), settings_(AppSettings::load()), resolvePending_(readResolvePending()) {}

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
  QJsonObject o;
  for (auto it = pending.begin(); it != pending.end(); ++it) o.insert(it.key(), it.value().toJson());
  QSettings().setValue(kResolvePendingKey, QJsonDocument(o).toJson(QJsonDocument::Compact));
  if (changed) emit resolvePendingChanged();
}
