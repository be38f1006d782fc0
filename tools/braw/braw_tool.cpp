/*
 * Reads a raw clip through a decoder's function table and either prints its facts as JSON or saves
 * one frame as a JPEG. run checks the arguments, loads the decoder and opens the codec and then
 * the clip. For a frame, image registers the callback table, submits a read job and waits in
 * flush. Meanwhile readComplete turns the frame into a decode job, and processComplete writes the
 * file and sets the success flag that image reads after the flush. The Callback object must
 * therefore outlive the flush.
 */
#include "tools/braw/braw_tool.h"

#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace BrawTool {

namespace {

const char* const usage = "usage : vantel-braw <dossier-bibliothèque> info|image <clip.braw> [seconde sortie.jpg]\n";

// The receiver of the decoder's job notifications; lives on main's stack for the whole run.
struct Callback {
  const VantelRawApi* api = nullptr;
  const char* outputPath = "";
  // Written from the decoder's callback and read only after flush. It starts false, so a step that
  // fails anywhere along the way ends in status 1.
  bool success = false;
  VantelRawCallback table{};

  static void readComplete(void* user, void* job, int ok, void* frame) {
    auto* self = static_cast<Callback*>(user);
    const VantelRawApi& api = *self->api;
    // Format and scale are set before the decode job is made from the frame; if either is refused,
    // no decode is started.
    if (ok == 0 && api.frameSetFormat(frame, RawDecoder::fourCC("rgba")) == 0 &&
        api.frameSetScale(frame, RawDecoder::fourCC("qrtr")) == 0) {
      if (void* decode = api.createDecodeJob(frame)) {
        // A decode job that was accepted is released by processComplete. One that was refused
        // never gets there, so it is released here.
        if (api.submit(decode) != 0) api.release(decode);
      }
    }
    // Comes last because the frame is valid only until its read job is released.
    api.release(job);
  }

  static void processComplete(void* user, void* job, int ok, void* image) {
    auto* self = static_cast<Callback*>(user);
    const VantelRawApi& api = *self->api;
    if (ok == 0) {
      uint32_t width = 0, height = 0, bytes = 0;
      const void* pixels = nullptr;
      // The pixels belong to the image, which lives until the job is released, so the JPEG is
      // written before that.
      if (api.imageWidth(image, &width) == 0 && api.imageHeight(image, &height) == 0 &&
          api.imageSize(image, &bytes) == 0 && api.imageResource(image, &pixels) == 0)
        self->success = writeJPEG(self->outputPath, width, height, bytes, pixels);
    }
    api.release(job);
  }
};

std::string metadata(const VantelRawApi& api, void* clip, const char* key) {
  const char* text = nullptr;
  if (api.clipMetadata(clip, key, &text) != 0 || !text) return {};
  // The value is converted into a buffer of 1024 bytes: one that does not fit is left out.
  if (std::strlen(text) > 1023) return {};
  return text;
}

int image(const VantelRawApi& api, void* codec, void* clip, Callback& callback, const char* seconds, const char* output,
          float frameRate, uint64_t frameCount) {
  callback.outputPath = output;
  // atof reads the leading number and gives 0 when there is none: "4.03x" counts as 4.03 and "abc"
  // as 0.
  const uint64_t index = frameIndex(std::atof(seconds), frameRate, frameCount);
  if (api.setCallback(codec, &callback.table) != 0) return 1;
  void* read = api.createReadJob(clip, index);
  if (!read) return 1;
  if (api.submit(read) != 0) {
    api.release(read);
    return 1;
  }
  // Waits for the read and for the decode that readComplete submits; before this returns, success
  // means nothing.
  api.flush(codec);
  return callback.success ? 0 : 1;
}

struct JpegError {
  // Must stay the first member: jpegFailed receives a pointer to the manager and casts it back to
  // the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Takes the place of libjpeg's default handler, which ends the process. The jump runs no
// destructors, so writeJPEG must hold no object that needs one between setjmp and its end.
void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

}  // namespace

std::string json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, the bytes of an accented letter are negative and would be dropped as
    // control bytes without this cast.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') out += '\\';
    if (b < 0x20) continue;
    out += c;
  }
  out += '"';
  return out;
}

uint64_t frameIndex(double seconds, float frameRate, uint64_t frameCount) {
  uint64_t index = 0;
  if (frameRate > 0) {
    const double product = seconds * double(frameRate);
    // Converting a double beyond the range of uint64_t is undefined, so such products are capped
    // first. A NaN product fails the first test and leaves 0.
    if (product > 0) index = product >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(product);
  }
  // A count of 0 (unknown) leaves frame 0 alone to ask: never an index past the clip's end, never a wrapped cap.
  if (frameCount == 0) return 0;
  const uint64_t last = frameCount - 1;
  return index > last ? last : index;
}

bool writeJPEG(const char* path, uint32_t width, uint32_t height, uint32_t bytes, const void* pixels) {
  // Checked before the file is opened, so a refused image leaves an existing file as it was. A 480
  // × 270 image needs 518400 bytes.
  if (!path || !pixels || width == 0 || height == 0 || uint64_t(width) * 4 * height > bytes) return false;
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpegFailed;
  // Set before the first libjpeg call that can fail. Since info starts zeroed, destroying it is
  // valid even when its creation failed.
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBX;  // the fourth byte is skipped: no alpha
  // Needs in_color_space to be set already, since the defaults are derived from it.
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  const auto* base = static_cast<const unsigned char*>(pixels);
  while (info.next_scanline < info.image_height) {
    auto row = const_cast<JSAMPROW>(base + size_t(info.next_scanline) * width * 4);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const bool flushed = std::fflush(file) == 0;
  // fclose stands first so that the file is closed even when the flush failed.
  return std::fclose(file) == 0 && flushed;
}

int run(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (argc < 4) {
    std::fputs(usage, err);
    return 2;
  }
  const std::string mode = argv[2];
  if (mode == "image" && argc < 6) return 2;

  const VantelRawApi* api = RawDecoder::load(argv[1]);
  if (!api) return 1;
  void* codec = api->createCodec();
  if (!codec) return 1;
  void* clip = api->openClip(codec, argv[3]);
  if (!clip) {
    api->release(codec);
    return 1;
  }
  uint32_t width = 0, height = 0;
  float frameRate = 0;
  uint64_t frameCount = 0;
  if (api->clipWidth(clip, &width) != 0) width = 0;
  if (api->clipHeight(clip, &height) != 0) height = 0;
  if (api->clipFrameRate(clip, &frameRate) != 0) frameRate = 0;
  // An unreadable count and a count of 0 are kept apart: with the first, "image" still tries frame
  // 0, with the second it gives up.
  const bool counted = api->clipFrameCount(clip, &frameCount) == 0;
  if (!counted) frameCount = 0;

  Callback callback;
  callback.api = api;
  callback.table = {&callback, &Callback::readComplete, &Callback::processComplete};
  // Stays 1 for a mode that is neither "info" nor "image".
  int status = 1;
  if (mode == "info") {
    const std::string camera = json(metadata(*api, clip, "camera_type"));
    const std::string lens = json(metadata(*api, clip, "lens_type"));
    const std::string date = json(metadata(*api, clip, "date_recorded"));
    const std::string maker = json(metadata(*api, clip, "manufacturer"));
    std::fprintf(out,
                 "{\"largeur\":%u,\"hauteur\":%u,\"images_par_seconde\":%g,\"images\":%llu,\"camera\":%s,"
                 "\"objectif\":%s,\"date\":%s,\"fabricant\":%s}\n",
                 width, height, double(frameRate), static_cast<unsigned long long>(frameCount), camera.c_str(),
                 lens.c_str(), date.c_str(), maker.c_str());
    status = std::fflush(out) == 0 ? 0 : 1;
  } else if (mode == "image" && counted && frameCount == 0) {
    status = 1;  // the clip says it holds no frame: nothing to read
  } else if (mode == "image") {
    status = image(*api, codec, clip, callback, argv[4], argv[5], frameRate, frameCount);
  }
  api->release(clip);
  api->release(codec);
  return status;
}

}  // namespace BrawTool
