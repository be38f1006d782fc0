/*
 * Tells the user which parts of a card will not be copied, in a red line for unreadable folders
 * and an orange one for entries left aside. Two static functions build the sentences from the
 * inspection and give nothing when their list is empty; update() turns those answers into text,
 * help and visibility. A line carries the full count but only a few names, and its help lists
 * more.
 */
#include "app/screens/import/card_read_notes.h"

#include "app/screens/import/screen_widgets.h"
#include "app/screens/shell/theme.h"
#include "platform/fs_name.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace ScreenWidgets;

namespace {

constexpr int namedAtMost = 5;  // in the line itself
constexpr int helpAtMost = 40;  // in its help

QStringList shownNames(const QStringList& paths, const QString& cardName) {
  QStringList names;
  for (const QString& p : paths) names << (p.isEmpty() ? cardName : FsName::display(p));
  return names;
}

// "a, b, c" or "a, b, c, d, e et 3 autre(s)".
QString someOf(const QStringList& names) {
  // mid() stops at the end of a shorter list, so three names give all three. With eight, five are
  // named and the rest is 8 - 5 = 3.
  QString text = names.mid(0, namedAtMost).join(QStringLiteral(", "));
  if (names.size() > namedAtMost)
    text += QStringLiteral(" et ") + QString::number(names.size() - namedAtMost) + QStringLiteral(" autre(s)");
  return text;
}

QString helpOf(const QStringList& names) {
  // One name per line; with 41 names the help shows 40 and a last line "…".
  QString help = names.mid(0, helpAtMost).join(QLatin1Char('\n'));
  if (names.size() > helpAtMost) help += QStringLiteral("\n…");
  return help;
}

}  // namespace

CardReadNotes::CardReadNotes(QWidget* parent) : QWidget(parent) {
  auto* lines = new QVBoxLayout(this);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(4);
  unread_ = wrappingLabel(QString(), 12, QFont::DemiBold, Theme::red(), this);
  unread_->setObjectName(QStringLiteral("unreadFolders"));
  leftAside_ = wrappingLabel(QString(), 12, QFont::Normal, Theme::orange(), this);
  leftAside_->setObjectName(QStringLiteral("leftAside"));
  lines->addWidget(unread_);
  lines->addWidget(leftAside_);
}

std::optional<QString> CardReadNotes::unreadLine(const CardInspection& inspection, const QString& cardName) {
  if (inspection.unreadFolders.isEmpty()) return std::nullopt;
  return QString::number(inspection.unreadFolders.size()) + QStringLiteral(" dossier(s) de la carte illisible(s) : ") +
         someOf(shownNames(inspection.unreadFolders, cardName)) +
         QStringLiteral(". Leurs fichiers ne seront pas copiés : ne formate pas la carte.");
}

std::optional<QString> CardReadNotes::leftAsideLine(const CardInspection& inspection) {
  if (inspection.leftAside.isEmpty()) return std::nullopt;
  return QString::number(inspection.leftAside.size()) +
         QStringLiteral(
             " élément(s) laissé(s) de côté, ni fichier ni dossier (liens, fichiers spéciaux), pas "
             "copié(s) : ") +
         someOf(shownNames(inspection.leftAside, QString())) + QLatin1Char('.');
}

// Sets both lines afresh from the inspection it is given. It hides QWidget::update() by name, so a
// plain update() on this type does not compile.
void CardReadNotes::update(const CardInspection& inspection, const QString& cardName) {
  const auto unread = unreadLine(inspection, cardName);
  const auto aside = leftAsideLine(inspection);
  setShown(unread_, unread.has_value());
  setText(unread_, unread.value_or(QString()));
  setHelp(unread_, helpOf(shownNames(inspection.unreadFolders, cardName)));
  setShown(leftAside_, aside.has_value());
  setText(leftAside_, aside.value_or(QString()));
  setHelp(leftAside_, helpOf(shownNames(inspection.leftAside, QString())));
  setShown(this, unread || aside);
}
