#pragma once

#include "common/vantel_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <optional>
#include <utility>

// The client of a local model server (Ollama) on this computer or the local network: a short French description
// and a few keywords of one picture, and whether the server has the chosen model. Every call is one HTTP request,
// waited for on the calling worker thread.
class LocalAI {
 public:
  // Absent unless the address is a URL of the local network and the model is not empty.
  static std::optional<LocalAI> make(const QString& address, const QString& model);
  // http or https to loopback, "localhost", a ".local" name, or a literal private IPv4 address (four numbers and
  // nothing else).
  static bool isLocal(const QUrl& url);

  const QUrl& base() const { return base_; }
  const QString& model() const { return model_; }

  // Absent when the server answers and lists the model; else the French reason.
  std::optional<QString> check() const;
  struct Description {
    QString description;
    QStringList keywords;
    friend bool operator==(const Description&, const Description&) = default;
  };
  // Throws VantelError ("L'IA a répondu <status>", "Réponse de l'IA illisible"), LocalAIError for a failed request
  // or a reply that is not JSON. The server may take up to `timeoutMs`; a request is given up (LocalAIError) soon
  // after `stop` is set.
  Description describe(const QByteArray& jpeg, const QStringList& hints, int timeoutMs = 180000,
                       const std::atomic<bool>* stop = nullptr) const;

  static QString prompt();
  static QString hintText(const QStringList& hints);
  static Description parse(const QByteArray& reply);

  // The model names the server at `base` lists (api/tags), in its order; absent when it cannot be reached.
  static std::optional<QStringList> installed(const QUrl& base, int timeoutMs);

 private:
  LocalAI(QUrl base, QString model) : base_(std::move(base)), model_(std::move(model)) {}
  QUrl base_;
  QString model_;
};

// A request that failed, or a reply that is not JSON: the transport's or the reader's own text.
struct LocalAIError : VantelError {
  explicit LocalAIError(const QString& what) : VantelError(what) {}
};

// Which installed model describes images: the user's choice when installed, else the first of an image family.
namespace VisionModels {
const QStringList& families();
// The server on this computer: http://127.0.0.1:11434.
QUrl localServer();
std::optional<QString> pick(const QStringList& installed, const QString& preferred);
// The installed image-capable models, sorted; empty when the server does not answer in 2 seconds.
QStringList list();
std::optional<LocalAI> find(const QString& preferred);
}  // namespace VisionModels
