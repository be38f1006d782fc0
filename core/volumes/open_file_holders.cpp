#include "core/volumes/open_file_holders.h"

#include "platform/child_process.h"

#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <exception>

#include <unistd.h>

namespace OpenFileHolders {

std::optional<QString> lsof() {
  QString found = QStandardPaths::findExecutable(QStringLiteral("lsof"));
  if (found.isEmpty())
    found =
        QStandardPaths::findExecutable(QStringLiteral("lsof"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin"),
                                                                QStringLiteral("/bin"), QStringLiteral("/sbin")});
  if (found.isEmpty()) return std::nullopt;
  return found;
}

std::optional<QStringList> parse(const QByteArray& output, qint64 parent, OwnHelpers own) {
  QSet<QString> names;
  // Each process's fields follow its "p" line, the parent's ("R") before the command's ("c").
  bool ours = false;
  for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.startsWith(QLatin1Char('p')))
      ours = false;
    else if (line.startsWith(QLatin1Char('R')))
      ours = parent > 0 && line.mid(1).toLongLong() == parent;
    else if (line.startsWith(QLatin1Char('c'))) {
      if (!ours)
        names.insert(line.mid(1));
      else if (own == OwnHelpers::named)
        names.insert(ownWork);
    } else
      return std::nullopt;
  }
  QStringList sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

std::optional<QStringList> of(const QString& mountPoint, const std::optional<QString>& lsof, double timeout) {
  if (!lsof || mountPoint.isEmpty()) return std::nullopt;
  try {
    // -w: no warnings about other file systems mixed into the fields. Not -b: lsof then refuses to look at the
    // path it is given and lists nothing, which would read as "nothing open".
    const ChildProcess::Result out =
        ChildProcess::run(*lsof,
                          {QStringLiteral("-w"), QStringLiteral("-F"), QStringLiteral("pRc"), QStringLiteral("+c"),
                           QStringLiteral("0"), QStringLiteral("--"), mountPoint},
                          {ChildProcess::ErrorOutput::merged, false, std::nullopt}, timeout, 3);
    if (out.timedOut || out.exit.signalled) return std::nullopt;
    // 1 with nothing written: nothing is open. 0 with fields: who holds what. Anything else: it could not tell.
    if (out.exit.number == 1 && out.output.trimmed().isEmpty()) return QStringList();
    if (out.exit.number != 0) return std::nullopt;
    auto names = parse(out.output, ::getpid());
    if (!names || names->isEmpty()) return std::nullopt;
    return names;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace OpenFileHolders
