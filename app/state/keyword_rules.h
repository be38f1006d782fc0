#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The rules for automatic keywords: how sure the classifier must be, how many words a clip gets, which words never.
// Words are compared folded: letter case and accents aside (French), blanks and tabs at both ends aside.
struct KeywordRules {
  static const QStringList& defaultBlocked();
  // The words put first, in this order.
  static const QStringList& scene();
  // The comparison form of a word.
  static QString comparisonForm(const QString& word);

  float minConfidence = 0.6f;
  qint64 maxWords = 5;
  QStringList blocked = defaultBlocked();

  bool isBlocked(const QString& word) const;
  // The labels to keep, most important first: blocked ones and repeats dropped, scene words first, at most
  // maxWords. Kept labels are returned as given.
  QStringList pick(const QStringList& labels) const;

  // Adds a word to `blocked`, trimmed; nothing for an empty word or one already blocked, letter case and accents
  // aside.
  void block(const QString& word);

  QJsonObject toJson() const;
  // All three members are required.
  static std::optional<KeywordRules> fromJson(const QJsonObject& o);

  friend bool operator==(const KeywordRules&, const KeywordRules&) = default;
};

// The keywords a card import takes from where it copies: the project without its "P-" or "P_", then the sub-project
// unless it is "Général".
namespace ShootingNote {
QStringList projectKeywords(const QString& project, const std::optional<QString>& subProject);
}
