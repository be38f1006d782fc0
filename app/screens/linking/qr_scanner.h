#pragma once

#include "platform/camera/camera_frames.h"

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

// Looks for a team invitation in the camera's pictures and hands over the first one it sees, once. The pictures
// are decoded one at a time off the main thread; a picture that comes while one is read replaces the one waiting,
// so a slow decoder never piles frames up.
class QRScanner : public QObject {
  Q_OBJECT
 public:
  explicit QRScanner(std::unique_ptr<FrameSource> source, QObject* parent = nullptr);
  ~QRScanner() override;

  void start();
  // Stops the camera; nothing is delivered after it. Any number of times.
  void stop();

  // A sentence for the user when the camera cannot be used; never cleared.
  const std::optional<QString>& problem() const { return problem_; }
  const QImage& lastFrame() const { return lastFrame_; }
  FrameSource& source() const { return *source_; }

  // Whether a scanned text is a team invitation: a link of either of the invitation's schemes, or the web page
  // whose fragment carries one. Letters are compared as they are: the same link in capitals is not one.
  static bool isInvitation(const QString& text);
  // The first invitation among the texts of one picture, in the decoder's order.
  static std::optional<QString> firstInvitation(const QStringList& texts);

  static QString deniedText();
  static QString noCameraText();

 signals:
  void problemChanged();
  void frameShown();
  // The invitation found; at most once in a scanner's life.
  void found(const QString& link);

 private:
  void take(const QImage& picture);
  void decodeNext();

  std::unique_ptr<FrameSource> source_;
  std::optional<QString> problem_;
  QImage lastFrame_;
  std::optional<QImage> waiting_;
  bool decoding_ = false;
  bool running_ = false;
  bool delivered_ = false;
};

// The camera's live picture, filling its frame (cropped, never letter-boxed), with rounded corners.
class CameraPreview : public QWidget {
  Q_OBJECT
 public:
  explicit CameraPreview(QRScanner& scanner, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRScanner& scanner_;
};

// The sheet that shows the camera and gives the invitation found to its caller: "Annuler" or a link closes it, and
// the camera stops with it.
class QRScannerSheet : public QDialog {
  Q_OBJECT
 public:
  explicit QRScannerSheet(QWidget* parent = nullptr, std::unique_ptr<FrameSource> source = FrameSource::system());
  ~QRScannerSheet() override;

  QRScanner& scanner() { return *scanner_; }
  QLabel* problemLabel() const { return problem_; }

 signals:
  // The invitation link scanned; at most once a sheet.
  void codeFound(const QString& link);

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  std::unique_ptr<QRScanner> scanner_;
  QLabel* problem_;
  bool started_ = false;
};
