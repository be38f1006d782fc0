#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The rules for automatic keywords.
struct KeywordRules {
  float minConfidence = 0.6f;
  qint64 maxWords = 5;
  QStringList blocked{QStringLiteral("structure"),        QStringLiteral("portail"),
                      QStringLiteral("matériel optique"), QStringLiteral("moyen de transport"),
                      QStringLiteral("machine"),          QStringLiteral("vêtements"),
                      QStringLiteral("matériel"),         QStringLiteral("équipement")};

  // Adds a word to `blocked`, trimmed; nothing for an empty word or one already blocked, letter case and accents
  // aside.
  void block(const QString& word);

  QJsonObject toJson() const;
  // All three members are required.
  static std::optional<KeywordRules> fromJson(const QJsonObject& o);

  friend bool operator==(const KeywordRules&, const KeywordRules&) = default;
};
