#pragma once

#include "common/vantel_error.h"
#include "core/integrations/resolve_prep_request.h"

#include <QString>

// One fixed path per project, the same on every computer of a shoot: a symbolic link named after the project in
// a root folder every user can reach, pointing wherever the project folder lies on this computer. Also rewrites a
// Resolve preparation request so that the shared Resolve project reaches its media through that link.
class SharedPath {
 public:
  // An entry of the project's name that is not a symbolic link: it is left as it is.
  class Occupied : public VantelError {
   public:
    explicit Occupied(QString path);
    const QString& path() const { return path_; }

   private:
    QString path_;
  };

  // The shared folder of this platform + "/Vantel".
  static QString root();

  // The link's location: `in` + "/" + project. Touches no file.
  static QString link(const QString& project, const QString& in);

  // Creates the link, or replaces one that points elsewhere, and returns its location. A project name that is not
  // a plain file name is refused (VantelError), as is an entry that is not a link (Occupied).
  static QString point(const QString& project, const QString& real, const QString& in);

  // Paths strictly inside `real` become the same paths under `link`; the project and library folders equal to
  // `real` become `link`. Everything else passes unchanged.
  static ResolvePrepRequest map(const ResolvePrepRequest& request, const QString& real, const QString& link);
};
