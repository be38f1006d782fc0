#pragma once

#include "app/state/proxy_engine.h"

#include <QList>
#include <QString>
#include <QStringList>

// Which of the files just copied into a project get a proxy, and by which engine.
namespace ProxyRouting {

struct Pair {
  QString source;  // absolute
  QString proxy;   // absolute
  friend bool operator==(const Pair&, const Pair&) = default;
};

struct Work {
  QList<Pair> ffmpeg;
  QStringList blackmagicFolders;  // the project's "2-RUSHS" folder, or nothing
  bool isEmpty() const { return ffmpeg.isEmpty() && blackmagicFolders.isEmpty(); }
  friend bool operator==(const Work&, const Work&) = default;
};

// Video files under "2-RUSHS/", not inside a "Proxy" folder, in the given order; a clip whose proxy exists is left.
// One existence test per clip.
Work route(const QString& projectFolder, const QStringList& relativePaths, ProxyEngine engine);

// A project-relative path that is itself a proxy: under "8-PROXY/", or inside a folder named "Proxy".
bool isProxy(const QString& relativePath);

}  // namespace ProxyRouting
