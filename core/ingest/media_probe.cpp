/*
 * Probes a list of files on up to six threads that draw indexes from one shared counter and write
 * into one shared result. A failed file leaves its reason beside its path while the others go on.
 * The calling thread works too, and the result is returned once the rest have joined.
 */
#include "core/ingest/media_probe.h"

#include "common/vantel_error.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

int MediaProbe::parallelism() { return 6; }

MediaProbe::Results MediaProbe::probeAll(const QStringList& paths, const Progress& progress,
                                         std::stop_token stop) const {
  return probeInParallel(
      paths, [this] { return [this](const QString& path) { return probe(path); }; }, progress, std::move(stop));
}

MediaProbe::Results MediaProbe::probeInParallel(
    const QStringList& paths, const std::function<std::function<MediaInfo(const QString&)>()>& perThread,
    const Progress& progress, std::stop_token stop) {
  Results results;
  std::mutex mutex;
  std::atomic<qsizetype> next{0};
  qsizetype done = 0;
  const qsizetype total = paths.size();
  auto work = [&] {
    const auto probeOne = perThread();
    // Each increment hands an index to one thread only. A stop request is seen between files, so a
    // probe already begun is still recorded.
    for (qsizetype i = next++; i < total && !stop.stop_requested(); i = next++) {
      const QString& path = paths[i];
      std::optional<MediaInfo> info;
      QString failure;
      try {
        info = probeOne(path);
      } catch (const ProbePartlyRead& e) {
        info = e.info;
        failure = e.description();
      } catch (const VantelError& e) {
        failure = e.description();
      } catch (const std::exception& e) {
        failure = QString::fromLocal8Bit(e.what());
      }
      // Held through the callback as well, so the counts it receives rise one by one.
      std::lock_guard lock(mutex);
      if (info) results.infos.insert(path, *info);
      if (!info || !failure.isEmpty()) results.failures.insert(path, failure);
      ++done;
      if (progress) progress(path, info ? &*info : nullptr, done, total);
    }
  };
  const int threads = static_cast<int>(std::min<qsizetype>(parallelism(), total));
  std::vector<std::jthread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  if (threads > 0) work();
  pool.clear();  // joins the other threads before the results leave
  return results;
}
