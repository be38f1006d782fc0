#pragma once

#include <QString>

#include <memory>

class AppDatabase;
class DatabaseMigrator;

// The library file with every module's tables: the one place that knows the order in which their steps shipped.
namespace Library {

// Every schema step, in the order the library applies them; built anew at each call.
DatabaseMigrator migrator();

std::shared_ptr<AppDatabase> open(const QString& path);
std::shared_ptr<AppDatabase> inMemory();

}  // namespace Library
