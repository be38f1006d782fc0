#include "app/import/open_files.h"

#include "core/ingest/tool_paths.h"
#include "core/volumes/open_file_holders.h"
#include "platform/child_process.h"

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
  // Only the fields asked for are read: lsof's warnings in between name no program.
  QByteArrayList fields;
  for (const QByteArray& line : fieldOutput.split('\n'))
    if (line.startsWith('p') || line.startsWith('R') || line.startsWith('c')) fields << line;
  return OpenFileHolders::parse(fields.join('\n'), parent, OpenFileHolders::OwnHelpers::leftOut)
      .value_or(QStringList());
}

}  // namespace OpenFiles
