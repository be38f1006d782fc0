#pragma once

#include "core/ingest/copy_progress.h"
#include "core/ingest/ingest_plan.h"

#include <QList>

#include <optional>

// The order a plan's files are copied in: a sidecar after its clip, whatever their names' order, so that it follows
// the clip's fate (a ".LRF" before its ".MP4" moved just after it); the results go back to the plan's order.
class CopyOrder {
 public:
  explicit CopyOrder(const IngestPlan& asked);
  CopyOrder(const CopyOrder&) = delete;
  CopyOrder& operator=(const CopyOrder&) = delete;

  // The plan as copied: the asked one itself when no sidecar comes before its clip.
  const IngestPlan& plan() const { return reordered_ ? *reordered_ : asked_; }
  // For each copy of plan(), the index in plan() of the clip it is the sidecar of; -1 for none.
  const QList<qsizetype>& clips() const { return clips_; }
  // The asked plan's index of plan()'s copy i.
  qsizetype askedIndex(qsizetype i) const { return order_ ? (*order_)[i] : i; }
  // Results of plan()'s copies put back in the asked plan's order.
  void restore(QList<CopyResult>& results) const;

 private:
  const IngestPlan& asked_;
  QList<qsizetype> clips_;
  std::optional<QList<qsizetype>> order_;
  std::optional<IngestPlan> reordered_;
};
