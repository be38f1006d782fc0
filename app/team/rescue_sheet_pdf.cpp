/*
 * Draws a one-page A4 sheet in memory and writes the resulting bytes to a file. render() moves
 * down the page with a y position that each text block returns, placing the QR code and the typed
 * details side by side in the middle. The code and the printed text carry the same server, code
 * and optional pin, so either way of entering them is enough. An empty result from render() means
 * failure, and write() turns it into a message for the user.
 */
#include "app/team/rescue_sheet_pdf.h"

#include "platform/qr_image.h"

#include "common/french_dates.h"
#include "common/platform_words.h"
#include "core/team/team_invitation.h"
#include "platform/file_io.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace {

// A4 in PDF points, rounded to whole numbers, matching the 72 units per inch set on the writer.
// The margins leave a column 499 wide.
constexpr double kWidth = 595;
constexpr double kHeight = 842;
constexpr double kMargin = 48;
constexpr double kQRSide = 150;

QFont sans(double size, QFont::Weight weight) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPointSizeF(size);
  f.setWeight(weight);
  // Without hinting, glyph widths are not fitted to the coarse 72-per-inch grid, which would space
  // the printed letters unevenly.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QFont mono(double size, QFont::Weight weight) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setStyleHint(QFont::Monospace);
  f.setPointSizeF(size);
  f.setWeight(weight);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// Draws `text` from the top at `y`, wrapped inside `width`; gives the y below it.
double block(QPainter& p, double x, double y, double width, const QString& text, const QFont& font, double grey) {
  // Set before measuring: boundingRect() uses the painter's current font, and another one would
  // give a wrong height to the text that follows.
  p.setFont(font);
  p.setPen(QColor::fromRgbF(float(grey), float(grey), float(grey)));
  // A full page tall, so only the width shapes the wrapping. No new page is ever begun here.
  const QRectF room(x, y, width, kHeight);
  const QRectF used = p.boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
  p.drawText(room, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
  return y + used.height();
}

constexpr double kSecondary = 0.4;  // the secondary style of printed text: grey on white

}  // namespace

namespace RescueSheetPDF {

QString link(const Sheet& sheet) { return TeamInvitation::link(sheet.server, std::nullopt, sheet.pin, sheet.code); }

QStringList pinLines(const QString& pin) {
  QStringList lines;
  // The last piece may be shorter: 40 characters give lines of 16, 16 and 8, and an empty text
  // gives no line.
  for (qsizetype at = 0; at < pin.size(); at += 16) lines << pin.mid(at, 16);
  return lines;
}

QImage qr(const QString& text) { return QrImage::make(text, 1); }

QByteArray render(const Sheet& sheet) {
  QBuffer buffer;
  if (!buffer.open(QIODevice::WriteOnly)) return {};
  {
    // The inner scope ends the painter, then the writer, before the buffer is read. The painter is
    // declared after the writer so that it goes first, on the early returns too.
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // one device unit is one PDF point
    // No page margins, because the drawing counts from the corner of the paper and keeps its own.
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    writer.setTitle(QStringLiteral("Vantel · Feuille de secours de l'équipe"));
    QPainter p;
    if (!p.begin(&writer)) return {};
    // Always black on white, whatever the screens' look.
    p.fillRect(QRectF(0, 0, kWidth, kHeight), Qt::white);
    const double x = kMargin;
    const double width = kWidth - 2 * kMargin;
    double y = kMargin;

    y = block(p, x, y, width, QStringLiteral("Vantel · Feuille de secours de l'équipe"), sans(22, QFont::Bold), 0);
    y += 18;
    y = block(p, x, y, width,
              QStringLiteral("Créée le ") + FrenchDates::longDayAndTime(sheet.date) +
                  QStringLiteral(". À imprimer et ranger en lieu sûr, comme une clé."),
              sans(12, QFont::Normal), kSecondary);
    y += 18;

    const QImage code = qr(link(sheet));
    // With a code the text starts at 48 + 150 + 24 = 222 and is 325 wide; if no code could be made
    // it takes the full 499, and the sheet can still be typed in by hand.
    double textX = x;
    if (!code.isNull()) {
      p.save();
      p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // sharp modules
      p.drawImage(QRectF(x, y, kQRSide, kQRSide), code);
      p.restore();
      textX = x + kQRSide + 24;
    }
    const double textWidth = x + width - textX;
    // The text column has its own position, since y must stay at the top of the QR code until both
    // columns are done.
    double ty = y;
    const auto item = [&](const QString& text, const QFont& font, double grey) {
      ty = block(p, textX, ty, textWidth, text, font, grey) + 10;
    };
    item(QStringLiteral("Adresse du serveur"), sans(11, QFont::DemiBold), kSecondary);
    item(sheet.server.toString(QUrl::FullyEncoded), mono(15, QFont::Normal), 0);
    item(QStringLiteral("Code de secours"), sans(11, QFont::DemiBold), kSecondary);
    item(sheet.code, mono(24, QFont::DemiBold), 0);
    if (sheet.pin) {
      item(QStringLiteral("Empreinte du serveur"), sans(11, QFont::DemiBold), kSecondary);
      item(pinLines(*sheet.pin).join(u'\n'), mono(11, QFont::Normal), 0);  // one piece a line
    }
    // Goes on below the taller column, without the gap of 10 left by the last item. With y at 130
    // the QR code ends at 280; if ty is 330 the text ends at 320, and the next block starts at
    // 338.
    y = std::max(code.isNull() ? y : y + kQRSide, ty - 10) + 18;

    y = block(p, x, y, width, QStringLiteral("Quand s'en servir"), sans(14, QFont::DemiBold), 0) + 6;
    y = block(p, x, y, width,
              PlatformWords::apply(QStringLiteral(
                  "Seulement si plus aucun Mac de l'équipe ne marche (perdus, volés, réinstallés). Sur un Mac neuf : "
                  "Vantel › Réglages › Bibliothèque partagée › Rejoindre une équipe, puis lis le QR code, ou tape le "
                  "code, l'adresse (et l'empreinte s'il y en a une). Ce Mac retrouve tout l'annuaire et devient "
                  "administrateur.")),
              sans(12, QFont::Normal), 0) +
        6;
    y = block(p, x, y, width,
              QStringLiteral("Ce code sert une seule fois. Imprime ensuite une nouvelle feuille : chaque nouvelle "
                             "feuille annule l'ancienne."),
              sans(12, QFont::Normal), 0) +
        6;
    block(p, x, y, width,
          QStringLiteral("Qui a cette feuille peut lire les noms des projets et des fichiers de l'équipe : garde-la "
                         "comme un mot de passe. Les fichiers, eux, ne passent jamais par le serveur."),
          sans(12, QFont::DemiBold), 0);
    // Ending the painter completes the document, so a failure here gives an empty result instead
    // of a partial PDF.
    if (!p.end()) return {};
  }
  return buffer.data();
}

// Absent means written; otherwise the text is the problem to show. Empty bytes are turned away
// before the path is touched, so a sheet already there stays as it was.
std::optional<QString> write(const QString& path, const QByteArray& pdf) {
  if (pdf.isEmpty()) return QStringLiteral("La feuille de secours n'a pas pu être dessinée.");
  QString why;
  if (!FileIO::replaceWhole(path, pdf, &why))
    return QStringLiteral("Impossible d'écrire « %1 » : %2").arg(QFileInfo(path).fileName(), why);
  return std::nullopt;
}

}  // namespace RescueSheetPDF
