/*
 * Builds the figure tiles and the two live blocks of a disk's panel from ready-made texts.
 * ScanProgress and CheckReport share one pattern: show() turns the state into a block of texts,
 * compares it with the block last shown, and goes through the widgets when they differ.
 * ScanProgress has a second path, tick(), run by a one-second timer and at the end of show(),
 * which keeps the stall line moving between two states of the scan. CheckReport rebuilds its lines
 * from nothing instead.
 */
#include "app/screens/diskmap/disk_map_blocks.h"

#include "app/screens/diskmap/disk_map_widgets.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/rounded_box.h"
#include "app/screens/shell/theme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

using ScreenWidgets::label;
using ScreenWidgets::wrappingLabel;

namespace DiskMapBlocks {

QWidget* stat(const QString& value, const QString& caption, QWidget* parent) {
  auto* tile = new RoundedBox(8, Theme::tile(), Theme::border(), parent);
  tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* col = new QVBoxLayout(tile);
  col->setContentsMargins(12, 10, 12, 10);
  col->setSpacing(2);
  QLabel* v = label(value, 20, QFont::Bold, Theme::text(), tile);
  // setStat() finds the value label again by this name, so the two must change together; a tile
  // without it is left as it was.
  v->setObjectName(QStringLiteral("statValue"));
  col->addWidget(v);
  col->addWidget(label(caption, 11, QFont::Normal, Theme::secondary(), tile));
  return tile;
}

void setStat(QWidget* tile, const QString& value) {
  if (auto* v = tile->findChild<QLabel*>(QStringLiteral("statValue"))) ScreenWidgets::setText(v, value);
}

ScanProgress::ScanProgress(std::function<QDateTime()> now, QWidget* parent) : QWidget(parent), now_(std::move(now)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  step1_ = label(QString(), 12, QFont::Normal, Theme::text(), this);
  // Rich text, because step() hands over markup. The timer made below stays stopped until show()
  // meets a stall line.
  step1_->setTextFormat(Qt::RichText);
  step2_ = label(QString(), 12, QFont::Normal, Theme::text(), this);
  step2_->setTextFormat(Qt::RichText);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setMaximumHeight(6);
  stall_ = new QWidget(this);
  auto* stallRow = new QHBoxLayout(stall_);
  stallRow->setContentsMargins(0, 0, 0, 0);
  stallRow->setSpacing(6);
  spinner_ = label(QString(), 11, QFont::Normal, Theme::secondary(), stall_);
  stallIcon_ = new QLabel(stall_);
  stallIcon_->setPixmap(Icons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 12, Theme::orange()));
  stallText_ = new ElidedLabel(QString(), Qt::ElideMiddle, stall_);
  stallText_->setFont(Theme::font(11));
  stallRow->addWidget(spinner_);
  stallRow->addWidget(stallIcon_);
  stallRow->addWidget(stallText_, 1);
  footnote_ = wrappingLabel(QString(), 11, QFont::Normal, Theme::green(), this);
  col->addWidget(step1_);
  col->addWidget(step2_);
  col->addWidget(bar_);
  col->addWidget(stall_);
  col->addWidget(footnote_);
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &ScanProgress::tick);
}

namespace {
// Escaping comes before the double spaces are turned into non-breaking ones: the other way round,
// the ampersands of those entities would be escaped too. Without them HTML would fold the gap into
// one space. The three values go into a single arg() call, so a "%2" inside a title is left as it
// is.
QString step(const QString& title, const QString& detail) {
  return QStringLiteral("<b>%1</b><span style=\"color:%2\">%3</span>")
      .arg(title.toHtmlEscaped(), Theme::secondary().name(),
           detail.toHtmlEscaped().replace(QStringLiteral("  "), QStringLiteral("&nbsp;&nbsp;")));
}
}  // namespace

void ScanProgress::show(const DiskMap::Scan& scan) {
  // Stored before the comparison, because tick() works from scan_ even when the block of texts has
  // not changed.
  scan_ = scan;
  const DiskMapTexts::ScanBlock b = DiskMapTexts::scanBlock(scan);
  if (shown_ != b) {
    shown_ = b;
    step1_->setText(step(b.step1, b.step1Detail));
    step2_->setText(step(b.step2, b.step2Detail));
    bar_->setVisible(b.bar.has_value());
    if (b.bar) {
      bar_->setRange(0, b.bar->second);
      // QProgressBar ignores a value outside its range, so a count past the total is cut to it:
      // 120 of 100 shows as 100.
      bar_->setValue(std::min(b.bar->first, b.bar->second));
    }
    footnote_->setText(b.footnote);
    stall_->setVisible(b.stallLine);
    // start() on a running timer would begin its second afresh, and updates arriving faster than
    // that would keep it from firing.
    if (b.stallLine && !timer_->isActive()) timer_->start();
    if (!b.stallLine) timer_->stop();
  }
  tick();
}

void ScanProgress::tick() {
  if (!shown_ || !shown_->stallLine) return;
  const DiskMapTexts::StallLine line = DiskMapTexts::stallLine(scan_, now_());
  static const QString frames[] = {QStringLiteral("◐"), QStringLiteral("◓"), QStringLiteral("◑"), QStringLiteral("◒")};
  spinner_->setVisible(!line.warning);
  // The glyph moves on with each tick, those made by show() included: spin_ at 5 gives index 1,
  // the second frame.
  spinner_->setText(frames[spin_++ % 4]);
  stallIcon_->setVisible(line.warning);
  ScreenWidgets::setColour(stallText_, line.warning ? Theme::orange() : Theme::secondary());
  ScreenWidgets::setText(stallText_, line.text);
  // The label shortens a long line in the middle; the tooltip keeps it whole.
  stallText_->setToolTip(line.text);
}

QString ScanProgress::text() const {
  QStringList lines;
  if (shown_) {
    lines << shown_->step1 + shown_->step1Detail << shown_->step2 + shown_->step2Detail;
    if (shown_->stallLine) lines << stallText_->text();
    lines << shown_->footnote;
  }
  return lines.join(u'\n');
}

CheckReport::CheckReport(QWidget* parent) : QWidget(parent) {
  lines_ = new QVBoxLayout(this);
  lines_->setContentsMargins(0, 0, 0, 0);
  lines_->setSpacing(4);
}

void CheckReport::show(const DiskMap::Check& check) {
  const DiskMapTexts::CheckBlock b = DiskMapTexts::checkBlock(check);
  if (shown_ == b) return;
  shown_ = b;
  DiskMapWidgets::clear(lines_);
  // The label went with the cleared lines; result() stays null unless this block brings a new one.
  result_ = nullptr;
  if (b.progress) {
    lines_->addWidget(label(*b.progress, 12, QFont::Normal, Theme::secondary(), this));
    if (b.bar) {
      auto* bar = new QProgressBar(this);
      bar->setTextVisible(false);
      bar->setMaximumHeight(6);
      bar->setRange(0, b.bar->second);
      bar->setValue(std::min(b.bar->first, b.bar->second));
      lines_->addWidget(bar);
    }
  }
  if (b.result) {
    result_ = wrappingLabel(*b.result, 12, QFont::DemiBold, DiskMapWidgets::colour(b.resultTone), this);
    result_->setObjectName(QStringLiteral("checkResult"));
    lines_->addWidget(result_);
  }
  if (b.damage) lines_->addWidget(wrappingLabel(*b.damage, 12, QFont::Normal, Theme::red(), this));
  if (b.firstTime) lines_->addWidget(wrappingLabel(*b.firstTime, 11, QFont::Normal, Theme::secondary(), this));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(11);
  for (const QString& path : b.paths) {
    QLabel* l = label(path, 11, QFont::Normal, Theme::red(), this);
    // Set after label(), so that the fixed-width font replaces the one given there.
    l->setFont(mono);
    l->setObjectName(QStringLiteral("damagedPath"));
    lines_->addWidget(l);
  }
  if (b.missing) lines_->addWidget(wrappingLabel(*b.missing, 12, QFont::Normal, Theme::orange(), this));
  for (const QString& path : b.missingPaths) {
    QLabel* l = label(path, 11, QFont::Normal, Theme::orange(), this);
    l->setFont(mono);
    l->setObjectName(QStringLiteral("missingPath"));
    lines_->addWidget(l);
  }
  // Heard when the keyboard waits here for the check to end.
  setAccessibleName(b.progress ? *b.progress : b.result.value_or(QString()));
}

QString CheckReport::text() const {
  QStringList out;
  for (QLabel* l : findChildren<QLabel*>()) out << l->text();
  return out.join(u'\n');
}

// Gives the damaged paths; the missing ones are shown but not returned. Empty before the first
// show().
QStringList CheckReport::paths() const { return shown_ ? shown_->paths : QStringList(); }

}  // namespace DiskMapBlocks
