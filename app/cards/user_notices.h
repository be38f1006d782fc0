#pragma once

#include "platform/notifier.h"

#include <QString>

#include <functional>

using UserNotice = Notifier::Notification;

// Where the import pipeline's notifications go, each with its own sound: the application's notifier, reached on
// the main thread. Tests put a recorder in its place. Callable from any thread; a sink must hop to its own thread
// itself.
namespace UserNotices {

using NoticeSink = std::function<void(const UserNotice&)>;

// An empty sink brings the notifier back.
void setSink(NoticeSink notices);
void post(const UserNotice& notice);

}  // namespace UserNotices
