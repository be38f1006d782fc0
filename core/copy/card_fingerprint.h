#pragma once

#include "core/ingest/card_file.h"
#include "core/ingest/ingest_plan.h"

// The library's identity of a card file: its card-relative path (not only its name), size and modification date.
inline FileFingerprint fingerprintOf(const CardFile& file) { return {file.relativePath, file.size, file.modified}; }
