#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <concepts>
#include <optional>

// A record written to and read from a JSON object; reading fails with nothing.
template <class T>
concept JsonRecord = requires(const T& record, const QJsonObject& object) {
  { record.toJson() } -> std::convertible_to<QJsonObject>;
  { T::fromJson(object) } -> std::same_as<std::optional<T>>;
};

// Decodes a stored settings blob so that one unreadable value never costs the rest: each top-level key whose
// value cannot be decoded keeps its default and is named in `dropped`.
namespace TolerantSettings {

inline const QString wholeBlob = QStringLiteral("(tout le paquet)");

template <class T>
struct Decoded {
  T value;
  QStringList dropped;  // the keys reset, in name order, or only wholeBlob
};

template <JsonRecord T>
Decoded<T> decode(const std::optional<QByteArray>& stored, const T& defaults) {
  const QJsonObject defaultObject = defaults.toJson();
  if (!stored) return {defaults, {}};

  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(*stored, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return {defaults, {wholeBlob}};
  const QJsonObject storedObject = document.object();

  QJsonObject merged = defaultObject;
  for (auto it = storedObject.begin(); it != storedObject.end(); ++it) merged.insert(it.key(), it.value());
  if (auto value = T::fromJson(merged)) return {std::move(*value), {}};

  QStringList keys = storedObject.keys();
  std::sort(keys.begin(), keys.end());  // plain character-code order
  QJsonObject working = defaultObject;
  QStringList dropped;
  for (const QString& key : keys) {
    QJsonObject trial = working;
    trial.insert(key, storedObject.value(key));
    if (T::fromJson(trial))
      working = trial;
    else
      dropped << key;
  }
  auto value = T::fromJson(working);
  return {value ? std::move(*value) : defaults, dropped};
}

}  // namespace TolerantSettings
