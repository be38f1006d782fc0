/*
 * Builds the segments, the line and an empty holder once, then fills the holder with one sub-page
 * at a time. A click on a segment stores that sub-page's id and calls build(), which reads the
 * stored word back, marks the segment and replaces the holder's content. The constructor ends with
 * the same build(), so opening and clicking share one path.
 */
#include "app/screens/settings/shoot_container.h"

#include "app/screens/settings/shoot_page.h"
#include "app/settings/settings_section.h"
#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/theme.h"
#include "app/state/settings_writer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {
constexpr int kBetweenBlocks = 18;  // as between a page's sections
}  // namespace

ShootContainer::ShootContainer(const SettingsParts& parts, QMap<ShootPages::Page, Maker> others, QWidget* parent)
    : SettingsPage(parts, parent), others_(std::move(others)) {
  // Keeps the order of ShootPages::all(). An empty maker counts as none, so a page dropped here
  // gets no segment, and build() can call the maker of a listed page other than ceMac without
  // checking it.
  for (ShootPages::Page p : ShootPages::all())
    if (p == ShootPages::Page::ceMac || others_.value(p)) listed_.append(p);

  auto* top = new QWidget(this);
  auto* topColumn = new QVBoxLayout(top);
  topColumn->setContentsMargins(0, 0, 0, 0);
  topColumn->setSpacing(8);
  // The five segments do not fit a narrow window on one line: they wrap.
  auto* barHolder = new QWidget(top);
  auto* bar = new FlowRow(0, barHolder);
  for (ShootPages::Page p : listed_) {
    auto* b = new QPushButton(ShootPages::title(p), barHolder);
    b->setObjectName(QStringLiteral("segment-") + ShootPages::id(p));
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::font(12));
    b->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid %1; padding: 4px 12px; background: %2; color: %3; }"
                       "QPushButton:checked { background: %4; color: rgb(26,15,8); }")
            .arg(Theme::css(Theme::border()), Theme::css(Theme::field()), Theme::css(Theme::text()),
                 Theme::css(Theme::accent())));
    // The id is stored before build() runs because build() takes the page from the settings, not
    // from p.
    connect(b, &QPushButton::clicked, this, [this, p] {
      SettingsWriter::setInBackground(SettingsSections::shootPageKey, ShootPages::id(p));
      build();
    });
    segments_.insert(p, b);
    bar->addWidget(b);
  }
  topColumn->addWidget(barHolder);
  line_ = new QLabel(top);
  line_->setObjectName(QStringLiteral("shootPageLine"));
  line_->setWordWrap(true);
  line_->setFont(Theme::font(12));
  Theme::setColour(line_, Theme::secondary());
  topColumn->addWidget(line_);
  column()->addWidget(top);

  holder_ = new QWidget(this);
  auto* holderColumn = new QVBoxLayout(holder_);
  holderColumn->setContentsMargins(0, 0, 0, 0);
  // A sub-page without a stretch of its own keeps its natural height; the room left stays below it.
  holderColumn->addStretch(1);
  column()->addWidget(holder_, 1);
  build();
}

QPushButton* ShootContainer::segment(ShootPages::Page page) const { return segments_.value(page, nullptr); }

void ShootContainer::build() {
  const QString stored =
      SettingsWriter::value(SettingsSections::shootPageKey, SettingsSections::shootPageDefault).toString();
  // The id of a page that exists but was given no maker yields a value here, yet listed_ lacks it,
  // so known is false; the stored word is left as it is.
  const std::optional<ShootPages::Page> chosen = ShootPages::fromId(stored);
  // A word that names no sub-page of this build shows "Ce Mac" with no segment marked.
  const bool known = chosen && listed_.contains(*chosen);
  shown_ = known ? *chosen : ShootPages::Page::ceMac;
  // A checkable button flips itself when clicked, so a click on the marked segment would unmark
  // it; this loop sets them all again.
  for (auto it = segments_.cbegin(); it != segments_.cend(); ++it) it.value()->setChecked(known && it.key() == shown_);
  line_->setText(ShootPages::line(shown_));

  // content_ is null on the first run, where the delete does nothing. Later it also destroys a
  // ShootPage inside the content, and the QPointer defaults_ then clears itself.
  delete content_;
  if (shown_ == ShootPages::Page::ceMac && others_.value(shown_)) {
    // The role block of this computer first, then the shoot defaults.
    content_ = new QWidget(holder_);
    auto* both = new QVBoxLayout(content_);
    both->setContentsMargins(0, 0, 0, 0);
    both->setSpacing(kBetweenBlocks);
    both->addWidget(others_.value(shown_)(content_));
    defaults_ = new ShootPage(parts(), content_);
    both->addWidget(defaults_);
  } else if (shown_ == ShootPages::Page::ceMac) {
    defaults_ = new ShootPage(parts(), holder_);
    content_ = defaults_;
  } else {
    defaults_ = nullptr;
    content_ = others_.value(shown_)(holder_);
  }
  // Index 0 keeps the sub-page above the stretch. The cast relies on the QVBoxLayout the
  // constructor gave holder_.
  static_cast<QVBoxLayout*>(holder_->layout())->insertWidget(0, content_);
}
