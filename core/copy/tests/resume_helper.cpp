// Copies one card file to two folders and stops dead once a given number of bytes is done, waiting to be killed:
// resume_helper <card file> <relative path> <work root> <backup root> <chunk bytes> <stop after bytes>
#include "core/copy/verified_copier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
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
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  });
  return 1;
}
