#include "core/copy/verified_copier_run.h"

#include <algorithm>

// Every partial copy written is flushed to its disk and closed, the disks at the same time. A small file waits
// for the rest of its group; a file of more than one block starts its group's flush at once.
void VerifiedCopier::Run::startFlush(File& f) {
  const qsizetype n = destinations().size();
  int count = 0;
  for (qsizetype d = 0; d < n; ++d) count += f.writing[d] ? 1 : 0;
  f.flushesLeft = count;
  if (count == 0) return;
  group.push_back(&f);
  f.waitingIn = &group;
  groupBytes += f.copy.source.size;
  if (group.size() >= filesPerGroup || groupBytes >= blocksPerGroup * copier.chunkSize_ ||
      f.copy.source.size > copier.chunkSize_)
    flushGroup();
}

// The group's files, spread over each disk's flushers: each file flushed and closed on its own, several at once.
void VerifiedCopier::Run::flushGroup() {
  if (group.empty()) return;
  const qsizetype n = destinations().size();
  // Where the file system allows it, the group's small files on a disk are made durable by one sync of it.
  std::vector<std::vector<bool>> synced(static_cast<size_t>(n));
  for (qsizetype d = 0; d < n; ++d) {
    std::vector<File*> members;
    for (File* f : group)
      if (f->writing[d] && !large(*f) && syncedWithGroup(d, f->copy.source.size, 0)) members.push_back(f);
    if (members.size() < 2 || !syncHandles[size_t(d)]) continue;
    synced[size_t(d)].resize(group.size());
    for (size_t i = 0; i < group.size(); ++i)
      synced[size_t(d)][i] = std::find(members.cbegin(), members.cend(), group[i]) != members.cend();
    syncGroup(d, std::move(members));
  }
  for (size_t i = 0; i < group.size(); ++i) {
    File& f = *group[i];
    const int flusher = large(f) ? flushersPerDisk : int(flushed++ % flushersPerDisk);
    for (qsizetype d = 0; d < n; ++d) {
      if (!f.writing[d] || (!synced[size_t(d)].empty() && synced[size_t(d)][i])) continue;
      FileHandle* h = &f.handles[d];
      const int index = int(d);
      const QString part = f.parts[d];
      std::atomic<int>* flushes = large(f) ? &largeFlushes[size_t(d)] : nullptr;
      if (flushes) ++*flushes;
      lanes.submit(flushLane + index * lanesPerDisk + flusher, f.flushing, [this, h, index, &f, part, flushes] {
        f.written[size_t(index)].wait();
        try {
          copier.hooks_.beforeFlush(part);
          h->flushToMedium();
          h->close();
        } catch (const FileError& e) {
          f.flushFailures.append({index, e});
        }
        if (flushes) {
          --*flushes;
          flushes->notify_all();
        }
        --f.flushesLeft;
      });
    }
  }
  for (File* f : group) f->waitingIn = nullptr;
  group.clear();
  groupBytes = 0;
}

// One sync of a destination's file system for the small files of a group written there: each file's writes awaited
// and its copy closed, then the sync. It counts as each file's flush on that disk: its failure is every one's.
void VerifiedCopier::Run::syncGroup(qsizetype d, std::vector<File*> members) {
  std::shared_ptr<FileHandle> handle = std::exchange(syncHandles[size_t(d)], nullptr);
  for (File* f : members) f->flushing.enter();
  const int flusher = int(flushed++ % flushersPerDisk);
  lanes.submit(flushLane + int(d) * lanesPerDisk + flusher, syncs, [this, d, members = std::move(members), handle] {
    const auto i = size_t(d);
    std::vector<bool> failed(members.size(), false);
    for (size_t k = 0; k < members.size(); ++k) {
      File& f = *members[k];
      f.written[i].wait();
      try {
        copier.hooks_.beforeFlush(f.parts[d]);
        f.handles[i].close();
      } catch (const FileError& e) {
        f.flushFailures.append({int(d), e});
        failed[k] = true;
      }
    }
    std::optional<FileError> error;
    try {
      copier.hooks_.beforeSync(destinations()[d].rootPath);
      handle->syncFileSystem();
    } catch (const FileError& e) {
      error = e;
    }
    for (size_t k = 0; k < members.size(); ++k) {
      File& f = *members[k];
      if (error && !failed[k]) f.flushFailures.append({int(d), *error});
      --f.flushesLeft;
      f.flushing.leave();
    }
  });
}

// Waits for the flush, and for the writes a small file's flush waited for. A failure is the copy pass's: the writes'
// first, in the order they happened, then the flushes', in destination order; the file's own loses that disk, any
// other ends the run.
void VerifiedCopier::Run::finishFlush(File& f) {
  if (f.waitingIn) flushGroup();
  waitAll(f.flushing);
  const qsizetype n = destinations().size();
  for (qsizetype d = 0; d < n; ++d) f.written[size_t(d)].wait();
  takeWriteFailures(f);
  std::vector<std::optional<FileError>> failed(static_cast<size_t>(n));
  for (const auto& [d, e] : f.flushFailures.snapshot()) failed[size_t(d)] = e;
  for (qsizetype d = 0; d < n; ++d) {
    if (!failed[size_t(d)] || !f.lost[size_t(d)].isEmpty()) continue;
    if (!fileOnly(destinations()[d], *failed[size_t(d)])) throw failure(destinations()[d], *failed[size_t(d)]);
    f.lose(d, volumeName(destinations()[d]), failed[size_t(d)]->description());
  }
}
