#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The application's glossary: 33 entries in French, 32 of them also in English, shown in English when the
// user's first preferred language is English. Built afresh at every call from constant tables.
namespace HelpTexts {

struct Entry {
  QString id;
  QString title;
  QString text;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// True when the first preferred language begins with "en"; false for any other or for none.
bool english(const QStringList& preferredLanguages);
bool english();  // of this user's preferred languages, read again at every call

// The 33 entries in table order; in English where the English table has the key.
QList<Entry> entries(bool english);
QList<Entry> entries();

// Key → text of entries(); titles left out.
QHash<QString, QString> all();

// The text under `key`, or an empty text for a key not in the table.
QString text(const QString& key);

// The entries whose title, a space and text contain `query`, folded for case and accents; all entries for a
// query of blanks only. In table order, in the current language.
QList<Entry> search(const QString& query);
QList<Entry> search(const QString& query, bool english);

QString formatHint();
QString diskHealth();
QString toBackUp();
QString nightMode();
QString endOfProject();
QString continuousArchive();
QString proxies();
QString proxyDisk();
QString shootReturn();
QString projectTemplate();
QString helpMode();

}  // namespace HelpTexts
