#pragma once

// The decoder interface the raw-clip tool drives: a library in the folder given on the command line exports
// vantel_raw_decoder_v1(), which hands out this table. It follows the raw SDK's own flow: a codec opens a clip,
// a read job delivers a frame, a decode job on that frame delivers the processed image; both jobs end in the
// registered callback, on the decoder's threads, and flush waits for every submitted job.
// Every function answering int gives 0 on success.

#include <cstddef>
#include <cstdint>

extern "C" {

struct VantelRawCallback {
  void* user;
  // The read job ended; `frame` is valid until the job is released.
  void (*readComplete)(void* user, void* job, int ok, void* frame);
  // The decode job ended; `image` is valid until the job is released.
  void (*processComplete)(void* user, void* job, int ok, void* image);
};

struct VantelRawApi {
  uint32_t version;  // 1

  void* (*createCodec)();
  void* (*openClip)(void* codec, const char* path);

  int (*clipWidth)(void* clip, uint32_t* value);
  int (*clipHeight)(void* clip, uint32_t* value);
  int (*clipFrameRate)(void* clip, float* value);
  int (*clipFrameCount)(void* clip, uint64_t* value);
  // 0 with `utf8` set when the entry exists and holds text; the text lives as long as the clip.
  int (*clipMetadata)(void* clip, const char* key, const char** utf8);

  int (*setCallback)(void* codec, const VantelRawCallback* callback);
  void* (*createReadJob)(void* clip, uint64_t frameIndex);
  void* (*createDecodeJob)(void* frame);
  int (*submit)(void* job);

  // Four-character codes: "rgba" (8 bits a channel), "qrtr" (a quarter of the clip's resolution).
  int (*frameSetFormat)(void* frame, uint32_t code);
  int (*frameSetScale)(void* frame, uint32_t code);

  int (*imageWidth)(void* image, uint32_t* value);
  int (*imageHeight)(void* image, uint32_t* value);
  int (*imageSize)(void* image, uint32_t* bytes);
  int (*imageResource)(void* image, const void** pixels);

  void (*flush)(void* codec);
  void (*release)(void* object);  // codec, clip or job
};

using VantelRawEntry = const VantelRawApi* (*)();
}

namespace RawDecoder {

// The library looked for in the folder, and its entry point.
inline constexpr const char* libraryName = "libBlackmagicRawAPI.so";
inline constexpr const char* entryName = "vantel_raw_decoder_v1";

constexpr uint32_t fourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// Loads the decoder from the folder; null when the library or its entry point is missing. The library stays
// loaded for the rest of the run.
const VantelRawApi* load(const char* folder);

}  // namespace RawDecoder
