#include "core/media/image_files.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QUuid>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

#include <unistd.h>

namespace ImageFiles {

namespace {

QImage scaledDown(QImage image, int maxWidth, int maxHeight) {
  if (image.isNull()) return image;
  if (image.width() <= maxWidth && image.height() <= maxHeight) return image;
  return image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The largest HEIF a camera writes is about 100 megapixels. libheif decodes the whole picture, and a grid can
// repeat one small tile: a file of a few kilobytes may claim a thousand megapixels, gigabytes once decoded.
constexpr qint64 heifMaxPixels = qint64(128) * 1024 * 1024;

bool isHeif(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  return ext == u"heic" || ext == u"heif" || ext == u"hif";
}

// The primary image, with the file's rotation and mirroring applied (libheif's default).
QImage readHeif(const QString& path) {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), heif_context_free);
  if (!ctx) return {};
  if (heif_context_read_from_file(ctx.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
    return {};
  heif_image_handle* handle = nullptr;
  if (heif_context_get_primary_image_handle(ctx.get(), &handle).code != heif_error_Ok) return {};
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> h(handle, heif_image_handle_release);
  if (qint64(heif_image_handle_get_width(handle)) * heif_image_handle_get_height(handle) > heifMaxPixels) return {};
  heif_image* decoded = nullptr;
  if (heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
      heif_error_Ok)
    return {};
  std::unique_ptr<heif_image, decltype(&heif_image_release)> img(decoded, heif_image_release);
  int stride = 0;
  const uint8_t* data = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  const int w = heif_image_get_width(decoded, heif_channel_interleaved);
  const int hgt = heif_image_get_height(decoded, heif_channel_interleaved);
  if (!data || w <= 0 || hgt <= 0) return {};
  return QImage(data, w, hgt, stride, QImage::Format_RGBA8888).copy();
}

QImage readFile(const QString& path, int maxWidth, int maxHeight) {
  if (isHeif(path)) return scaledDown(readHeif(path), maxWidth, maxHeight);
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  // The JPEG reader decodes straight at a reduced scale: far less work than the full picture.
  if (size.isValid()) {
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? size.transposed() : size;
    if (upright.width() > maxWidth || upright.height() > maxHeight) {
      const QSize fit = upright.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio);
      reader.setScaledSize(turned ? fit.transposed() : fit);
    }
  }
  QImage image = reader.read();
  if (image.isNull()) {
    // A HEIC under another extension.
    image = readHeif(path);
  }
  return scaledDown(image, maxWidth, maxHeight);
}

// All of `bytes` at `path`, on the disk, or false. The image writers do not check their writes: on a full disk they
// report a cut file as written, which would then stand as a thumbnail; and a file renamed into place before its
// bytes reach the disk can stand cut after a power cut.
bool writeWhole(const QString& path, const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
  file.close();
  return written && file.error() == QFileDevice::NoError;
}

heif_error appended(heif_context*, const void* data, size_t size, void* bytes) {
  static_cast<QByteArray*>(bytes)->append(static_cast<const char*>(data), qsizetype(size));
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

}  // namespace

QImage read(const QString& path, int maxSide) { return readFile(path, maxSide, maxSide); }

QImage readFitting(const QString& path, int maxWidth, int maxHeight) { return readFile(path, maxWidth, maxHeight); }

bool writeHeic(const QImage& source, const QString& path, int quality) {
  if (source.isNull()) return false;
  const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
  std::unique_ptr<heif_context, decltype(&heif_context_free)> ctx(heif_context_alloc(), heif_context_free);
  if (!ctx) return false;
  heif_encoder* encoder = nullptr;
  if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &encoder).code != heif_error_Ok)
    return false;
  std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> enc(encoder, heif_encoder_release);
  heif_encoder_set_lossy_quality(encoder, quality);
  // One small picture gains nothing from the encoder's thread pool and its slower searches: starting them costs
  // far more than the picture, and requests running side by side would each start their own.
  heif_encoder_set_parameter(encoder, "preset", "ultrafast");
  heif_encoder_set_parameter(encoder, "x265:pools", "none");
  heif_encoder_set_parameter(encoder, "x265:frame-threads", "1");
  heif_encoder_set_parameter(encoder, "x265:log-level", "error");
  heif_image* image = nullptr;
  if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image).code !=
      heif_error_Ok)
    return false;
  std::unique_ptr<heif_image, decltype(&heif_image_release)> img(image, heif_image_release);
  if (heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code != heif_error_Ok)
    return false;
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  if (!plane) return false;
  for (int y = 0; y < rgb.height(); ++y)
    std::memcpy(plane + qptrdiff(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
  if (heif_context_encode_image(ctx.get(), image, encoder, nullptr, nullptr).code != heif_error_Ok) return false;
  QByteArray bytes;
  heif_writer writer{};
  writer.writer_api_version = 1;
  writer.write = appended;
  if (heif_context_write(ctx.get(), &writer, &bytes).code != heif_error_Ok) return false;
  return writeWhole(path, bytes);
}

bool writeJpeg(const QImage& image, const QString& path, int quality) {
  if (image.isNull()) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  return writer.write(image.convertToFormat(QImage::Format_RGB32)) && writeWhole(path, bytes);
}

QString uniqueSibling(const QString& path, const QString& suffix) {
  const QFileInfo info(path);
  const QString token = QUuid::createUuid().toString(QUuid::Id128).left(12);
  return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + token + QLatin1Char('.') +
         suffix;
}

}  // namespace ImageFiles
