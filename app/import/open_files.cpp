#include "app/import/open_files.h"

#include "core/ingest/tool_paths.h"
#include "platform/child_process.h"

#include <QSet>

#include <algorithm>

#include <unistd.h>

namespace {

// lsof's output, whatever its exit status (it exits 1 when nothing is open); nothing when it could not run to
// its end in time, or poured out more than any listing holds.
std::optional<QByteArray> listing(const QString& lsof, const QStringList& arguments) {
  try {
    const ChildProcess::Result r = ChildProcess::run(lsof, arguments, {}, OpenFiles::timeout, 3);
    if (r.timedOut || r.outputCut) return std::nullopt;
    return r.output;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

}  // namespace

namespace OpenFiles {

const std::optional<QString>& lsof() {
  static const std::optional<QString> path = ToolPaths::find(QStringLiteral("lsof"));
  return path;
}

bool any(const QString& path, const std::optional<QString>& lsof) {
  if (!lsof) return true;
  const auto out = listing(*lsof, {QStringLiteral("-Fp"), QStringLiteral("--"), path});
  return !out || !out->isEmpty();
}

QStringList processNames(const QString& path, const std::optional<QString>& lsof) {
  if (!lsof) return {};
  const auto out = listing(*lsof, {QStringLiteral("-F"), QStringLiteral("cR"), QStringLiteral("+c"),
                                   QStringLiteral("0"), QStringLiteral("--"), path});
  return out ? commandNames(*out, ::getpid()) : QStringList();
}

QStringList commandNames(const QByteArray& fieldOutput, qint64 parent) {
  QSet<QString> names;
  // lsof gives each process's fields after its "p" line, the parent's ("R") before the command's ("c").
  bool ours = false;
  for (const QString& line : QString::fromUtf8(fieldOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1Char('p')))
      ours = false;
    else if (line.startsWith(QLatin1Char('R')))
      ours = parent > 0 && line.mid(1).toLongLong() == parent;
    else if (line.startsWith(QLatin1Char('c')) && !ours)
      names.insert(line.mid(1));
  }
  QStringList sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace OpenFiles
