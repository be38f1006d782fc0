#pragma once

#include "app/import/user_notice.h"

#include <QString>

#include <functional>

// Where the import pipeline's notifications and sounds go. The application's notifier installs itself at start;
// until then (and in tests without a recorder) each one only leaves a debug line. Callable from any thread: a sink
// must hop to its own thread itself.
namespace UserNotices {

using NoticeSink = std::function<void(const UserNotice&)>;
using SoundSink = std::function<void(const QString& name)>;

void setSinks(NoticeSink notices, SoundSink sounds);
void post(const UserNotice& notice);
// A named system sound ("Glass").
void playSound(const QString& name);

}  // namespace UserNotices
