#pragma once

#include "core/ingest/copy_progress.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

// ASC Media Hash List 2.0: one list per card in the project's "ascmhl" folder, and the chain "ascmhl_chain.xml"
// that records every list of the project in order with its C4 identifier.
namespace ASCMHL {

struct Written {
  QString list;   // the hash list just written
  QString chain;  // the chain file
  int sequence = 0;
  int files = 0;  // files listed: those verified on every disk they were copied to
  // Relative paths verified on every disk but left out: an XML text cannot give their names back (see describable).
  QStringList undescribed;
};

// The largest chain read: far more than the lists of any project need. A larger file is no chain to extend, and it is
// never read into memory.
inline constexpr qint64 maxChainBytes = qint64{64} << 20;

// Throws FileError when the folder, the list (a list of that name included) or the chain cannot be written, and
// VantelError when the next sequence number would pass the largest a list can carry; nothing is written then. A chain
// that is not a regular file (a link, a FIFO), cannot be read, is larger than maxChainBytes or does not parse is set
// aside under another name, never followed, extended or overwritten.
Written write(const QList<CopyResult>& results, const QString& projectFolder, const QDateTime& startedAt,
              const QDateTime& endedAt, const QString& hostname, const QString& toolVersion);

// True when an XML text gives back exactly this path: UTF-8 throughout (no byte FsName had to escape) and no
// character XML 1.0 forbids (controls other than tab, line feed, carriage return; U+FFFE, U+FFFF). Any other path
// would name, in the list, a file that is not there.
bool describable(const QString& relativePath);

// The document of one list: the results verified on every disk they were copied to whose paths are describable,
// by path.
QByteArray listText(const QList<CopyResult>& results, const QDateTime& endedAt, const QString& hostname,
                    const QString& toolVersion);

// The folder name that every list ignores, wherever it stands: the import's CSV and PDF reports, written beside the
// hashed files, are not part of the card. A pattern without "/" matches that name at any depth.
QString reportsFolder();

// ISO 8601 in the computer's time zone: 2025-06-14T11:30:12+02:00, or Z for a zero offset.
QString xmlDate(const QDateTime& date);
// The same in the zone given, for many dates of one zone.
QString xmlDate(const QDateTime& date, const QTimeZone& zone);

}  // namespace ASCMHL
