#include "app/ai/text_reader.h"

#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace {

// Lines below this confidence (0..100) are mostly patterns and edges read as letters.
constexpr float kSureEnough = 60;

struct Engine {
  std::unique_ptr<tesseract::TessBaseAPI> api = std::make_unique<tesseract::TessBaseAPI>();
  bool ready = false;
  Engine() {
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

Engine& engine() {
  thread_local Engine e;
  return e;
}

}  // namespace

namespace TextReader {

std::optional<QStringList> read(const QImage& image) {
  Engine& e = engine();
  if (!e.ready || image.isNull()) return std::nullopt;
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

}  // namespace TextReader
