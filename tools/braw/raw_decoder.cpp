/*
 * Opens the decoder library in the given folder, asks its entry point for the function table and
 * accepts it only at version 1; each failed step gives null.
 */
#include "tools/braw/raw_decoder.h"

#include <dlfcn.h>

#include <string>

namespace RawDecoder {

const VantelRawApi* load(const char* folder) {
  const std::string path = std::string(folder) + "/" + libraryName;
  // RTLD_NOW makes a library with unresolved functions fail here instead of in the middle of a
  // decode.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  auto entry = reinterpret_cast<VantelRawEntry>(dlsym(handle, entryName));
  if (!entry) return nullptr;
  const VantelRawApi* api = entry();
  if (!api || api->version != 1) return nullptr;
  return api;
}

}  // namespace RawDecoder
