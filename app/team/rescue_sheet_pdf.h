#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The rescue sheet the user prints and keeps: one A4 page with the directory's address, the rescue code, the
// certificate's pin when there is one, a QR code of the rescue invitation link, and what to do with it. Drawn in
// memory; writing it is a separate, atomic step.
namespace RescueSheetPDF {

struct Sheet {
  QUrl server;
  std::optional<QString> pin;  // 64 hexadecimal digits; none when the directory has no pin
  QString code;
  QDateTime date;
};

// The link the QR code carries: the rescue invitation, without a second address.
QString link(const Sheet& sheet);
// The pin cut into lines of 16 characters, the last one shorter.
QStringList pinLines(const QString& pin);
// Sharp black modules on white with a quiet zone; null when the text cannot be encoded.
QImage qr(const QString& text);
// The one-page PDF; empty when it could not be drawn.
QByteArray render(const Sheet& sheet);
// Replaces `path` whole or leaves it as it was: nothing when written, else the French reason.
std::optional<QString> write(const QString& path, const QByteArray& pdf);

}  // namespace RescueSheetPDF
