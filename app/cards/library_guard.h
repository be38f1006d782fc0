#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// The one wrapper of the library reads and writes that must never stop the work in progress: a failure is logged
// and, once per run of the application, notified; the caller gets no value.
namespace LibraryGuard {

// What the one-time notice may say of the copies: only an import that ended with verified copies may be told
// that they are safe.
enum class Copies { verified, notVerified };

// Logs "label : description" and posts the notice when it is the first failure of the run.
void failed(const QString& label, const std::exception& error, Copies copies);
// The failure as the screen of the work in hand says it, each time: the notice comes once a run, and only where a
// notification service shows it.
QString onScreen(const QString& label, const std::exception& error, Copies copies);
// Whether the notice of this run was posted already.
bool noticeShown();

template <typename T>
struct Flatten {
  using type = std::optional<T>;
};
template <typename T>
struct Flatten<std::optional<T>> {
  using type = std::optional<T>;
};

// Runs the body at once on the caller's thread. A value is given back wrapped in an optional (an optional value
// is not wrapped twice); a body without value gives true when it ran through. Callable from any thread. With
// `told`, a failure is also added there as onScreen() says it.
template <typename Body>
auto dbTry(const QString& label, Body&& body, Copies copies = Copies::verified, QStringList* told = nullptr) {
  using R = std::invoke_result_t<Body>;
  if constexpr (std::is_void_v<R>) {
    try {
      std::forward<Body>(body)();
      return true;
    } catch (const std::exception& e) {
      failed(label, e, copies);
      if (told) told->append(onScreen(label, e, copies));
      return false;
    }
  } else {
    using Out = typename Flatten<R>::type;
    try {
      return Out(std::forward<Body>(body)());
    } catch (const std::exception& e) {
      failed(label, e, copies);
      if (told) told->append(onScreen(label, e, copies));
      return Out();
    }
  }
}

}  // namespace LibraryGuard
