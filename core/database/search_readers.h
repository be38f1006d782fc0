#pragma once

#include "core/database/search_row_builder.h"
#include "core/database/search_statement.h"

#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The connections of one search, each with its row builder: the calling thread's, and helpers that see the same
// state, among which the long parts of a search are split, each on a thread of its own.
class SearchReaders {
 public:
  SearchReaders(DatabaseConnection& db, const std::vector<DatabaseConnection*>& helpers, int fileColumns,
                int volumeColumns, const QSet<QString>& mounted);

  RowBuilder& builder() const { return *builders_.front(); }
  bool helped() const { return connections_.size() > 1; }
  size_t connections() const { return connections_.size(); }

  // The parts a read of `rows` ids is split into: as many as there are connections, or fewer so that each reads
  // enough ids to be worth its thread.
  size_t rowParts(size_t rows) const;

  // Runs part(i, its connection, its builder) for each i below `parts`, as FanOut::run does.
  void split(size_t parts, const std::function<void(size_t, DatabaseConnection&, RowBuilder&)>& part) const;

  // The rows of the chosen ids, in their order; a file whose disk is gone, or that is not in the table, leaves no
  // row.
  QList<FileRow> rowsOf(const std::vector<qint64>& ids) const;

  // The ids among `ids` that `sql` yields, bound as a JSON list first and then `arguments`, in the order of `ids`.
  std::vector<qint64> keptOf(const QByteArray& sql, const std::vector<qint64>& ids,
                             const QList<SearchStatement::Argument>& arguments) const;

  // The (id, key) rows of `sql` for the given ids, bound as a JSON list first and then `arguments`, with only the
  // first `limit` kept in order into `kept`. False when a key is not of `type`.
  bool firstByKey(const QByteArray& sql, const std::vector<qint64>& ids,
                  const QList<SearchStatement::Argument>& arguments, int type, std::optional<int> limit,
                  std::vector<qint64>& kept) const;

 private:
  // Below these a part costs less than starting its thread.
  static constexpr size_t leastRows = 256;
  std::vector<DatabaseConnection*> connections_;
  std::vector<std::unique_ptr<RowBuilder>> builders_;
};
