/*
 * Carries the reason a Resolve preparation failed, as a kind plus the values that kind needs.
 * Instances are built through the static functions, which leave the unused fields empty or zero,
 * so the defaulted comparison gives equal results for equal errors.
 */
#pragma once

#include <QString>

// Why a DaVinci Resolve preparation did not go through; its description is the French sentence for the user.
class ResolvePrepError {
 public:
  enum class Kind { failed, needsLibrary, timedOut, otherProjectOpen };

  static ResolvePrepError failed(QString text) { return {Kind::failed, std::move(text), {}, {}, 0}; }
  static ResolvePrepError needsLibrary(QString path, QString name) {
    return {Kind::needsLibrary, {}, std::move(path), std::move(name), 0};
  }
  static ResolvePrepError timedOut(int minutes) { return {Kind::timedOut, {}, {}, {}, minutes}; }
  static ResolvePrepError otherProjectOpen(QString text) {
    return {Kind::otherProjectOpen, std::move(text), {}, {}, 0};
  }

  Kind kind() const { return kind_; }
  const QString& path() const { return path_; }  // needsLibrary: the library Resolve needs
  const QString& name() const { return name_; }
  QString description() const;

  friend bool operator==(const ResolvePrepError&, const ResolvePrepError&) = default;

 private:
  // Private, so that a kind cannot be built from outside without going through the function that
  // fills its fields.
  ResolvePrepError(Kind kind, QString text, QString path, QString name, int minutes)
      : kind_(kind), text_(std::move(text)), path_(std::move(path)), name_(std::move(name)), minutes_(minutes) {}

  Kind kind_;
  QString text_;
  QString path_;
  QString name_;
  // Set for timedOut only; zero for the other kinds.
  int minutes_;
};
