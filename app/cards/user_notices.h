#pragma once

#include "platform/notifier.h"

#include <QString>

#include <functional>

using UserNotice = Notifier::Notification;

// Where the import pipeline's notifications go, each with its own sound: the notifier the model hands here, reached
// on the main thread; without one they are dropped. Tests put a recorder in its place. Callable from any thread; a
// sink must hop to its own thread itself.
namespace UserNotices {

using NoticeSink = std::function<void(const UserNotice&)>;

// An empty sink brings the notifier back.
void setSink(NoticeSink notices);
void post(const UserNotice& notice);

// The notifier notices go to; main thread. `stopDeliveringTo` forgets it only if it is still the one.
void deliverTo(Notifier& notifier);
void stopDeliveringTo(const Notifier& notifier);

}  // namespace UserNotices
