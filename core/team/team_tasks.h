#pragma once

#include "core/team/team_key.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <utility>

// The clips a computer asks its teammates to describe, and their answers, as packets the directory only queues.
// Each is sealed with the team key and bound to the team and its task, so that the directory can neither read a
// request nor hand an answer to another task.
namespace TeamTasks {

// A packet that opened but whose payload is not of the shape asked for.
struct ShapeError : std::runtime_error {
  ShapeError() : std::runtime_error("team task of another shape") {}
};

struct Request {
  QList<QByteArray> images;  // thumbnail frames of one clip
  QStringList hints;         // the keywords the asking computer already has
  QJsonObject toJson() const;
  static Request fromJson(const QJsonObject& o);  // throws ShapeError
  friend bool operator==(const Request&, const Request&) = default;
};

struct Answer {
  QString description;
  QStringList keywords;
  QString model;
  QJsonObject toJson() const;
  static Answer fromJson(const QJsonObject& o);  // throws ShapeError
  friend bool operator==(const Answer&, const Answer&) = default;
};

// One task leased from the directory.
struct Task {
  QString id;
  QString from;
  QByteArray packet;
  friend bool operator==(const Task&, const Task&) = default;
};

// (task id, packet)
using Item = std::pair<QString, QByteArray>;

// What a request and an answer are bound to.
QByteArray requestBinding(const QString& team, const QString& asker, const QString& id);
QByteArray answerBinding(const QString& team, const QString& id);

QByteArray seal(const QJsonObject& payload, const TeamKey& key, const QByteArray& binding);
// Throws TeamError::badPacket for a box that does not open, ShapeError for a payload of another shape.
template <class T>
T open(const QByteArray& packet, const TeamKey& key, const QByteArray& binding);

}  // namespace TeamTasks
