#pragma once

#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

// A notification shown to the user at once (no trigger). Only the categories "REPRENDRE" and "VERIFIER" carry an
// action; their user information names the job or the disk.
struct UserNotice {
  QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString title;
  QString body;
  std::optional<QString> category;
  QMap<QString, QString> userInfo;

  friend bool operator==(const UserNotice&, const UserNotice&) = default;
};
