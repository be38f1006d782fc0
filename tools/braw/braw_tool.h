#pragma once

#include "tools/braw/raw_decoder.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The raw-clip reader: "info" prints a clip's facts as one JSON line, "image" writes one frame, at a quarter of
// the clip's resolution, as a JPEG file. Failures show only in the exit status (0, 1, 2); a clip that says it holds
// no frame gives 1 to "image".
namespace BrawTool {

int run(int argc, char** argv, std::FILE* out, std::FILE* err);

// A JSON string: quote and backslash escaped, bytes below 0x20 dropped, every other byte as it is.
std::string json(const std::string& text);
// The frame at `seconds`: truncated toward zero, 0 for a negative product or a frame rate that is not above 0,
// capped at the last frame; 0 when the count is 0 (not known).
uint64_t frameIndex(double seconds, float frameRate, uint64_t frameCount);
// Width × height pixels of R, G, B and an unused byte, rows of width × 4 bytes; the encoder's default quality.
bool writeJPEG(const char* path, uint32_t width, uint32_t height, uint32_t bytes, const void* pixels);

}  // namespace BrawTool
