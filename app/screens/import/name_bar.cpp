/*
 * Edits a rename template as a row of capsules for its tokens and line edits for its plain text.
 * The template itself lives behind the bar's read and write functions: an edit, a removal or a
 * drop computes a new list of parts, writes the joined template, then refreshes the row from what
 * is read back. Palette chips and the bar's items share one drag format, plain text starting with
 * "tok:" or "seg:", which the bar checks on entry and hands to RenameSegments on drop. Positions
 * in the row, in the parts list and in the "segmentIndex" properties must agree, since drops and
 * edits address parts by index.
 */
#include "app/screens/import/name_bar.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/ingest_renamer.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

using RenameSegments::Part;

// The comparison is made on the label that RenameSegments gives, so these strings must match its
// labels exactly; a label not listed here falls to orange.
QColor tokenColour(const QString& token) {
  const QString l = RenameSegments::label(token);
  if (l == QLatin1String("Date")) return QColor::fromRgb(108, 168, 240);
  if (l == QStringLiteral("Caméra")) return QColor::fromRgb(181, 140, 240);
  if (l == QStringLiteral("Numéro")) return Theme::accent();
  if (l == QLatin1String("Projet") || l == QLatin1String("Sous-projet")) return Theme::green();
  return Theme::orange();
}

namespace {

QColor ink() { return QColor(0, 0, 0, int(0.85 * 255)); }

// Blocks in exec until the drag ends. The drag owns the mime data, and Qt disposes of the drag
// itself.
void carry(QWidget* source, const QString& payload) {
  auto* drag = new QDrag(source);
  auto* mime = new QMimeData;
  mime->setText(payload);
  drag->setMimeData(mime);
  drag->setPixmap(source->grab());
  drag->exec(Qt::MoveAction | Qt::CopyAction);
}

// A chip is heard by its token's name: a palette's chip as a button, whose press adds its token as a tap does; a chip
// of the name as a text, its × as the button beside it. Qt hears a bare widget as a filler with no name.
class AccessibleTokenChip : public QAccessibleWidget {
 public:
  // The focus policy tells the two kinds of chip apart: the palette gives its chips TabFocus,
  // while a chip of the name keeps the default of no focus.
  explicit AccessibleTokenChip(TokenChip* chip)
      : QAccessibleWidget(chip, tappable(chip) ? QAccessible::Button : QAccessible::StaticText) {}
  QString text(QAccessible::Text t) const override {
    // An accessible name set on the widget wins; the label fills in when there is none.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      return RenameSegments::label(static_cast<TokenChip*>(widget())->token());
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    if (tappable(widget())) names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& action) override {
    if (action == pressAction() && tappable(widget()))
      emit static_cast<TokenChip*>(widget())->tapped();
    else
      QAccessibleWidget::doAction(action);
  }

 private:
  static bool tappable(const QWidget* chip) { return chip->focusPolicy() & Qt::TabFocus; }
};

// Qt asks installed factories class by class; a null answer lets it go on to the other ones, so
// other widgets keep their usual interface.
QAccessibleInterface* tokenChips(const QString& className, QObject* object) {
  if (className != QLatin1String("TokenChip")) return nullptr;
  auto* chip = qobject_cast<TokenChip*>(object);
  return chip ? new AccessibleTokenChip(chip) : nullptr;
}

}  // namespace

TokenChip::TokenChip(const QString& token, bool removable, QWidget* parent) : QWidget(parent), token_(token) {
  // A function-local static is initialised once, so the factory is installed with the first chip
  // and not again for the following ones.
  static const bool heard = (QAccessible::installFactory(tokenChips), true);
  Q_UNUSED(heard);
  setObjectName(QStringLiteral("tokenChip"));
  setFont(Theme::font(12, QFont::DemiBold));
  setCursor(Qt::OpenHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setToolTip(token);
  if (removable) {
    remove_ = new QToolButton(this);
    remove_->setObjectName(QStringLiteral("removeToken"));
    remove_->setAccessibleName(QStringLiteral("Retirer ") + RenameSegments::label(token));
    remove_->setAutoRaise(true);
    remove_->setIcon(Icons::icon(QStringLiteral("xmark"), ink()));
    remove_->setIconSize(QSize(8, 8));
    remove_->setFixedSize(12, 12);
    remove_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    remove_->setCursor(Qt::PointingHandCursor);
    connect(remove_, &QToolButton::clicked, this, &TokenChip::removed);
    remove_->installEventFilter(this);  // its keyboard ring is drawn around the whole capsule
  }
}

// The focus belongs to the × button, but the ring is painted by the chip, which therefore has to
// be redrawn. The event still goes on to the button.
bool TokenChip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == remove_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
  return QWidget::eventFilter(watched, event);
}

QSize TokenChip::sizeHint() const {
  const int text = fontMetrics().horizontalAdvance(RenameSegments::label(token_));
  // The same numbers place the text and the × in paintEvent, so change them together. A label 40
  // wide gives 9 + 40 + 9 = 58, or 74 with the × and its gap of 4.
  return QSize(9 + text + (remove_ ? 4 + 12 : 0) + 9, fontMetrics().height() + 8);
}

void TokenChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath capsule;
  capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.fillPath(capsule, tokenColour(token_));
  p.setPen(ink());
  const int text = fontMetrics().horizontalAdvance(RenameSegments::label(token_));
  p.drawText(QRect(9, 0, text + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, RenameSegments::label(token_));
  // The × alone is too small to show the keyboard on it: the capsule is ringed, light as on the accent-filled
  // buttons, once the keyboard has moved in the window; so is a palette chip that has it.
  if ((hasFocus() || (remove_ && remove_->hasFocus())) && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
    // Moved in by one so that the pen, 2 wide and centred on the line, stays inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(Theme::text(), 2));
    p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
  }
  // The × has no layout; it is placed from the measured text. With a label 40 wide and a height of
  // 24 it sits at (53, 6), which leaves 9 free at its right.
  if (remove_) remove_->move(9 + text + 4, (height() - 12) / 2);
}

void TokenChip::keyPressEvent(QKeyEvent* event) {
  const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Enter on the numeric keypad carries KeypadModifier, so that one is ignored; any other modifier
  // passes the key on, as does a chip that can't be reached by Tab.
  if (!press || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !(focusPolicy() & Qt::TabFocus))
    return QWidget::keyPressEvent(event);
  emit tapped();
}

void TokenChip::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TokenChip::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void TokenChip::mousePressEvent(QMouseEvent* event) {
  // A left press is not passed to QWidget, which would ignore it and let it reach the parent;
  // keeping it makes the moves and the release come to this chip.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  pressedAt_ = event->position().toPoint();
}

void TokenChip::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || payload.isEmpty()) return;
  // The distance is the sum of both axes: with a threshold of 10, a move of 6 across and 5 down
  // starts the drag.
  if ((event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  // Cleared before the drag, which takes over the mouse, so that no later move starts a second one
  // and no release counts as a tap.
  pressed_ = false;
  carry(this, payload);
}

void TokenChip::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the chip cancels the tap, as on an ordinary button.
  const bool click = pressed_ && rect().contains(event->position().toPoint());
  pressed_ = false;
  if (click) emit tapped();
}

QStringList TokenPalette::fileTokens() {
  QStringList out;
  // The number is offered in its short form "{n}"; the other tokens keep the renamer's spelling
  // and order.
  for (const IngestRenamer::Token& t : IngestRenamer::tokens())
    out << (t.token == QLatin1String("{num}") ? QStringLiteral("{n}") : t.token);
  return out;
}

TokenPalette::TokenPalette(const QStringList& tokens, const std::function<void(const QString&)>& add, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("tokenPalette"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  for (const QString& token : tokens) {
    auto* chip = new TokenChip(token, false, this);
    chip->setObjectName(QStringLiteral("palette:") + token);
    chip->payload = QStringLiteral("tok:") + token;
    // Reached by Tab and tapped by Space or Return, as a click does; a click leaves the keyboard where it was.
    chip->setFocusPolicy(Qt::TabFocus);
    chip->setAccessibleName(RenameSegments::label(token));
    auto* faded = new QGraphicsOpacityEffect(chip);
    faded->setOpacity(0.85);
    chip->setGraphicsEffect(faded);
    // Both are captured by copy, since the constructor's arguments are gone by the time of a tap.
    connect(chip, &TokenChip::tapped, this, [add, token] { add(token); });
    row->addWidget(chip);
  }
  row->addStretch(1);
}

// The row and the trailing field must exist before the refresh at the end, which inserts items
// before that field and sets its index. That refresh also calls the read function, so it has to be
// usable already at construction.
NameBar::NameBar(std::function<QString()> read, std::function<void(const QString&)> write, QWidget* parent)
    : QWidget(parent), read_(std::move(read)), write_(std::move(write)) {
  setObjectName(QStringLiteral("nameBar"));
  setAcceptDrops(true);
  // A plain QWidget subclass needs this attribute for its style sheet background to be painted.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#nameBar { background: %1; border-radius: 8px; }"
                               "#nameBar QLineEdit { background: transparent; border: none; color: %2; }")
                    .arg(Theme::css(Theme::field()), Theme::css(Theme::text())));
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(8, 8, 8, 8);
  row_->setSpacing(4);
  newText_ = new QLineEdit(this);
  newText_->setObjectName(QStringLiteral("newText"));
  newText_->setPlaceholderText(QStringLiteral("+ texte"));
  newText_->setMinimumWidth(60);
  // A line edit would insert the dropped "tok:" text literally; refusing the drop lets it reach
  // the bar.
  newText_->setAcceptDrops(false);
  newText_->setFont(Theme::font(13));
  newText_->installEventFilter(this);  // its Return appends, and goes no further (no default button, no import)
  row_->addWidget(newText_, 1);
  refresh();
}

// Does nothing when the template is the one already drawn. Otherwise it either updates the texts
// in place or rebuilds the items, depending on whether the sequence of parts has changed.
void NameBar::refresh() {
  const QString pattern = read_();
  const QList<Part> parts = RenameSegments::parse(pattern);
  if (drawn_ == pattern) return;
  drawn_ = pattern;
  // Same shape: only the texts change, so the field being typed in keeps its focus and cursor.
  bool sameShape = parts.size() == parts_.size();
  // Tokens must match in value, texts just in kind. Changing "a" to "ab" beside the same token
  // keeps the shape; replacing the token or adding a part breaks it.
  for (qsizetype i = 0; sameShape && i < parts.size(); ++i)
    sameShape = parts[i].kind == parts_[i].kind && (parts[i].isToken() ? parts[i].value == parts_[i].value : true);
  // Updated before the early return below, because the handlers of the items that stay work from
  // this list.
  parts_ = parts;
  if (sameShape) {
    for (qsizetype i = 0; i < parts.size(); ++i)
      if (auto* edit = qobject_cast<QLineEdit*>(items_.value(i).data()); edit && edit->text() != parts[i].value)
        edit->setText(parts[i].value);
    return;
  }
  for (const QPointer<QWidget>& w : items_)
    if (w) {
      row_->removeWidget(w);
      w->hide();
      w->deleteLater();  // it may be the one whose click led here
    }
  items_.clear();
  for (qsizetype i = 0; i < parts.size(); ++i) {
    // Captured by value in the handlers below. It remains right as long as the items live, since a
    // change of shape replaces them all.
    const int index = int(i);
    QWidget* item;
    if (parts[i].isToken()) {
      auto* chip = new TokenChip(parts[i].value, true, this);
      chip->payload = QStringLiteral("seg:") + QString::number(index);
      connect(chip, &TokenChip::removed, this, [this, index] {
        // Works on a copy: parts_ changes when the refresh that follows the write reads the new
        // template. The bound guards against an index past the list's end.
        QList<Part> left = parts_;
        if (index < left.size()) left.removeAt(index);
        write(left);
      });
      item = chip;
    } else {
      auto* edit = new QLineEdit(parts[i].value, this);
      edit->setObjectName(QStringLiteral("segmentText"));
      edit->setAccessibleName(QStringLiteral("Texte du nom"));
      edit->setFont(QFont(QStringLiteral("monospace"), 13));
      edit->setAcceptDrops(false);
      const auto fit = [edit] {
        // The field follows its text, with 8 to spare and a floor of 12 so that an empty segment
        // can still be clicked: a text 40 wide gives 48, one 3 wide gives 12.
        edit->setFixedWidth(std::max(12, edit->fontMetrics().horizontalAdvance(edit->text()) + 8));
      };
      fit();
      connect(edit, &QLineEdit::textEdited, this, [this, index, fit](const QString& text) {
        fit();
        // Runs at each keystroke. If the new text parses into another shape, this very field is
        // replaced during the call, which is why refresh defers the deletion.
        write(RenameSegments::editText(parts_, index, text));
      });
      edit->installEventFilter(this);  // a drag that starts on a text segment carries the segment
      item = edit;
    }
    item->setProperty("segmentIndex", index);
    // Inserting at the part's own index keeps the trailing field last and items_ in the order of
    // parts_.
    row_->insertWidget(index, item);
    items_ << item;
  }
  // One past the last part, so a drop on the trailing field means the end.
  newText_->setProperty("segmentIndex", int(parts.size()));
}

void NameBar::write(const QList<Part>& parts) {
  write_(RenameSegments::join(parts));
  refresh();  // what is drawn follows at once: the next drop or edit counts on it
}

bool NameBar::dropText(const QString& text, int index) {
  // A refused drop returns no list, and the template is then left unwritten.
  const std::optional<QList<Part>> out = RenameSegments::drop(text, index, parts_);
  if (!out) return false;
  write(*out);
  return true;
}

int NameBar::indexAt(const QPoint& pos) const {
  // childAt gives the deepest widget, which may be the × inside a chip, so the search climbs until
  // it meets an item with an index. The gaps between items and the margins lead to the end of the
  // name.
  for (QWidget* w = childAt(pos); w && w != this; w = w->parentWidget())
    if (w->property("segmentIndex").isValid()) return w->property("segmentIndex").toInt();
  return int(parts_.size());
}

void NameBar::dragEnterEvent(QDragEnterEvent* event) {
  // The prefix alone decides here; whether the drop can really be made is settled in dropText.
  const QString t = event->mimeData()->text();
  if (t.startsWith(QLatin1String("tok:")) || t.startsWith(QLatin1String("seg:")))
    event->acceptProposedAction();
  else
    event->ignore();
}

void NameBar::dragMoveEvent(QDragMoveEvent* event) {
  const QString t = event->mimeData()->text();
  if (t.startsWith(QLatin1String("tok:")) || t.startsWith(QLatin1String("seg:")))
    event->acceptProposedAction();
  else
    event->ignore();
}

void NameBar::dropEvent(QDropEvent* event) {
  // The action is accepted only once the template has been changed, so the drag's source learns of
  // a refusal.
  if (!event->mimeData()->hasText() || !dropText(event->mimeData()->text(), indexAt(event->position().toPoint()))) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
}

bool NameBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == newText_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Other keys go on to the field, which edits its text as usual.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    const QString typed = newText_->text();
    newText_->clear();
    // The typed text is added to the template as it stands, without going through the parts; the
    // parse in refresh then decides how it is split. With nothing typed, Return writes nothing but
    // is still swallowed.
    if (!typed.isEmpty()) write_(read_() + typed);
    refresh();
    return true;
  }
  auto* edit = qobject_cast<QLineEdit*>(watched);
  if (!edit) return false;
  if (event->type() == QEvent::MouseButtonPress) {
    // Noted without consuming the press, so the field still places its cursor; the point serves to
    // measure an Alt-drag below.
    textPress_ = static_cast<QMouseEvent*>(event)->position().toPoint();
  } else if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) &&
             (static_cast<QMouseEvent*>(event)->modifiers() & Qt::AltModifier)) {
    // Alt-drag moves the text segment itself; a plain drag selects its text.
    if ((static_cast<QMouseEvent*>(event)->position().toPoint() - textPress_).manhattanLength() >=
        QApplication::startDragDistance()) {
      // The index comes from the property at the time of the drag, and returning true keeps the
      // field from also selecting text with this move.
      carry(edit, QStringLiteral("seg:") + QString::number(edit->property("segmentIndex").toInt()));
      return true;
    }
  }
  return false;
}
