// Renders the library screen into PNG files (VANTEL_SHOTS_DIR, else <build>/shots) to be looked at: the widths where
// the folder and detail panes come and go, the three result forms, and a tile scrubbed at both edges.
#include "app/screens/library/tests/library_screen_fixture.h"
#include "tests/support/test_support.h"

#include "app/screens/library/library_bars.h"
#include "core/media/thumbnail_generator.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

namespace {

QString shotsDir() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  // Saving a picture does not create its folder, so callers get one that is there.
  QDir().mkpath(dir);
  return dir;
}

// A picture standing in for a frame of a clip: a sky and a ground whose colours move with the frame.
QImage frame(int file, int index) {
  QImage image(256, 144, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 144);
  // The hue has to stay below 360, hence the remainder: file 2 gives 94, file 8 gives 376, so 16.
  // Neighbouring files lie 47 degrees apart and are easy to tell from each other.
  sky.setColorAt(0, QColor::fromHsv((file * 47) % 360, 120, 230));
  sky.setColorAt(1, QColor::fromHsv((file * 47 + 30) % 360, 160, 120));
  p.fillRect(image.rect(), sky);
  p.setBrush(QColor::fromHsv((file * 47 + 180) % 360, 140, 90));
  p.setPen(Qt::NoPen);
  // The disc moves right by 28 pixels a frame: its centre is at 20 for index 0 and at 244 for
  // index 8, still inside the 256 pixels of width.
  p.drawEllipse(QPointF(20 + index * 28, 96), 34, 34);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(28);
  f.setBold(true);
  p.setFont(f);
  // Index 0 carries no number, frames 1 to 8 carry theirs, so a picture of a scrubbed tile tells
  // which frame it shows.
  p.drawText(image.rect(), Qt::AlignCenter, index == 0 ? QString() : QString::number(index));
  return image;
}

}  // namespace

// No picture is compared with a reference: the test fails when one cannot be saved, and judging
// them is left to the eye. Disks and cached pictures are prepared before the first view opens.
TEST_F(LibraryScreenTest, Screenshots) {
  const QString mounted = volumeFolder(QStringLiteral("SSD-TOURNAGE"), false);
  // Only this disk is mounted; the two others seeded below appear as unplugged.
  mount(mounted, QStringLiteral("SSD-TOURNAGE"));
  seed({.disk = QStringLiteral("SSD-TOURNAGE"),
        .targets = {QStringLiteral("MARIAGE/2-RUSHS/2025-06-14_A/A001C003_250614.MOV"),
                    QStringLiteral("MARIAGE/2-RUSHS/2025-06-14_A/A001C004_250614.MOV"),
                    QStringLiteral("MARIAGE/2-RUSHS/2025-06-14_A/A001C005_250614.MOV"),
                    QStringLiteral("MARIAGE/2-RUSHS/2025-06-14_B/C0012.MP4"),
                    QStringLiteral("MARIAGE/2-RUSHS/2025-06-14_B/C0013.MP4")}});
  // 3725.9 s is 1 h 2 min 5.9 s, a length with an hour in it; the sound below has 59.99 s, just
  // short of a minute.
  seed({.disk = QStringLiteral("BACKUP-02"),
        .targets = {QStringLiteral("VIN-HONNEUR/2-RUSHS/2025-06-14_A/A002C001_250614.MOV"),
                    QStringLiteral("VIN-HONNEUR/2-RUSHS/2025-06-14_A/A002C002_250614.MOV"),
                    QStringLiteral("VIN-HONNEUR/2-RUSHS/2025-06-14_DRONE/DJI_0042.MP4")},
        .camera = QStringLiteral("DJI FC3582"),
        .duration = 3725.9});
  // A photo has no length, so the seed's default of 62 s is switched off.
  seed({.disk = QStringLiteral("BACKUP-02"),
        .targets = {QStringLiteral("7-PHOTOS/BRUTES/IMG_1204.CR3"), QStringLiteral("7-PHOTOS/BRUTES/IMG_1205.CR3")},
        .kind = MediaKind::photo,
        .camera = QStringLiteral("Canon EOS R7"),
        .duration = std::nullopt});
  seed({.disk = QStringLiteral("ARCHIVE-2024"),
        .project = QStringLiteral("P-Concert-Favre"),
        .targets = {QStringLiteral("3-SON/ZOOM0001.WAV")},
        .kind = MediaKind::audio,
        .camera = QStringLiteral("ZOOM H6"),
        .duration = 59.99});

  // Pictures in the cache for all files but the sound; the first clip also has its filmstrip.
  {
    LibraryState s;
    // The search runs straight on the database, without a view, because the names of the cached
    // pictures are derived from complete rows.
    const auto rows =
        LibrarySearch::run(model().db().get(), LibrarySearch::request(s, {}, QDateTime::currentDateTime())).rows;
    const auto gen = model().thumbnailsModel().generator();
    QDir().mkpath(gen->cacheDir());
    int n = 0;
    for (const FileRow& r : rows) {
      ++n;
      if (r.file.kind == MediaKind::audio) continue;
      // The loop below includes its upper bound: 8 gives pictures 0 to 8, the still and eight
      // frames, and 0 gives the still alone.
      const int frames = r.file.relativePath.endsWith(QStringLiteral("A001C003_250614.MOV")) ? 8 : 0;
      for (int i = 0; i <= frames; ++i)
        frame(n, i).save(gen->cacheDir() + QLatin1Char('/') + ThumbnailGenerator::stem(r, i) + QStringLiteral(".jpg"),
                         "JPG", 90);
    }
  }

  const QString dir = shotsDir();
  // The pause between the two settle() calls lets short timers fire, and the second call handles
  // what they queued, so the picture is not taken half drawn.
  const auto shot = [&](const QString& name) {
    settle();
    QTest::qWait(30);
    settle();
    ASSERT_TRUE(view_->grab().save(dir + QStringLiteral("/library-") + name + QStringLiteral(".png")));
  };
  const auto select = [&](int index) {
    LibraryGridView* grid = view_->results()->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->tileRect(state().rows[index].identity()).center());
  };

  // open() destroys the previous view and builds a new one, so each width is laid out from the
  // start and not by resizing.
  for (int width : {600, 700, 900, 1400}) {
    open(QSize(width, 760));
    shot(QStringLiteral("w%1").arg(width));
    select(0);
    shot(QStringLiteral("w%1-selected").arg(width));
  }

  open(QSize(1400, 760));
  QTest::mouseClick(view_->findChild<QToolButton*>(QStringLiteral("listButton")), Qt::LeftButton);
  shot(QStringLiteral("grouped-list"));
  // Without sub-projects the list is the table: one disk's photos only.
  browser().change([](LibraryState& s) { s.text = QStringLiteral("IMG"); });
  // The text search is left to finish before the text is cleared; two changes within the search
  // delay could end in one search.
  waitSearched();
  browser().change([](LibraryState& s) {
    s.text.clear();
    s.filters.kinds = QSet<MediaKind>{MediaKind::photo};
  });
  waitSearched();
  shot(QStringLiteral("table-photos"));
  browser().change([](LibraryState& s) {
    s.filters.kinds.reset();
    s.sort = 2;
    s.text = QStringLiteral("A00");
  });
  waitSearched();
  shot(QStringLiteral("table"));

  open(QSize(1100, 760));
  QTest::mouseClick(view_->diskBar()->findChild<QToolButton*>(QStringLiteral("unfoldUnplugged")), Qt::LeftButton);
  LibraryGridView* grid = view_->results()->grid();
  FileRow scrubbed;
  for (const FileRow& r : state().rows)
    if (r.file.relativePath.endsWith(QStringLiteral("A001C003_250614.MOV"))) scrubbed = r;
  // With the bar at 0, a tile's top in the viewport is also its scroll offset. Taking 40 off
  // leaves some room above it: a top of 500 scrolls to 460. The bar keeps the value in its range.
  grid->verticalScrollBar()->setValue(grid->tileRect(scrubbed.identity()).top() - 40);
  settle();
  // Asked for again after scrolling, because the tile has moved in the viewport.
  const QRect thumb = LibraryTileDelegate::thumbnailRect(grid->tileRect(scrubbed.identity()));
  // Two pixels inside each edge, so the pointer is on the picture and not beside it.
  for (auto [name, x] : {std::pair(QStringLiteral("hover-left"), thumb.left() + 2),
                         std::pair(QStringLiteral("hover-right"), thumb.right() - 2)}) {
    QTest::mouseMove(grid->viewport(), QPoint(x, thumb.center().y()));
    settle();
    // A second move at the same x, one pixel lower: the position differs, so it counts as a move,
    // while the place along the picture stays the same.
    QTest::mouseMove(grid->viewport(), QPoint(x, thumb.center().y() + 1));
    shot(name);
  }
}
