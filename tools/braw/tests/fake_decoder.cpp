// A stand-in for the raw SDK in tests. A "clip" is a text file of key=value lines: width, height, fps, frames,
// the metadata entries (\t and \n written as such), and fail=open|read|decode|format to make one step fail. The
// frame of index i at a quarter of the size holds R = i % 256, G = i / 256 % 256, B = 77 in every pixel.
#include "tools/braw/raw_decoder.h"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Codec;

struct Clip {
  Codec* codec = nullptr;
  std::map<std::string, std::string> entries;
  // A missing key gives an empty string, which the number conversions read as 0.
  std::string get(const std::string& key) const {
    auto it = entries.find(key);
    return it == entries.end() ? std::string() : it->second;
  }
};

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<unsigned char> pixels;
};

struct Frame {
  Clip* clip = nullptr;
  uint64_t index = 0;
  // Both stay false until the matching set call. Without rgba the decode reports failure; without
  // quarter the image keeps the clip's full size.
  bool rgba = false, quarter = false;
};

// Serves both kinds of job: a read fills frame from clip and index, a decode works from source and
// fills image.
struct Job {
  enum Kind { read, decode } kind;
  Clip* clip = nullptr;
  uint64_t index = 0;
  Frame frame;
  Frame* source = nullptr;
  Image image;
};

struct Codec {
  VantelRawCallback callback{};
  bool hasCallback = false;
  std::mutex lock;
  std::condition_variable idle;
  // Jobs submitted whose thread has not finished yet; guarded by lock.
  int pending = 0;
};

void finishOne(Codec* c) {
  // The lock is held during the notification, so flush cannot return, and its caller free the
  // codec, until notify_all is done.
  std::lock_guard g(c->lock);
  --c->pending;
  c->idle.notify_all();
}

void runJob(Job* job) {
  // Fetched first because the callback releases the job, which deletes it. After the callback only
  // the codec may be touched.
  Codec* codec = job->kind == Job::read ? job->clip->codec : job->source->clip->codec;
  if (job->kind == Job::read) {
    job->frame.clip = job->clip;
    job->frame.index = job->index;
    // As in the interface, 0 means success.
    const int ok = job->clip->get("fail") == "read" ? 1 : 0;
    codec->callback.readComplete(codec->callback.user, job, ok, &job->frame);
  } else {
    const Frame& f = *job->source;
    const Clip& clip = *f.clip;
    int ok = clip.get("fail") == "decode" || !f.rgba ? 1 : 0;
    const uint32_t w = uint32_t(std::atoi(clip.get("width").c_str()));
    const uint32_t h = uint32_t(std::atoi(clip.get("height").c_str()));
    job->image.width = f.quarter ? w / 4 : w;
    job->image.height = f.quarter ? h / 4 : h;
    job->image.pixels.resize(size_t(job->image.width) * job->image.height * 4);
    for (size_t p = 0; p + 3 < job->image.pixels.size(); p += 4) {
      // Frame 300 gives R = 44 and G = 1.
      job->image.pixels[p] = static_cast<unsigned char>(f.index % 256);
      job->image.pixels[p + 1] = static_cast<unsigned char>(f.index / 256 % 256);
      job->image.pixels[p + 2] = 77;
      job->image.pixels[p + 3] = 0;  // the alpha byte is never read
    }
    codec->callback.processComplete(codec->callback.user, job, ok, &job->image);
  }
  // Comes after the callback on purpose: a decode submitted from readComplete raises pending to 2
  // before the read lowers it to 1, so flush never sees 0 between the two jobs.
  finishOne(codec);
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only \t and \n are replaced; a backslash before anything else, or at the end of the text,
    // stays as it is.
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 't' || s[i + 1] == 'n')) {
      out += s[i + 1] == 't' ? '\t' : '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Objects handed out, so that release can tell them apart.
std::mutex objectsLock;
// Guarded by objectsLock, since jobs are made and released on their own threads as well as on the
// caller's.
std::map<void*, int> kinds;  // 0 codec, 1 clip, 2 job
// Records the object before its pointer leaves the library, so that release will find it.
template <class T>
T* keep(T* object, int kind) {
  std::lock_guard g(objectsLock);
  kinds[object] = kind;
  return object;
}

// The entries are matched to the fields of VantelRawApi by position alone, so their order must
// follow the header. The leading 1 is the version that load accepts.
const VantelRawApi api = {
    1,
    []() -> void* { return std::getenv("FAKE_RAW_NO_CODEC") ? nullptr : keep(new Codec, 0); },
    [](void* codec, const char* path) -> void* {
      std::ifstream in(path);
      if (!in) return nullptr;
      auto* clip = new Clip;
      clip->codec = static_cast<Codec*>(codec);
      std::string line;
      while (std::getline(in, line)) {
        // Splits at the first equals sign, so a value may contain more of them. Lines without one
        // are skipped, and a repeated key keeps its last value.
        const auto eq = line.find('=');
        if (eq != std::string::npos) clip->entries[line.substr(0, eq)] = unescape(line.substr(eq + 1));
      }
      // A file without a width entry is not taken for a clip.
      if (clip->get("fail") == "open" || !clip->entries.count("width")) {
        delete clip;
        return nullptr;
      }
      return keep(clip, 1);
    },
    [](void* clip, uint32_t* v) {
      *v = uint32_t(std::atoll(static_cast<Clip*>(clip)->get("width").c_str()));
      return 0;
    },
    [](void* clip, uint32_t* v) {
      *v = uint32_t(std::atoll(static_cast<Clip*>(clip)->get("height").c_str()));
      return 0;
    },
    [](void* clip, float* v) {
      const std::string fps = static_cast<Clip*>(clip)->get("fps");
      // A missing rate is an error, while fps=0 succeeds and gives 0.
      if (fps.empty()) return 1;
      *v = std::strtof(fps.c_str(), nullptr);
      return 0;
    },
    [](void* clip, uint64_t* v) {
      *v = std::strtoull(static_cast<Clip*>(clip)->get("frames").c_str(), nullptr, 10);
      return 0;
    },
    [](void* clip, const char* key, const char** utf8) {
      auto* c = static_cast<Clip*>(clip);
      auto it = c->entries.find(key);
      // An entry that is present but empty succeeds with an empty text. The pointer stays good as
      // long as the clip, whose entries do not change after opening.
      if (it == c->entries.end()) return 1;
      *utf8 = it->second.c_str();
      return 0;
    },
    [](void* codec, const VantelRawCallback* callback) {
      auto* c = static_cast<Codec*>(codec);
      // The table is copied, but its user pointer still leads to the caller's object, which has to
      // live until the jobs have ended.
      c->callback = *callback;
      c->hasCallback = true;
      return 0;
    },
    [](void* clip, uint64_t index) -> void* {
      auto* job = new Job{Job::read, nullptr, 0, {}, nullptr, {}};
      job->clip = static_cast<Clip*>(clip);
      job->index = index;
      return keep(job, 2);
    },
    [](void* frame) -> void* {
      // The frame belongs to the read job, which goes before the decode runs: the decode keeps its own copy.
      auto* job = new Job{Job::decode, nullptr, 0, {}, nullptr, {}};
      job->frame = *static_cast<Frame*>(frame);
      // Points to this job's own copy, so the job must stay where it is in memory.
      job->source = &job->frame;
      return keep(job, 2);
    },
    [](void* job) {
      auto* j = static_cast<Job*>(job);
      Codec* codec = j->kind == Job::read ? j->clip->codec : j->source->clip->codec;
      if (!codec->hasCallback) return 1;
      {
        // Counted before the thread starts: otherwise a flush could see 0 and return while the job
        // was still to run.
        std::lock_guard g(codec->lock);
        ++codec->pending;
      }
      // Nobody joins the thread; pending is the only sign that it has ended.
      std::thread(runJob, j).detach();
      return 0;
    },
    [](void* frame, uint32_t code) {
      static_cast<Frame*>(frame)->rgba = code == RawDecoder::fourCC("rgba");
      return static_cast<Frame*>(frame)->clip->get("fail") == "format" ? 1 : 0;
    },
    [](void* frame, uint32_t code) {
      static_cast<Frame*>(frame)->quarter = code == RawDecoder::fourCC("qrtr");
      return 0;
    },
    [](void* image, uint32_t* v) {
      *v = static_cast<Image*>(image)->width;
      return 0;
    },
    [](void* image, uint32_t* v) {
      *v = static_cast<Image*>(image)->height;
      return 0;
    },
    [](void* image, uint32_t* v) {
      *v = uint32_t(static_cast<Image*>(image)->pixels.size());
      return 0;
    },
    [](void* image, const void** p) {
      *p = static_cast<Image*>(image)->pixels.data();
      return 0;
    },
    [](void* codec) {
      auto* c = static_cast<Codec*>(codec);
      std::unique_lock g(c->lock);
      // Returns at once when no job is pending; the condition is tested again after each wake-up.
      c->idle.wait(g, [c] { return c->pending == 0; });
    },
    [](void* object) {
      int kind = -1;
      {
        std::lock_guard g(objectsLock);
        auto it = kinds.find(object);
        // A pointer that is unknown or already released is ignored.
        if (it == kinds.end()) return;
        kind = it->second;
        kinds.erase(it);
      }
      // The recorded kind gives back the type that void* has lost, so that the right destructor
      // runs.
      if (kind == 0) delete static_cast<Codec*>(object);
      if (kind == 1) delete static_cast<Clip*>(object);
      if (kind == 2) delete static_cast<Job*>(object);
    },
};

}  // namespace

// C linkage keeps the name unchanged for dlsym, and default visibility exports it even when the
// library is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) const VantelRawApi* vantel_raw_decoder_v1(void) { return &api; }
