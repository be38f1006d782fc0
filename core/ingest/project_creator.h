#pragma once

#include "common/vantel_error.h"
#include "core/ingest/project_name.h"
#include "core/ingest/project_template.h"

#include <QString>
#include <QStringList>

#include <optional>

// Makes a project folder (or a sub-project inside one) from the current project template. Safe to run again: it
// adds what is missing and changes nothing that is there.
namespace ProjectCreator {

// A folder that could not be made or a template file that could not be copied.
class Error : public VantelError {
 public:
  explicit Error(QString description, int code = 0) : VantelError(std::move(description)), code_(code) {}
  int code() const { return code_; }  // the system's error number, 0 when none

 private:
  int code_;
};

// The 17 folders of the standard template.
const QStringList& standardFolders();

// Lays `tree` (the settings' template) out in parent/<folder name>/<base> and mirrors the template folder there (its
// files too when copyTemplateFiles is on, never over an existing one). Returns parent/<folder name>. Throws Error.
QString create(const ProjectName& name, const QString& parent, const std::optional<QString>& templateFolder,
               bool copyTemplateFiles, const QString& base, const ProjectTemplate& tree = ProjectTemplate::standard());

}  // namespace ProjectCreator
