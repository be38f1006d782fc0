#include "core/copy/verified_copier_run.h"

#include <QFileInfo>

using namespace Copying;

// Starts the re-read of every copy of a file (and of the source when asked), all at the same time.
void VerifiedCopier::Run::startCheck(std::unique_ptr<File> file) {
  File& f = *file;
  const qsizetype n = destinations().size();
  std::vector<int> laneOf;
  // Each disk (and the card) has a few readers; consecutive files go to different ones. Files larger than an eighth
  // of a block go to half of them, which bounds the memory their re-reads take.
  const bool tiny = f.copy.source.size <= copier.chunkSize_ / 8;
  const int reader = int(checked++ % size_t(tiny ? readersPerDisk : readersPerDisk / 2));
  for (qsizetype d = 0; d < n; ++d) {
    if (!f.lost[d].isEmpty()) continue;
    f.slot[d] = int(f.list.size());
    f.list.append(f.writing[d] ? f.parts[d] : f.finals[d]);
    laneOf.push_back(readLane + int(d) * readersPerDisk + reader);
  }
  if (copier.rereadSource_) {
    f.list.append(f.copy.source.path);
    laneOf.push_back(readLane + int(n) * readersPerDisk + reader);
  }
  for (qsizetype d = 0; d < n; ++d) {
    if (f.writing[d]) copier.hooks_.beforeVerify(f.parts[d]);
  }
  // A disk that went away since its copy was written is never read back from what stands in its place.
  for (qsizetype d = 0; d < n; ++d) {
    if (!f.lost[d].isEmpty() || mounted(destinations()[d])) continue;
    cleanParts(f.parts);
    throw fail(destinations()[d], unmounted);
  }
  const qint64 chunk = copier.chunkSize_;
  f.readsLeft = int(f.list.size());
  for (qsizetype i = 0; i < f.list.size(); ++i) {
    lanes.submit(laneOf[size_t(i)], f.reading, [&f, i, chunk] {
      Outcome o;
      try {
        o.digest = xxh64OfFile(f.list[i], chunk, &o.fromDisk);
      } catch (const FileError& e) {
        o.error = e;
        o.why = e.description();
      } catch (...) {
        o.why = describe(std::current_exception());
      }
      f.reread.append({int(i), o});
      --f.readsLeft;
    });
  }
  checking.push_back(std::move(file));
}

// Waits for the re-read of a file being checked and completes it: the matching copies put in place, the others
// deleted, its result recorded. Nothing of it counts before its re-read matched.
void VerifiedCopier::Run::settleOne(File& f) {
  waitAll(f.reading);
  // From here the file's partial copies are the business of the verification alone, whatever happens.
  f.settled = true;
  const CardFile& source = f.copy.source;
  const qsizetype n = destinations().size();

  std::vector<Outcome> outcomes(size_t(f.list.size()));
  for (const auto& [i, o] : f.reread.snapshot()) outcomes[size_t(i)] = o;
  const bool agrees = !copier.rereadSource_ || outcomes.back().digest == f.digest;
  if (copier.rereadSource_ && agrees && !outcomes.back().fromDisk)
    f.notes.append(QStringLiteral("La carte a été relue depuis la mémoire du système, pas depuis la carte elle-même."));
  QMap<QString, bool> verified;
  // In UTC once: a local date looks up the time zone each time it is converted.
  const QDateTime modified = copier.keepSourceDates_ ? source.modified.toUTC() : QDateTime();
  for (qsizetype d = 0; d < n; ++d) {
    const Destination& dest = destinations()[d];
    bool ok = false;
    if (f.lost[d].isEmpty()) {
      const Outcome& o = outcomes[size_t(f.slot[d])];
      if (!o.digest) {
        if (o.error && fileOnly(dest, *o.error)) {
          f.lose(d, volumeName(dest), o.why);
        } else {
          cleanParts(f.parts);
          throw o.error ? failure(dest, *o.error) : fail(dest, o.why);
        }
      } else {
        reporter.report(CopyProgress::Phase::verifying(), source.relativePath, source.size);
        if (*o.digest == f.digest) {
          if (!f.writing[d]) {
            ok = agrees;
          } else if (!agrees) {
            deletePart(f.parts[d]);
          } else {
            if (!mounted(dest)) {
              cleanParts(f.parts);
              throw fail(dest, unmounted);
            }
            try {
              FileIO::placeOwnPart(f.parts[d], f.finals[d]);
              f.placed.append(f.finals[d]);
              renamedIn.insert(QFileInfo(f.finals[d]).path(), d);
              if (copier.keepSourceDates_) FileIO::setModificationDate(f.finals[d], modified);
              ok = true;
            } catch (const FileError& e) {
              if (!fileOnly(dest, e)) {
                cleanParts(f.parts);
                throw failure(dest, e);
              }
              f.lose(d, volumeName(dest), e.description());
            }
          }
        } else if (f.writing[d]) {
          deletePart(f.parts[d]);
        }
        if (ok && !o.fromDisk)
          f.notes.append(QStringLiteral("Vérification sur ") + volumeName(dest) +
                         QStringLiteral(" : ce disque ne laisse pas relire les copies depuis le disque lui-même ; "
                                        "elles ont été relues depuis la mémoire du système."));
      }
    }
    // Two destinations on one volume: the volume holds a checked copy only when both are.
    const auto it = verified.constFind(dest.volumeUUID);
    verified.insert(dest.volumeUUID, it == verified.cend() ? ok : (*it && ok));
  }
  results.append(CopyResult(f.copy, f.digest, verified, f.notes));
  if (f.readState && !f.placed.isEmpty()) placed.push_back({results.size() - 1, *f.readState, f.placed});
}
