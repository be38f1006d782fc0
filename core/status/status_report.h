#pragma once

#include <QJsonObject>
#include <QString>

// This Mac's status as a phone following the shoot sees it.
struct StatusReport {
  // One project on one disk.
  struct DiskProject {
    QString name;  // the project folder name
    qint64 bytes = 0;

    QJsonObject toJson() const;
    friend bool operator==(const DiskProject&, const DiskProject&) = default;
  };
};
