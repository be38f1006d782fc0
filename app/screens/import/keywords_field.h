#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class CardsModel;
class LibraryModel;
class QLineEdit;
class QVBoxLayout;

// "Mots-clés pour toute la carte": the comma-separated keywords every file of the card receives, with up to eight
// keywords of the library that begin with the one being typed.
class ImportKeywordsField : public QWidget {
  Q_OBJECT
 public:
  ImportKeywordsField(CardsModel& cards, const LibraryModel& library, QWidget* parent = nullptr);
  void refresh();
  QLineEdit* field() const { return field_; }

  // The keyword being typed: after the last comma, blanks trimmed (line breaks kept).
  static QString token(const QString& note);
  // The library's keywords (in its order) that begin with the token, ignoring case and accents, and are not
  // already in the note; at most 8.
  static QStringList suggestions(const QString& note, const QStringList& library);
  // The note with its last part replaced by the keyword, parts joined with ", " and one more ", " after.
  static QString picked(const QString& note, const QString& keyword);

 private:
  void loadLibrary();

  CardsModel& cards_;
  const LibraryModel& library_;
  QLineEdit* field_;
  QWidget* chips_;
  QStringList libraryKeywords_;
  QStringList shown_;
};
