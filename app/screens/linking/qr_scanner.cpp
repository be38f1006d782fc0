/*
 * Reads camera frames, searches them for a QR code holding a team invitation, and hands over at
 * most one link. Each frame from the source is kept for the preview and queued for decoding
 * through Async, one decode at a time. The dialog owns the scanner, starts it when first shown and
 * closes itself once a link is found. The preview holds only a reference to the scanner and
 * repaints from its last frame. A camera failure ends the scan for good and its text is laid over
 * the preview.
 */
#include "app/screens/linking/qr_scanner.h"

#include "app/screens/shell/theme.h"
#include "core/team/team_invitation.h"
#include "platform/async.h"
#include "platform/camera/qr_decoder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// --- QRScanner

QRScanner::QRScanner(std::unique_ptr<FrameSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
  connect(source_.get(), &FrameSource::frame, this, &QRScanner::take);
  connect(source_.get(), &FrameSource::failed, this, [this](FrameSource::Problem p) {
    running_ = false;
    // The first failure keeps its text; later ones change nothing and emit nothing.
    if (problem_) return;
    problem_ = p == FrameSource::Problem::denied ? deniedText() : noCameraText();
    emit problemChanged();
  });
}

QRScanner::~QRScanner() { stop(); }

QString QRScanner::deniedText() {
  return QStringLiteral(
      "Vantel n'a pas accès à la caméra. Ajoute ton compte au groupe « video », puis ouvre une nouvelle session.");
}

QString QRScanner::noCameraText() {
  return QStringLiteral("Aucune caméra trouvée. Colle plutôt le lien ou tape le code.");
}

void QRScanner::start() {
  // A scanner that has delivered a link or met a problem never starts again; one merely stopped
  // can.
  if (running_ || delivered_ || problem_) return;
  // Set before the source starts, so a frame or a failure emitted from within its start() is
  // handled correctly.
  running_ = true;
  source_->start();
}

// Can run several times in one scan, and without a start before it, so the source has to accept
// repeated stops. A decode under way is not interrupted; its result is dropped if the scanner is
// still stopped when it arrives.
void QRScanner::stop() {
  running_ = false;
  waiting_.reset();
  source_->stop();
}

bool QRScanner::isInvitation(const QString& text) {
  const auto linkOfTheTeam = [](const QString& t) {
    return t.startsWith(QLatin1String("vantel://equipe")) || t.startsWith(QLatin1String("vantel-studio://equipe"));
  };
  if (linkOfTheTeam(text)) return true;
  // A web link counts only if it is https and the app link drawn from it is itself a team link.
  const std::optional<QString> inner = TeamInvitation::appLink(text);
  return inner && text.startsWith(QLatin1String("https://")) && linkOfTheTeam(*inner);
}

std::optional<QString> QRScanner::firstInvitation(const QStringList& texts) {
  for (const QString& t : texts)
    if (isInvitation(t)) return t;
  return std::nullopt;
}

void QRScanner::take(const QImage& picture) {
  if (!running_) return;
  lastFrame_ = picture;
  emit frameShown();
  // Replaces a frame still waiting. If B and C arrive while A is decoded, C is decoded next and B
  // is only previewed, so slow decoding never builds a backlog.
  waiting_ = picture;
  decodeNext();
}

void QRScanner::decodeNext() {
  if (decoding_ || !waiting_ || !running_) return;
  const QImage picture = *waiting_;
  waiting_.reset();
  decoding_ = true;
  // The work uses its own copy of the picture and static functions only, so it touches no scanner
  // state.
  Async::run(
      this, [picture] { return firstInvitation(QrDecoder::decode(picture)); },
      [this](const std::optional<QString>& link) {
        // Cleared first, otherwise the decodeNext() below would return at once and decoding would
        // stay blocked.
        decoding_ = false;
        if (link && running_ && !delivered_) {
          // Set before the signal, so a slot that calls start() cannot set off a second delivery.
          delivered_ = true;
          stop();
          emit found(*link);
          return;
        }
        decodeNext();
      });
}

// --- CameraPreview

CameraPreview::CameraPreview(QRScanner& scanner, QWidget* parent) : QWidget(parent), scanner_(scanner) {
  setObjectName(QStringLiteral("cameraPreview"));
  setFixedSize(420, 300);
  connect(&scanner_, &QRScanner::frameShown, this, qOverload<>(&QWidget::update));
}

void CameraPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), 10, 10);
  p.setClipPath(clip);
  p.fillRect(rect(), Qt::black);
  const QImage& frame = scanner_.lastFrame();
  if (frame.isNull()) return;
  // Fill the frame: scale to cover, crop the overflow evenly.
  const QSize covered = frame.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
  // A 640x480 frame in the 420x300 preview scales to 420x315 and is drawn from y = -7, losing 7
  // pixels at the top and 8 at the bottom.
  const QRect target((width() - covered.width()) / 2, (height() - covered.height()) / 2, covered.width(),
                     covered.height());
  p.drawImage(target, frame);
}

// --- QRScannerSheet

QRScannerSheet::QRScannerSheet(QWidget* parent, std::unique_ptr<FrameSource> source)
    : QDialog(parent), scanner_(std::make_unique<QRScanner>(std::move(source))) {
  setObjectName(QStringLiteral("qrScanner"));
  setWindowTitle(QStringLiteral("Vantel"));
  setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  QLabel* headline = Theme::label(QStringLiteral("Montre le QR code de l'invitation à la caméra"),
                                  {.size = 15, .weight = QFont::DemiBold}, this);
  column->addWidget(headline, 0, Qt::AlignHCenter);

  auto* preview = new CameraPreview(*scanner_, this);
  column->addWidget(preview, 0, Qt::AlignHCenter);
  // Over the picture, only once the camera cannot be used.
  problem_ = Theme::label(QString(), {.size = 13, .colour = Qt::white, .wrap = true}, preview);
  problem_->setObjectName(QStringLiteral("cameraProblem"));
  problem_->setAlignment(Qt::AlignCenter);
  problem_->setStyleSheet(
      QStringLiteral("QLabel { background: rgba(0, 0, 0, 0.7); border-radius: 8px; "
                     "padding: 10px; }"));
  problem_->hide();
  connect(scanner_.get(), &QRScanner::problemChanged, this, [this, preview] {
    if (!scanner_->problem()) return;
    problem_->setText(*scanner_->problem());
    // The width is fixed before adjustSize() so that the height follows the wrapped text; centring
    // needs both.
    problem_->setFixedWidth(preview->width() - 40);
    problem_->adjustSize();
    problem_->move((preview->width() - problem_->width()) / 2, (preview->height() - problem_->height()) / 2);
    problem_->show();
  });

  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Annuler"), this);
  cancel->setObjectName(QStringLiteral("scannerCancel"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  row->addWidget(cancel);
  column->addLayout(row);

  connect(scanner_.get(), &QRScanner::found, this, [this](const QString& link) {
    // Listeners receive the link before the dialog closes.
    emit codeFound(link);
    accept();
  });
}

QRScannerSheet::~QRScannerSheet() { scanner_->stop(); }

void QRScannerSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog hidden and shown again gets another show event; the scan starts only on the first.
  if (started_) return;
  started_ = true;
  scanner_->start();
}

// Both accept() and reject() end here, so the camera stops whichever way the dialog is closed.
void QRScannerSheet::done(int result) {
  scanner_->stop();
  QDialog::done(result);
}
