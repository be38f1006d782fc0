#pragma once

// A local model server on loopback for the tests: each generate request is answered with the canned reply after the
// chosen delay; the model list names the model asked for. It lives on the test's main thread.
#include "tests/support/loopback_http.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <memory>

namespace ai_test {

class FakeModelServer {
 public:
  QString description = QStringLiteral("Un couple danse sous des guirlandes.");
  QStringList keywords{QStringLiteral("danse"), QStringLiteral("fête")};
  int status = 200;
  int delayMs = 0;
  std::atomic<int> generated{0};  // generate requests received

  FakeModelServer()
      : http_([this](const QByteArray& path, const QByteArray&) -> vantel::test::LoopbackHttp::Reply {
          if (!path.endsWith("api/generate")) return {200, tags(), 0};
          ++generated;
          return {status, reply(), delayMs};
        }) {}
  QString address() const { return http_.address(); }

 private:
  QByteArray reply() const {
    const QJsonObject inner{{QStringLiteral("description"), description},
                            {QStringLiteral("mots_cles"), QJsonArray::fromStringList(keywords)}};
    const QString text = QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact));
    return QJsonDocument(QJsonObject{{QStringLiteral("response"), text}}).toJson(QJsonDocument::Compact);
  }
  static QByteArray tags() {
    return QJsonDocument(QJsonObject{{QStringLiteral("models"),
                                      QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("llava:7b")}}}}})
        .toJson(QJsonDocument::Compact);
  }
  vantel::test::LoopbackHttp http_;
};

}  // namespace ai_test
