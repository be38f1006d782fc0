#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every typed error: its description is the French sentence shown to the user.
class VantelError : public std::exception {
 public:
  explicit VantelError(QString description) : description_(std::move(description)), utf8_(description_.toUtf8()) {}
  const QString& description() const noexcept { return description_; }
  const char* what() const noexcept override { return utf8_.constData(); }

 private:
  QString description_;
  QByteArray utf8_;
};
