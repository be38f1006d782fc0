#pragma once

#include "core/database/database_migrator.h"

// The library's schema: the ordered list of its fifteen migrations, built anew at each call.
namespace Schema {

DatabaseMigrator migrator();

}  // namespace Schema
