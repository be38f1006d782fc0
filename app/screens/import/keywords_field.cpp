/*
 * Keeps a text field and a row of suggestion chips in step with the shooting note held by the
 * cards model. Typing writes the note to the model, and the model's change signal brings control
 * back to refresh, which redraws the field and the chips from the note. A click on a chip takes
 * the same path, with the note rewritten by picked. The library's keywords arrive later from a
 * background read and are kept, so each refresh filters them in memory.
 */
#include "app/screens/import/keywords_field.h"

#include "app/screens/import/screen_widgets.h"
#include "app/model/cards_model.h"
#include "app/model/library_model.h"
#include "app/screens/shell/chip.h"
#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "core/database/app_database.h"
#include "core/ingest/shooting_note.h"
#include "common/text_fold.h"
#include "platform/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

using namespace ScreenWidgets;

namespace {

// Trims spaces and tabs at both ends but stops at a line break: " \nconcert " becomes "\nconcert",
// where QString::trimmed would drop the break too.
QString blankTrimmed(const QString& s) {
  auto blank = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
  qsizetype from = 0, to = s.size();
  while (from < to && blank(s[from])) ++from;
  while (to > from && blank(s[to - 1])) --to;
  return s.mid(from, to - from);
}

}  // namespace

// "concert, inter" gives "inter"; a note that ends with a comma gives an empty token, so nothing
// is offered until a letter follows.
QString ImportKeywordsField::token(const QString& note) { return blankTrimmed(note.section(QLatin1Char(','), -1)); }

QStringList ImportKeywordsField::suggestions(const QString& note, const QStringList& library) {
  const QString t = token(note);
  if (t.isEmpty()) return {};
  QSet<QString> already;
  // Lower-cased here and in the test below, so "Concert" in the note keeps "concert" from being
  // offered. Accents still count in this comparison, unlike in the match on the beginning.
  for (const QString& k : ShootingNote::keywords(note)) already.insert(k.toLower());
  const QString start = TextFold::folded(t);
  QStringList out;
  for (const QString& k : library) {
    if (!TextFold::folded(k).startsWith(start) || already.contains(k.toLower())) continue;
    out << k;
    if (out.size() == 8) break;
  }
  return out;
}

// The last part is replaced whatever it holds: "concert,inter" with "interviews" gives "concert,
// interviews, ". Splitting an empty note still yields one part, so last() has something to
// replace.
QString ImportKeywordsField::picked(const QString& note, const QString& keyword) {
  QStringList parts = note.split(QLatin1Char(','));
  for (QString& p : parts) p = blankTrimmed(p);
  parts.last() = keyword;
  return parts.join(QStringLiteral(", ")) + QStringLiteral(", ");
}

ImportKeywordsField::ImportKeywordsField(CardsModel& cards, const LibraryModel& library, QWidget* parent)
    : QWidget(parent), cards_(cards), library_(library) {
  setObjectName(QStringLiteral("keywordsField"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(6);
  auto* tag = new QLabel(this);
  tag->setPixmap(Icons::pixmap(QStringLiteral("tag"), 13, Theme::accent(), devicePixelRatioF()));
  heading->addWidget(tag);
  heading->addWidget(label(QStringLiteral("Mots-clés pour toute la carte"), 13, QFont::DemiBold, Theme::text(), this));
  heading->addStretch(1);
  column->addLayout(heading);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("keywords"));
  field_->setPlaceholderText(QStringLiteral("concert, interviews, plans d'illustration…"));
  helpAide(field_, QStringLiteral("Séparés par des virgules. Tous les fichiers de la carte les reçoivent et on les "
                                  "retrouve en cherchant. L'IA ajoute ensuite ses propres mots-clés, sans effacer les "
                                  "tiens."));
  // textEdited is emitted for the user's edits and not for setText, so the text that refresh puts
  // in the field isn't written back to the model.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { cards_.setShootingNote(text); });
  column->addWidget(field_);
  chips_ = new QWidget(this);
  chips_->setObjectName(QStringLiteral("suggestions"));
  new FlowRow(6, chips_);
  chips_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(chips_);
  connect(&cards_, &CardsModel::shootingNoteChanged, this, &ImportKeywordsField::refresh);
  // The database may not be there yet at construction; the read is tried at once below and again
  // when the library opens.
  connect(&library_, &LibraryModel::opened, this, &ImportKeywordsField::loadLibrary);
  loadLibrary();
  refresh();
}

void ImportKeywordsField::loadLibrary() {
  // The library is read once, off the main thread; until it answers no keyword is offered.
  const std::shared_ptr<AppDatabase> db = library_.db();
  if (!db) return;
  Async::run(
      this,
      [db]() -> QStringList {
        // A failed read counts as an empty library: no chips appear, and the field works as
        // before.
        try {
          return db->allKeywords();
        } catch (...) {
          return {};
        }
      },
      [this](QStringList keywords) {
        libraryKeywords_ = std::move(keywords);
        refresh();
      });
}

void ImportKeywordsField::refresh() {
  const QString note = cards_.shootingNote();
  // setText moves the cursor to the end, so it is skipped when the note merely echoes what was
  // typed; otherwise an edit in the middle of the text would lose its place.
  if (field_->text() != note) field_->setText(note);
  const QStringList offered = suggestions(note, libraryKeywords_);
  // The chips stay as they are when the offer is unchanged. Visibility is still set, because at
  // the first refresh both lists can be empty and the row has to be hidden.
  if (offered == shown_) {
    setShown(chips_, !offered.isEmpty());
    return;
  }
  shown_ = offered;
  while (QLayoutItem* item = chips_->layout()->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // The click of this very button may have led here through the model's signal, so its
      // deletion waits for the event loop. The layout item is separate from the widget and is
      // deleted at once.
      w->deleteLater();
    }
    delete item;
  }
  for (const QString& k : offered) {
    auto* button = new QPushButton(chips_);
    button->setObjectName(QStringLiteral("suggestion:") + k);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; }"));
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* chip = new Chip(k, button);
    // The chip covers the button; letting the mouse through makes the button receive the click.
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    inner->addWidget(chip);
    // A push button computes its size hint from its own text and icon, both absent here, so the
    // chip's size is imposed.
    button->setFixedSize(chip->sizeHint());
    connect(button, &QPushButton::clicked, this, [this, k] {
      // Reads the note at the moment of the click, not the one the chips were drawn for.
      cards_.setShootingNote(picked(cards_.shootingNote(), k));
      field_->setFocus();
      // Puts the cursor after the final ", " with nothing selected, ready for the next keyword.
      field_->end(false);
    });
    chips_->layout()->addWidget(button);
  }
  setShown(chips_, !offered.isEmpty());
}
