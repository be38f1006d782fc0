#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the general page says and does beyond its switches: the missing tools warning and the login item.
namespace GeneralOptions {

// The warning's sentence for the tools not found, in their order; empty when none is missing.
QString missingToolsText(const QStringList& missing);
QString missingToolsNote();

// Whether the application opens at log-in now.
bool startsAtLogin();
// Opens the application at log-in, or no longer; the sentence to report when the system refused.
std::optional<QString> setStartsAtLogin(bool on);
QString loginItemFailure(const QString& description);

}  // namespace GeneralOptions
