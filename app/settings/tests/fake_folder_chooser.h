#pragma once
// A folder chooser that answers with what the test queued.
#include "app/settings/folder_chooser.h"

#include <QList>
#include <QStringList>

#include <optional>

// Answers the panels with what the test queued; nothing (a cancel) once the queue is empty.
class FakeFolderChooser : public FolderChooser {
 public:
  QList<std::optional<QString>> answers;
  QStringList messages, startedIn;
  QStringList proposed;
  std::optional<QString> chooseFolder(const QString& message, const QString& startIn, bool) override {
    messages << message;
    startedIn << startIn;
    return answers.isEmpty() ? std::nullopt : answers.takeFirst();
  }
  std::optional<QString> saveFile(const QString& proposedName) override {
    proposed << proposedName;
    return answers.isEmpty() ? std::nullopt : answers.takeFirst();
  }
};
