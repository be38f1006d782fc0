#pragma once

#include <QString>
#include <QStringList>

// Diagnostics leave the computer by the user's hand: whatever secret the application holds (pairing codes, team
// token and key, the status page's key) is taken out of their text first, wherever it appears.
namespace SecretRedaction {

inline const QString mark = QStringLiteral("<secret>");

// The text with every occurrence of every non-empty secret replaced by the mark, longest secrets first.
QString apply(QString text, QStringList secrets);

}  // namespace SecretRedaction
