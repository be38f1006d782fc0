/*
 * Draws a status snapshot as a small desktop tile and keeps it current from a JSON file. The
 * window owns the view, a file watcher and a timer; both of the latter lead to the same reload,
 * which renews the watches, reads the file and gives the view a new entry. The view stores that
 * entry and repaints from it, so painting never touches the disk. The size family decides the
 * fixed dimensions, the number of status lines and whether disks appear.
 */
#include "tools/widget/widget_view.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor orange = QColor::fromRgbF(0.94f, 0.5f, 0.29f);
const QColor green(0x2f, 0xa8, 0x5a);
const QColor red(0xd9, 0x3a, 0x2f);
const QColor primary(0x1d, 0x1d, 0x1f);
const QColor secondary(0x86, 0x86, 0x8b);
const QColor tertiary(0xae, 0xae, 0xb2);

// Maps a level to a dot or disk colour: 0 green, 1 orange, 2 red. Other values, such as -1, fall
// to grey.
QColor dotColour(qint64 level) {
  if (level == 0) return green;
  if (level == 1) return orange;
  if (level == 2) return red;
  return secondary;
}

// Differs from the dot colours at the low end: 0 and negative levels keep the headline in the dark
// text colour, so only 1 and 2 tint it.
QColor headlineColour(qint64 level) {
  if (level <= 0) return primary;
  if (level == 1) return orange;
  if (level == 2) return red;
  return secondary;
}

// The size is in pixels despite the parameter's name, which keeps text in proportion to a layout
// whose offsets are also pixels.
QFont sized(int points, int weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(points);
  f.setWeight(QFont::Weight(weight));
  return f;
}

// The title shortened in the middle, as the widget keeps it on one line.
QString elideMiddle(const QString& text, const QFont& f, int width) {
  return QFontMetrics(f).elidedText(text, Qt::ElideMiddle, width);
}

}  // namespace

VantelWidgetView::VantelWidgetView(Family family, QWidget* parent) : QWidget(parent), family_(family) {
  // Starts with the placeholder so that a paint before the first setEntry has something to draw.
  entry_ = {QDateTime::currentDateTimeUtc(), WidgetSnapshot::placeholder()};
  setFixedSize(sizeOf(family));
  setAccessibleName(QStringLiteral("Vantel Studio"));
}

QSize VantelWidgetView::sizeOf(Family family) {
  switch (family) {
    case Family::small: return {170, 170};
    case Family::medium: return {364, 170};
    case Family::large: return {364, 382};
  }
  // Reached only by a value outside the three enumerators; it falls back to the small size.
  return {170, 170};
}

int VantelWidgetView::linesShown(Family family) {
  return family == Family::large ? 8 : family == Family::medium ? 3 : 0;
}

// Matches exactly, case included; an empty optional leaves it to the caller to report the unknown
// name.
std::optional<VantelWidgetView::Family> VantelWidgetView::familyNamed(const QString& name) {
  if (name == QLatin1String("petit")) return Family::small;
  if (name == QLatin1String("moyen")) return Family::medium;
  if (name == QLatin1String("grand")) return Family::large;
  return std::nullopt;
}

void VantelWidgetView::setFamily(Family family) {
  family_ = family;
  setFixedSize(sizeOf(family));
  update();
}

void VantelWidgetView::setEntry(const Entry& entry) {
  entry_ = entry;
  // The tooltip carries the full headline, which the drawing may have to cut.
  setToolTip(entry.snap.headline);
  update();
}

WidgetSnapshot VantelWidgetView::read(const QString& path) {
  QFile f(path);
  // Files above 4 MiB (4,194,304 bytes) are refused before readAll, which bounds the memory that a
  // wrong path can take.
  if (!f.open(QIODevice::ReadOnly) || f.size() > qint64(4) * 1024 * 1024) return WidgetSnapshot::placeholder();
  // Content that fails to decode gives the same placeholder as a file that cannot be opened, so
  // callers need no error path.
  return WidgetSnapshot::decode(f.readAll()).value_or(WidgetSnapshot::placeholder());
}

// Paints from top to bottom with y as a running cursor: each section draws at y, then advances it
// by its height plus a gap. A section that is skipped leaves y alone, so the next one moves up.
// The footer ignores the cursor and hangs from the bottom edge.
void VantelWidgetView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const WidgetSnapshot& s = entry_.snap;
  // The widget's background: a rounded tile on the desktop.
  QPainterPath tile;
  // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
  // widget.
  tile.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
  p.fillPath(tile, QColor(0xf2, 0xf2, 0xf7));
  p.setPen(QColor(0, 0, 0, 30));
  p.drawPath(tile);

  const int margin = 16;
  const int width = this->width() - 2 * margin;
  int y = margin;

  // 1. Header: symbol, title, dot of the level.
  const QRect symbol(margin, y, 16, 16);
  p.setPen(Qt::NoPen);
  p.setBrush(orange);
  if (s.event) {
    p.drawEllipse(symbol);
    QPolygonF bolt;
    bolt << QPointF(symbol.left() + 9, symbol.top() + 2) << QPointF(symbol.left() + 4, symbol.top() + 9)
         << QPointF(symbol.left() + 8, symbol.top() + 9) << QPointF(symbol.left() + 7, symbol.top() + 14)
         << QPointF(symbol.left() + 12, symbol.top() + 7) << QPointF(symbol.left() + 8, symbol.top() + 7);
    p.setBrush(Qt::white);
    p.drawPolygon(bolt);
  } else {
    QPainterPath card;
    card.moveTo(symbol.left() + 3, symbol.top() + 1);
    card.lineTo(symbol.left() + 13, symbol.top() + 1);
    card.lineTo(symbol.left() + 13, symbol.top() + 15);
    card.lineTo(symbol.left() + 3, symbol.top() + 15);
    card.lineTo(symbol.left() + 3, symbol.top() + 5);
    card.closeSubpath();
    p.drawPath(card);
  }
  const QFont titleFont = sized(12, QFont::Bold);
  p.setFont(titleFont);
  p.setPen(primary);
  // The title leaves 22 pixels on the left for the symbol and 15 on the right for the dot. On the
  // small size the width is 170 - 32 = 138, so the title gets 101.
  p.drawText(QRect(margin + 22, y, width - 22 - 15, 16), Qt::AlignVCenter | Qt::AlignLeft,
             elideMiddle(s.title, titleFont, width - 22 - 15));
  p.setPen(Qt::NoPen);
  p.setBrush(dotColour(s.level));
  p.drawEllipse(QRect(margin + width - 9, y + 3, 9, 9));
  y += 16 + 6;

  // 2. Headline: two lines at most, smaller (down to 0.8) before it is cut.
  const int size = family_ == Family::small ? 15 : 17;
  QFont head = sized(size, QFont::DemiBold);
  QRect headRect(margin, y, width, 2 * QFontMetrics(head).lineSpacing());
  // Tries one pixel less each time until the wrapped text fits in two lines: 17 down to 13, or 15
  // down to 12 on the small size. If nothing fits, the smallest font stays and headRect clips the
  // rest.
  for (int px = size; px >= int(size * 0.8); --px) {
    head.setPixelSize(px);
    headRect.setHeight(2 * QFontMetrics(head).lineSpacing());
    // The 10000-pixel height lets the text wrap freely, so the result is its true height and not
    // that of the box.
    if (QFontMetrics(head).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, s.headline).height() <=
        headRect.height())
      break;
  }
  p.setFont(head);
  p.setPen(headlineColour(s.level));
  const QRect used = QFontMetrics(head).boundingRect(headRect, Qt::TextWordWrap, s.headline);
  p.drawText(headRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, s.headline);
  // A one-line headline advances by one line only; the minimum stops an overlong one from pushing
  // the next section past the two-line box.
  y += std::min(used.height(), headRect.height()) + 6;

  // 3. Progress.
  if (s.progress) {
    const QRectF track(margin, y, width, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe5, 0xe5, 0xea));
    p.drawRoundedRect(track, 2, 2);
    p.setBrush(orange);
    // Clamping keeps the bar inside its track for values outside 0 to 1. With 0.42 on a 332-pixel
    // track, the bar is about 139 pixels long.
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * std::clamp(*s.progress, 0.0, 1.0), 4), 2, 2);
    y += 4 + 4;
    if (s.progressLabel) {
      const QFont f = sized(11);
      p.setFont(f);
      p.setPen(secondary);
      p.drawText(QRect(margin, y, width, 14), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetrics(f).elidedText(*s.progressLabel, Qt::ElideRight, width));
      y += 14 + 6;
    } else {
      y += 2;
    }
  }

  // 4. Status lines.
  const int maxLines = linesShown(family_);
  const QFont lineFont = sized(12);
  // Bounded by both the size's limit and the list's length; the small size has a limit of 0 and
  // draws none.
  for (qsizetype i = 0; i < std::min<qsizetype>(maxLines, s.lines.size()); ++i) {
    const WidgetSnapshot::Line& l = s.lines[i];
    p.setPen(Qt::NoPen);
    p.setBrush(dotColour(l.level));
    p.drawEllipse(QRect(margin, y + 5, 6, 6));
    p.setFont(lineFont);
    p.setPen(primary);
    p.drawText(QRect(margin + 12, y, width - 12, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(lineFont).elidedText(l.text, Qt::ElideRight, width - 12));
    y += 16 + 2;
  }

  // 5. Disks, on the large size only.
  if (family_ == Family::large && !s.disks.isEmpty()) {
    y += 4;
    p.setPen(QColor(0, 0, 0, 40));
    p.drawLine(margin, y, margin + width, y);
    y += 6;
    for (const WidgetSnapshot::Disk& d : s.disks) {
      const QFont bold = sized(12, QFont::DemiBold), plain = sized(12);
      p.setFont(bold);
      p.setPen(primary);
      const int roleWidth = QFontMetrics(bold).horizontalAdvance(d.role);
      p.drawText(QRect(margin, y, roleWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, d.role);
      const int freeWidth = QFontMetrics(bold).horizontalAdvance(d.free);
      p.setPen(dotColour(d.level));
      p.drawText(QRect(margin + width - freeWidth, y, freeWidth, 16), Qt::AlignRight | Qt::AlignVCenter, d.free);
      p.setFont(plain);
      p.setPen(secondary);
      // The role and the free space are measured first and drawn whole; the name gets what
      // remains, less an 8-pixel gap on each side, and is the part that is elided.
      const int nameWidth = width - roleWidth - freeWidth - 16;
      p.drawText(QRect(margin + roleWidth + 8, y, nameWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetrics(plain).elidedText(d.name, Qt::ElideRight, nameWidth));
      y += 18;
    }
  }

  // 7. Footer, at the bottom.
  const QFont foot = sized(10);
  p.setFont(foot);
  p.setPen(tertiary);
  p.drawText(QRect(margin, height() - margin - 12, width, 12), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Mis à jour à ") +
                 QLocale().toString(s.updated.toLocalTime().time(), QLocale::ShortFormat));
}

VantelWidgetWindow::VantelWidgetWindow(VantelWidgetView::Family family, QString path, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool), path_(std::move(path)) {
  // Lets the desktop show through outside the tile's rounded corners.
  setAttribute(Qt::WA_TranslucentBackground);
  setWindowTitle(QStringLiteral("Vantel Studio"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new VantelWidgetView(family, this);
  layout->addWidget(view_);
  watcher_ = new QFileSystemWatcher(this);
  connect(watcher_, &QFileSystemWatcher::fileChanged, this, &VantelWidgetWindow::reload);
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &VantelWidgetWindow::reload);
  timer_ = new QTimer(this);
  // In milliseconds, so five minutes; this also picks up a change for which no watcher signal
  // came.
  timer_->setInterval(300'000);
  connect(timer_, &QTimer::timeout, this, &VantelWidgetWindow::reload);
  timer_->start();
  // Comes last because it uses both view_ and watcher_.
  reload();
}

// Can be called repeatedly: paths already watched are skipped, and missing ones are left for a
// later call. QFileSystemWatcher drops a file once it is removed or replaced, so the file has to
// be added again.
void VantelWidgetWindow::watch() {
  // The file is replaced whole at each write: its folder is watched too, and the file again once it is back.
  const QString folder = QFileInfo(path_).absolutePath();
  if (QFileInfo::exists(folder) && !watcher_->directories().contains(folder)) watcher_->addPath(folder);
  if (QFileInfo::exists(path_) && !watcher_->files().contains(path_)) watcher_->addPath(path_);
}

void VantelWidgetWindow::reload() {
  // Watches before reading, so that a write landing just after the read still raises a signal.
  watch();
  view_->setEntry({QDateTime::currentDateTimeUtc(), VantelWidgetView::read(path_)});
}

void VantelWidgetWindow::mousePressEvent(QMouseEvent* event) {
  // Keeps the cursor's offset from the window's corner. Pressing at (510, 320) on a window at
  // (500, 300) stores (10, 20); dragging to (600, 400) then moves the window to (590, 380).
  if (event->button() == Qt::LeftButton) grab_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void VantelWidgetWindow::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - grab_);
}

void VantelWidgetWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const struct {
    const char* title;
    VantelWidgetView::Family family;
  } sizes[] = {{"Petit", VantelWidgetView::Family::small},
               {"Moyen", VantelWidgetView::Family::medium},
               {"Grand", VantelWidgetView::Family::large}};
  for (const auto& s : sizes) {
    QAction* a = menu.addAction(QString::fromUtf8(s.title));
    a->setCheckable(true);
    a->setChecked(view_->family() == s.family);
    // The family is captured by value, so the handler does not depend on the loop variable.
    connect(a, &QAction::triggered, this, [this, family = s.family] {
      view_->setFamily(family);
      // The view has just changed its fixed size; the window around it must be resized to match.
      adjustSize();
    });
  }
  menu.addSeparator();
  connect(menu.addAction(QStringLiteral("Fermer le widget")), &QAction::triggered, this, &QWidget::close);
  // Blocks until the menu closes, which is why the menu can live on the stack.
  menu.exec(event->globalPos());
}
