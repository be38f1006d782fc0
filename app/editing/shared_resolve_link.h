#pragma once

#include "core/database/resolve_server_place.h"
#include "core/integrations/resolve_prep_request.h"

#include <QString>

#include <optional>

// The one path every computer of a shoot hands Resolve for the event's project: a symbolic link named after the
// project, in a folder of this user's own, pointing at this computer's copy of the project folder. Requests for the
// shared Resolve project are rewritten through it and sent to the project server when one answers.
namespace SharedResolveLink {

// The host of the Resolve project server to use: only a server that is set up, has answered and has a host.
std::optional<QString> serverHost(ResolveServerPlace place, std::optional<bool> reachable, const QString& host);

// Makes the link `root`/<project as a path component> point at `real`, or keeps it when it already does. The root
// is made only this user's (0700) when missing, and refused when it is no folder of this user's or a link; a link
// pointing elsewhere is replaced in one step (a new link renamed over it), anything else at its place is left
// alone and refused. The link's path; throws VantelError.
QString point(const QString& project, const QString& real, const QString& root);

// The event's request: server fields set when `host` is given, paths under `real` moved under the link.
struct Adapted {
  ResolvePrepRequest request;
  std::optional<QString> error;  // the link could not be made: the paths are this computer's own
};
Adapted adapt(const ResolvePrepRequest& request, const QString& project, const QString& real,
              const std::optional<QString>& host, const QString& library, const QString& root);

}  // namespace SharedResolveLink
