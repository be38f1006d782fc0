#pragma once

#include "platform/notifier.h"

#include <QString>

#include <functional>

using UserNotice = Notifier::Notification;

// Where the import pipeline's notifications and sounds go: the application's notifier, reached on the main thread.
// Tests put recorders in its place. Callable from any thread; a sink must hop to its own thread itself.
namespace UserNotices {

using NoticeSink = std::function<void(const UserNotice&)>;
using SoundSink = std::function<void(const QString& name)>;

// Empty sinks bring the notifier back.
void setSinks(NoticeSink notices, SoundSink sounds);
void post(const UserNotice& notice);
// A named system sound ("Glass").
void playSound(const QString& name);

}  // namespace UserNotices
