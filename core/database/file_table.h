#pragma once

#include "core/database/record_table.h"
#include "core/volumes/file_record.h"

// How a disk's file maps onto the library's table "file": the record is the disks', the table the library's.
namespace Records {

template <>
struct Mapping<FileRecord> {
  static constexpr const char* tableName = "file";
  static constexpr const char* primaryKey = "id";
  static QList<const char*> columns();
  static void bind(const FileRecord& file, Query& query);
  static FileRecord fromRow(const Row& row);
};

}  // namespace Records
