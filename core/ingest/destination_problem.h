#pragma once

#include <QString>

// Why an import may not go to a destination; at most one per destination.
struct DestinationProblem {
  enum class Kind { notEnoughSpace, notWritable, inICloud, missing };

  Kind kind = Kind::missing;
  qint64 needed = 0;     // notEnoughSpace
  qint64 available = 0;  // notEnoughSpace
  QString volume;        // notEnoughSpace, notWritable: the volume's name
  QString path;          // inICloud, missing: the projects folder

  static DestinationProblem notEnoughSpace(qint64 needed, qint64 available, const QString& volume) {
    return {Kind::notEnoughSpace, needed, available, volume, {}};
  }
  static DestinationProblem notWritable(const QString& volume) { return {Kind::notWritable, 0, 0, volume, {}}; }
  static DestinationProblem inICloud(const QString& path) { return {Kind::inICloud, 0, 0, {}, path}; }
  static DestinationProblem missing(const QString& path) { return {Kind::missing, 0, 0, {}, path}; }

  friend bool operator==(const DestinationProblem&, const DestinationProblem&) = default;
};
