// Copies one card file to two folders and stops dead once a given number of bytes is done, waiting to be killed:
// resume_helper <card file> <relative path> <work root> <backup root> <chunk bytes> <stop after bytes>
// Or copies every file of a card folder (small files, flushed in groups) and stops dead once a given number of them
// were counted verified: resume_helper --files <card folder> <work root> <backup root> <stop after files>
// Or copies them and stops dead when the backup copy of one of them is about to be flushed, the other flushes going
// on: resume_helper --in-flush <card folder> <work root> <backup root> <file name>
#include "core/copy/verified_copier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <thread>

namespace {

[[noreturn]] void waitForTheKill() {
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

int copyFiles(const QStringList& args, bool inFlush) {
  const QString& card = args[2];
  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Test")), {}, {}, {}, 0, {}};
  QStringList files;
  for (QDirIterator it(card, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) files << it.next();
  files.sort();
  for (const QString& path : files) {
    const QFileInfo info(path);
    const QString relative = QDir(card).relativeFilePath(path);
    plan.copies.append(
        PlannedCopy{CardFile{path, relative, info.size(), info.lastModified(), MediaKind::photo}, relative});
    plan.totalBytes += info.size();
  }
  VerifiedCopier copier({Destination{QStringLiteral("UUID-WORK"), args[3]},
                         Destination{QStringLiteral("UUID-BACKUP"), args[4]}},
                        QStringLiteral("P-Test"), qint64(8) * 1024 * 1024, true, true, 268'435'456, false);
  if (inFlush) {
    const QString held = QDir::cleanPath(args[4]) + QStringLiteral("/P-Test/") + args[5] + QStringLiteral(".part");
    VerifiedCopier::Hooks hooks;
    hooks.beforeFlush = [held](const QString& part) {
      if (part == held) waitForTheKill();
    };
    copier.setHooks(hooks);
    copier.run(plan, {});
    return 1;
  }
  const int stopAfter = args[5].toInt();
  QSet<QString> verified;
  copier.run(plan, [&](const CopyProgress& p) {
    if (p.phase.kind != CopyProgress::Phase::Kind::verifying || !p.currentFile) return;
    verified.insert(*p.currentFile);
    if (verified.size() >= stopAfter) waitForTheKill();
  });
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() == 6 && args[1] == QLatin1String("--files")) return copyFiles(args, false);
  if (args.size() == 6 && args[1] == QLatin1String("--in-flush")) return copyFiles(args, true);
  if (args.size() != 7) return 2;
  const QString& file = args[1];
  const qint64 size = QFileInfo(file).size();
  const qint64 chunk = args[5].toLongLong();
  const qint64 stopAfter = args[6].toLongLong();
  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Test")), {}, {}, {}, size, {}};
  plan.copies.append(
      PlannedCopy{CardFile{file, args[2], size, QFileInfo(file).lastModified(), MediaKind::video}, args[2]});
  VerifiedCopier copier({Destination{QStringLiteral("UUID-WORK"), args[3]},
                         Destination{QStringLiteral("UUID-BACKUP"), args[4]}},
                        QStringLiteral("P-Test"), chunk, true, true, 268'435'456, false);
  const QStringList parts{args[3] + QStringLiteral("/P-Test/") + args[2] + QStringLiteral(".part"),
                          args[4] + QStringLiteral("/P-Test/") + args[2] + QStringLiteral(".part")};
  copier.run(plan, [&](const CopyProgress& p) {
    if (p.bytesDone < stopAfter) return;
    // Let the writes in flight land on both disks (a minute at most: a busy machine is slow, not stuck), then wait
    // for the kill.
    const QDateTime giveUp = QDateTime::currentDateTimeUtc().addSecs(60);
    const auto landed = [&] {
      for (const QString& part : parts)
        if (QFileInfo(part).size() < stopAfter) return false;
      return true;
    };
    while (!landed() && QDateTime::currentDateTimeUtc() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    waitForTheKill();
  });
  return 1;
}
