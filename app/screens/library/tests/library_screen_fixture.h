#pragma once

#include "app/screens/library/library_results.h"
#include "app/screens/library/library_view.h"
#include "app/screens/library/tests/library_parts_of.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/copy_progress.h"

#include <QApplication>
#include <QLocale>

#include <memory>

// The library screen over the real model, on a library seeded through the import indexing path.
class LibraryScreenTest : public ModelTest {
 protected:
  struct Seed {
    QString disk = QStringLiteral("DISK-A");
    QString project = QStringLiteral("P-Noces");
    QStringList targets;  // project-relative paths
    MediaKind kind = MediaKind::video;
    std::optional<QString> camera = QStringLiteral("Canon EOS R5 C");
    std::optional<double> duration = 62.0;
    QDateTime first = QDateTime(QDate(2025, 6, 14), QTime(10, 0), Qt::UTC);
    // The folder the targets lie in on the disk: "Projets/" and the project when absent.
    std::optional<QString> prefix = std::nullopt;
    QString name = QString();  // the disk's name when it is not its identity
  };

  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::Switzerland));
    start();
  }
  void TearDown() override {
    view_.reset();
    ModelTest::TearDown();
  }

  void seed(const Seed& s) {
    QList<CopyResult> results;
    QHash<QString, MediaInfo> infos;
    for (int i = 0; i < s.targets.size(); ++i) {
      const QString name = s.targets[i].section(QLatin1Char('/'), -1);
      const QDateTime when = s.first.addSecs(qint64(-60) * i);  // the first target is the newest
      CardFile source{QStringLiteral("/carte/%1/%2/%3").arg(s.disk).arg(i).arg(name), QStringLiteral("DCIM/") + name,
                      100'000'000 + i, when, s.kind};
      results << CopyResult(PlannedCopy{source, s.targets[i]}, quint64(1000 + i), {{s.disk, true}});
      MediaInfo info;
      info.captureDate = when;
      info.cameraModel = s.camera;
      info.duration = s.duration;
      infos.insert(source.path, info);
    }
    model().db()->indexImported({s.disk, s.name.isEmpty() ? s.disk : s.name, true, QStringLiteral("/media/") + s.disk},
                                s.prefix.value_or(QStringLiteral("Projets/") + s.project), results, infos, {});
  }

  // The screen, shown at that size, with its first search done.
  LibraryView& open(QSize size = QSize(1100, 760)) {
    view_.reset();
    view_ = std::make_unique<LibraryView>(libraryPartsOf(model()));
    view_->resize(size);
    view_->show();
    (void)QTest::qWaitForWindowExposed(view_.get());
    waitSearched();
    return *view_;
  }
  // The delay passes and the search's results arrive.
  void waitSearched() {
    QTest::qWait(LibraryBrowserModel::searchDelayMs + 60);
    settle();
    QTest::qWait(20);
    settle();
  }
  LibraryBrowserModel& browser() { return model().libraryBrowser(); }
  const LibraryState& state() { return browser().state(); }

  std::unique_ptr<LibraryView> view_;
};
