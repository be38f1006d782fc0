/*
 * Sorts a project's copied files into work for ffmpeg and work for Proxy Generator, using paths
 * and one disk test per ffmpeg candidate. Proxy Generator takes whole folders, so a single clip
 * meant for it is enough to list "2-RUSHS".
 */
#include "app/editing/proxy_routing.h"

#include "core/ingest/media_kind.h"
#include "core/integrations/proxy_maker.h"
#include "platform/file_io.h"

#include <QFileInfo>

namespace {

bool insideProxyFolder(const QString& relativePath) {
  QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // The file name is dropped first: "2-RUSHS/Proxy/A.mov" is inside a proxy folder, but a file
  // itself named "Proxy" is not.
  if (!parts.isEmpty()) parts.removeLast();
  return parts.contains(QStringLiteral("Proxy"));
}

QString joined(const QString& folder, const QString& relative) {
  QString root = folder;
  while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root + QLatin1Char('/') + relative;
}

}  // namespace

bool ProxyRouting::isProxy(const QString& relativePath) {
  return relativePath.startsWith(ProxyMaker::folder + QLatin1Char('/')) || insideProxyFolder(relativePath);
}

ProxyRouting::Work ProxyRouting::route(const QString& projectFolder, const QStringList& relativePaths,
                                       ProxyEngine engine) {
  Work work;
  if (engine == ProxyEngine::none) return work;
  bool toGenerator = false;
  for (const QString& relative : relativePaths) {
    if (!relative.startsWith(QStringLiteral("2-RUSHS/")) || insideProxyFolder(relative) ||
        MediaKinds::kindForPath(relative) != MediaKind::video)
      continue;
    const QString source = joined(projectFolder, relative);
    // The blackmagic engine sends every clip to the generator; with another engine, only the clips
    // ffmpeg cannot encode or that have no proxy path go there.
    if (engine == ProxyEngine::blackmagic || !ProxyMaker::canEncode(source)) {
      toGenerator = true;
      continue;
    }
    const std::optional<QString> proxy = ProxyMaker::proxyPath(projectFolder, relative);
    if (!proxy) {
      toGenerator = true;
      continue;
    }
    if (FileIO::exists(*proxy)) continue;
    work.ffmpeg.append({source, *proxy});
  }
  if (toGenerator) work.blackmagicFolders.append(joined(projectFolder, QStringLiteral("2-RUSHS")));
  return work;
}
