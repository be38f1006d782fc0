#include "app/ai/text_reader.h"

#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Lines below this confidence (0..100) are mostly patterns and edges read as letters.
constexpr float kSureEnough = 60;
// Engines kept between reads: the describer's and a teammate's task may read at the same time.
constexpr size_t kKeptEngines = 2;

std::atomic<int> loaded{0};

struct Engine {
  std::unique_ptr<tesseract::TessBaseAPI> api = std::make_unique<tesseract::TessBaseAPI>();
  bool ready = false;
  Engine() {
    ++loaded;
    ready = api->Init(nullptr, "fra+eng", tesseract::OEM_LSTM_ONLY) == 0;
    if (!ready) return;
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Frames carry no resolution: without one Tesseract guesses and says so on the error output.
    api->SetVariable("user_defined_dpi", "96");
    api->SetVariable("debug_file", "/dev/null");
  }
  ~Engine() {
    if (ready) api->End();
  }
};

// Loading the French and English data takes some 0.4 s and tens of MB, and the pool's threads come and go: an
// engine outlives the thread that used it and is lent to the next read, on whatever thread.
class Engines {
 public:
  std::unique_ptr<Engine> take() {
    {
      std::lock_guard guard(lock_);
      if (!idle_.empty()) {
        std::unique_ptr<Engine> e = std::move(idle_.back());
        idle_.pop_back();
        return e;
      }
    }
    return std::make_unique<Engine>();
  }
  void give(std::unique_ptr<Engine> e) {
    std::lock_guard guard(lock_);
    if (idle_.size() < kKeptEngines) idle_.push_back(std::move(e));
  }

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<Engine>> idle_;
};

Engines& engines() {
  static Engines e;
  return e;
}

// Tesseract's OpenMP teams spin on every core while they wait for one another: on a busy computer a frame takes
// several times longer, and the copies it should give way to lose their cores. The runtime is Tesseract's, found
// where it is loaded; a Tesseract built without it has nothing to switch off.
void oneThreadOnly() {
  using SetLevels = void (*)(int);
  static const auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  if (setLevels) setLevels(0);
}

}  // namespace

namespace TextReader {

std::optional<QStringList> read(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  oneThreadOnly();
  std::unique_ptr<Engine> lent = engines().take();
  struct Back {
    std::unique_ptr<Engine>& e;
    ~Back() { engines().give(std::move(e)); }
  } back{lent};
  Engine& e = *lent;
  if (!e.ready) return std::nullopt;
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  e.api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
  if (e.api->Recognize(nullptr) != 0) {
    e.api->Clear();
    return std::nullopt;
  }
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  QStringList lines;
  std::unique_ptr<tesseract::ResultIterator> it(e.api->GetIterator());
  if (it) {
    do {
      if (it->Confidence(tesseract::RIL_TEXTLINE) < kSureEnough) continue;
      const std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (!text) continue;
      const QString line = QString::fromUtf8(text.get()).replace(blanks, QStringLiteral(" ")).trimmed();
      if (!line.isEmpty()) lines << line;
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  e.api->Clear();
  return lines;
}

int enginesLoaded() { return loaded; }

}  // namespace TextReader
