#pragma once

#include <QString>

// Swapping two entries of one file system in one step, so that neither path is ever missing.
namespace FileExchange {

// renameat2(RENAME_EXCHANGE) of a and b: true when swapped; false, with nothing changed, when the file system
// cannot swap (FAT, exFAT, some network file systems). Throws FileError for any other failure.
bool exchange(const QString& a, const QString& b);

// Tests stand in for a file system that cannot swap (every exchange then answers false); on by default.
void setAvailable(bool available);

}  // namespace FileExchange
