/*
 * Builds the help page once and refills its lower part at every search. The constructor lays out a
 * header that stays and an empty results column, then calls rebuild(), which also runs at each
 * change of the search text. rebuild() empties the column, asks HelpTexts and HelpTopics for what
 * matches, makes new boxes and notes the titles it showed for the accessors. Help mode lives
 * outside the window: the button toggles it, and its change signal brings the button's label up to
 * date.
 */
#include "app/screens/shell/help_window.h"
#include "app/screens/shell/scrolling_page.h"

#include "app/help/help_topics.h"
#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/rounded_box.h"
#include "app/screens/shell/theme.h"
#include "common/edition.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// A heading: a symbol and a title in the headline size.
QWidget* heading(const QString& symbol, const QString& title, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto* icon = new QLabel(row);
  // Drawn at once for the row's current pixel ratio and text colour: 16 logical pixels make a 32 ×
  // 32 image at ratio 2. The top alignment keeps the symbol beside the first line when the title
  // wraps.
  icon->setPixmap(Icons::pixmap(symbol, 16, Theme::text(), row->devicePixelRatioF()));
  h->addWidget(icon, 0, Qt::AlignTop);
  h->addWidget(
      Theme::label(
          title,
          {.size = 14, .weight = QFont::DemiBold, .wrap = true, .plain = true, .select = Qt::TextSelectableByMouse},
          row),
      1);
  return row;
}

// The box of the glossary and of each topic: full width, inner margin 14, radius 10, a faint fill.
RoundedBox* box(QWidget* parent, QVBoxLayout** column) {
  QColor fill = Theme::field();
  // Replaces the theme colour's own alpha instead of multiplying it, so the fill is half opaque
  // whatever field() returns.
  fill.setAlphaF(0.5f);
  auto* b = new RoundedBox(10, fill, Qt::transparent, parent);
  *column = new QVBoxLayout(b);
  (*column)->setContentsMargins(14, 14, 14, 14);
  (*column)->setSpacing(8);
  return b;
}

}  // namespace

// The widget pointers have no initial value in the class, so refreshHelpMode() and rebuild() come
// last, once the button, the search field and the results layout exist.
HelpWindow::HelpWindow(Actions actions, QWidget* parent) : QWidget(parent, Qt::Window), actions_(std::move(actions)) {
  setWindowTitle(QStringLiteral("Aide de ") + Edition::name);
  setObjectName(QStringLiteral("aide"));
  setMinimumSize(520, 480);
  resize(640, 720);

  // Escape and Ctrl+W close it: without a window manager there is no other way.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
    connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);

  const ScrollingPage scrolling = scrollingPage(this, {20, 20, 20, 20}, 18);
  QWidget* page = scrolling.page;
  QVBoxLayout* column = scrolling.column;

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  search_ = new QLineEdit(page);
  search_->setPlaceholderText(QStringLiteral("Chercher dans l'aide (ex. checksum, proxy, formater)"));
  search_->setAccessibleName(QStringLiteral("Chercher dans l'aide"));
  search_->setClearButtonEnabled(true);
  tour_ = new QPushButton(Icons::icon(QStringLiteral("play.circle")), QStringLiteral("Visite guidée"), page);
  notes_ = new QPushButton(Icons::icon(QStringLiteral("sparkles")), QStringLiteral("Nouveautés"), page);
  helpMode_ = new QPushButton(page);
  helpMode_->setToolTip(HelpTexts::helpMode());
  header->addWidget(search_, 1);
  header->addWidget(tour_);
  header->addWidget(notes_);
  header->addWidget(helpMode_);
  column->addLayout(header);

  // The results have a widget of their own so that rebuild() can empty it without touching the
  // header: the search field keeps its text, cursor and focus while the user types.
  results_ = new QWidget(page);
  resultsLayout_ = new QVBoxLayout(results_);
  resultsLayout_->setContentsMargins(0, 0, 0, 0);
  resultsLayout_->setSpacing(18);
  column->addWidget(results_);
  // Takes up the spare height, so a short result stays under the header instead of spreading down
  // the page.
  column->addStretch(1);

  // textChanged also fires for the clear button and for setText(). The slot takes no argument and
  // reads the text from the field itself.
  connect(search_, &QLineEdit::textChanged, this, &HelpWindow::rebuild);
  // Either action may be left empty; the test matters because calling an empty std::function
  // throws.
  connect(tour_, &QPushButton::clicked, this, [this] {
    if (actions_.showTour) actions_.showTour();
  });
  connect(notes_, &QPushButton::clicked, this, [this] {
    if (actions_.showReleaseNotes) actions_.showReleaseNotes();
  });
  // The click doesn't touch the label. The label follows the changed signal, so it's also right
  // when help mode is switched from elsewhere.
  connect(helpMode_, &QPushButton::clicked, this, [] { HelpMode::toggle(); });
  connect(HelpMode::instance(), &HelpMode::changed, this, &HelpWindow::refreshHelpMode);
  setTabOrder(search_, tour_);
  setTabOrder(tour_, notes_);
  setTabOrder(notes_, helpMode_);
  refreshHelpMode();
  rebuild();
}

void HelpWindow::present() {
  // show() alone would leave a minimised window minimised.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

QString HelpWindow::nothingFound() const { return nothing_ ? nothing_->text() : QString(); }

void HelpWindow::refreshHelpMode() {
  helpMode_->setText(HelpMode::isOn() ? QStringLiteral("Éteindre le mode aide") : QStringLiteral("Mode aide"));
}

void HelpWindow::rebuild() {
  // takeAt() hands over the layout item, and deleting that item doesn't delete its widget, so both
  // are deleted. Deleting at once is possible because the signal that leads here comes from the
  // search field, which lies outside results_.
  while (QLayoutItem* item = resultsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // The label it pointed to has just been deleted; nothingFound() would otherwise read freed
  // memory.
  nothing_ = nullptr;
  glossaryTitles_.clear();
  topicTitles_.clear();
  const QString query = search_->text();
  const QList<HelpTexts::Entry> glossary = HelpTexts::search(query);
  const QList<HelpTopics::Topic> topics = HelpTopics::matching(query);

  if (!glossary.isEmpty()) {
    QVBoxLayout* c = nullptr;
    RoundedBox* b = box(results_, &c);
    b->setObjectName(QStringLiteral("glossary"));
    c->addWidget(heading(QStringLiteral("list.bullet"), QStringLiteral("Toutes les fonctions"), b));
    for (const HelpTexts::Entry& e : glossary) {
      auto* block = new QWidget(b);
      auto* v = new QVBoxLayout(block);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(2);
      v->addWidget(Theme::label(
          e.title,
          {.size = 13, .weight = QFont::DemiBold, .wrap = true, .plain = true, .select = Qt::TextSelectableByMouse},
          block));
      v->addWidget(Theme::label(
          e.text,
          {.size = 13, .colour = Theme::secondary(), .wrap = true, .plain = true, .select = Qt::TextSelectableByMouse},
          block));
      c->addWidget(block);
      glossaryTitles_.append(e.title);
    }
    resultsLayout_->addWidget(b);
  }
  // Shown when both searches come back empty. If just one does, its part is simply left out.
  if (glossary.isEmpty() && topics.isEmpty()) {
    nothing_ = Theme::label(
        QStringLiteral("Rien trouvé pour « ") + query + QStringLiteral(" »."),
        {.size = 13, .colour = Theme::secondary(), .wrap = true, .plain = true, .select = Qt::TextSelectableByMouse},
        results_);
    // The line repeats what the user typed, so angle brackets in it must appear as characters and
    // not be read as formatting.
    nothing_->setTextFormat(Qt::PlainText);
    resultsLayout_->addWidget(nothing_);
  }
  for (const HelpTopics::Topic& t : topics) {
    QVBoxLayout* c = nullptr;
    RoundedBox* b = box(results_, &c);
    c->addWidget(heading(t.icon, t.title, b));
    for (const QString& line : t.lines) {
      auto* row = new QWidget(b);
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      h->setSpacing(6);
      // The bullet keeps its own narrow column and the text takes the rest, so wrapped lines align
      // under the text and not under the bullet.
      h->addWidget(Theme::label(QStringLiteral("•"),
                                {.size = 13,
                                 .colour = Theme::secondary(),
                                 .wrap = true,
                                 .plain = true,
                                 .select = Qt::TextSelectableByMouse},
                                row),
                   0, Qt::AlignTop);
      h->addWidget(Theme::label(line, {.size = 13, .wrap = true, .plain = true, .select = Qt::TextSelectableByMouse},
                                row),
                   1);
      c->addWidget(row);
    }
    resultsLayout_->addWidget(b);
    topicTitles_.append(t.title);
  }
}
