#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The first thing of a launch, before the settings are read and the library opened: a reset asked in the last
// run moves the application's data aside, keeps the old settings beside it as "reglages-avant.json" and starts
// the settings from their defaults. A failure is logged and the launch goes on; the request stays for the next.
namespace StartupReset {

// The aside folder when a reset was carried out. A failure's sentence for the window goes to `failure`: the user
// asked for the reset and would otherwise find the old data, or part of it, without a word.
std::optional<QString> run(const QString& appSupport, const QDateTime& now = QDateTime::currentDateTime(),
                           QString* failure = nullptr);

}  // namespace StartupReset
