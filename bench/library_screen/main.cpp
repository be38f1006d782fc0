// The library screen over a library of a million files (made by library_search's generator): the application is
// started on it and timed to its usable window and to its first results painted; then the twenty searches of
// library_search are typed, each timed from its last keystroke to the first paint of its results (and, apart, from
// the end of the screen's 0.15 s wait); then the grid of 5,000 results is scrolled from top to bottom while a 5 ms
// timer on the main thread records its largest gap, and each frame is timed from the scroll bar's step to the end of
// the grid's paint that shows it. The resident size (mapped pages of the library included) is given after the start,
// after the searches, a while after them, when the screen's reads in the background are done, and after the scroll,
// each with the process's high-water mark.
// Usage: bench_library_screen FOLDER [rounds] [--scroll-only|--start-only]   (FOLDER holds the "vantel.sqlite" that
// library_search left there)
#include "bench/bench_support.h"
#include "app/entry/vantel_app.h"
#include "app/screens/library/library_results.h"
#include "app/screens/library/library_thumbnails.h"
#include "app/screens/library/library_view.h"
#include "app/root/app_model.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/theme.h"
#include "common/edition.h"
#include "platform/app_paths.h"
#include "platform/heap_tuning.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using BenchSupport::percentile;

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// How long the process ran before main: the exec and the loading of its libraries, which a cold start pays from the
// disk. The kernel gives the start in clock ticks (10 ms).
double msBeforeMain() {
  QFile stat(QStringLiteral("/proc/self/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = stat.readAll();
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 20) return 0;
  const double startedS = fields[19].toDouble() / double(::sysconf(_SC_CLK_TCK));  // field 22 of the whole line
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 - startedS) * 1000;
}

// Runs the event loop until `done` holds or the time runs out.
bool waitFor(const std::function<bool()>& done, int ms = 20'000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The moment the grid's viewport has painted after a mark.
class PaintWatch : public QObject {
 public:
  bool armed = false;
  bool painted = false;
  Clock::time_point at;
  double longest = 0;
  // While scrolling: from each step of the scroll bar to the end of the paint that shows it.
  bool frameArmed = false;
  Clock::time_point frameStart;
  std::vector<double> frames;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    const auto start = Clock::now();
    static_cast<QWidget*>(watched)->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    static_cast<QWidget*>(watched)->installEventFilter(this);
    longest = std::max(longest, msSince(start));
    if (frameArmed) {
      frameArmed = false;
      frames.push_back(msSince(frameStart));
    }
    if (armed) {
      armed = false;
      painted = true;
      at = Clock::now();
    }
    return true;
  }
};

// The resident size now, by kind, and its high-water mark, from the kernel's own count (MB).
struct Resident {
  long rss = 0, anon = 0, file = 0, shmem = 0, hwm = 0;
};
Resident residentNow() {
  Resident r;
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return r;
  for (const QByteArray& line : status.readAll().split('\n')) {
    const auto value = [&](const char* key, long& into) {
      if (line.startsWith(key)) into = line.mid(int(std::strlen(key))).trimmed().split(' ').value(0).toLong() / 1024;
    };
    value("VmRSS:", r.rss);
    value("RssAnon:", r.anon);
    value("RssFile:", r.file);
    value("RssShmem:", r.shmem);
    value("VmHWM:", r.hwm);
  }
  return r;
}
std::string resident() {
  const Resident r = residentNow();
  char text[200];
  std::snprintf(text, sizeof text,
                "resident %ld MB (anonymous %ld, files mapped %ld, shared %ld), high-water mark %ld MB (goal 250)",
                r.rss, r.anon, r.file, r.shmem, r.hwm);
  return text;
}

struct Search {
  const char* text;
  std::function<void(LibraryState&)> filters;
};

}  // namespace

int main(int argc, char** argv) {
  HeapTuning::keepLargeBlocks();  // as the application does
  const auto processStart = Clock::now();
  const double beforeMainMs = msBeforeMain();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string home = BenchSupport::isolate("library-screen");
  QApplication app(argc, argv);
  QApplication::setApplicationName(Edition::name);
  QApplication::setOrganizationName(Edition::name);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: bench_library_screen FOLDER [rounds]\n");
    return 2;
  }
  const int rounds = args.size() > 2 ? std::max(1, args[2].toInt()) : 1;
  QDir().mkpath(AppPaths::appSupport());
  const QString library = QDir(args[1]).absoluteFilePath(QStringLiteral("vantel.sqlite"));
  if (!QFile::exists(library) || !QFile::link(library, AppPaths::appSupport() + QStringLiteral("/vantel.sqlite"))) {
    std::fprintf(stderr, "no library at %s\n", qPrintable(library));
    return 2;
  }

  // Start-up, as main() does it, with the library screen chosen.
  Theme::applyToApplication();
  auto vantel = std::make_unique<VantelApp>();
  MainWindow& window = vantel->window();
  window.resize(1400, 900);
  window.show();
  bool usable = false;
  double usableMs = 0;
  QTimer::singleShot(0, &window, [&] {
    usable = true;
    usableMs = msSince(processStart);
  });
  waitFor([&] { return usable; });
  RootView& root = *window.rootView();
  vantel->model().windowModel().setScreen(Screen::library);
  auto* view = qobject_cast<LibraryView*>(root.currentView());
  if (!view) {
    std::fprintf(stderr, "the library screen did not show\n");
    return 1;
  }
  LibraryBrowserModel& browser = view->browser();
  PaintWatch watch;
  QWidget* viewport = view->results()->grid()->viewport();
  viewport->installEventFilter(&watch);
  view->emptyLabel()->installEventFilter(&watch);  // searches that find nothing paint the empty state
  // The first paint after the first results are in.
  const auto first = QObject::connect(&browser, &LibraryBrowserModel::resultsChanged, [&] { watch.armed = true; });
  waitFor([&] { return watch.painted; });
  QObject::disconnect(first);
  const double firstResultsMs = std::chrono::duration<double, std::milli>(watch.at - processStart).count();
  waitFor([&] { return browser.state().stats.has_value(); });
  std::printf(
      "library_screen: start-up with %d files: usable window %.0f ms (goal 1000), first results painted %.0f ms "
      "(goal 1500); %.0f ms more before main (the program and its libraries loaded)\n",
      browser.state().stats ? browser.state().stats->files : -1, usableMs, firstResultsMs, beforeMainMs);
  std::printf("library_screen: after the start, %s\n", resident().c_str());
  if (args.contains(QStringLiteral("--start-only"))) return 0;

  const QList<Search> searches{
      {"mariage", {}},
      {"dupont", {}},
      {"A001C003", {}},
      {"a012", {}},
      {"drone", {}},
      {"chevaux", {}},
      {"nuit concert", {}},
      {"fêtes", {}},
      {"coucher soleil", {}},
      {"R5C 2024-03", {}},
      {"DJI_0042", {}},
      {"IMG_12", [](LibraryState& s) { s.filters.kinds = QSet<MediaKind>{MediaKind::photo}; }},
      {"église", [](LibraryState& s) { s.sort = 1; }},
      {"montagne", [](LibraryState& s) { s.filters.mountedOnly = true; }},
      {"", {}},
      {"", [](LibraryState& s) { s.filters.cameras = QSet<QString>{QStringLiteral("A7V")}; }},
      {"interview", [](LibraryState& s) { s.dateFilter = 3; }},
      {"",
       [](LibraryState& s) {
         s.filters.volumeUUIDs = QSet<QString>{QStringLiteral("DISK-03")};
         s.filters.folder = QStringLiteral("Projets/P-Mariage-Dupont-2024/2-RUSHS/");
       }},
      {"zzzz introuvable", {}},
      {"plan large invités", {}},
  };

  QLineEdit* field = view->searchField();
  field->setFocus();
  const bool scrollOnly = args.contains(QStringLiteral("--scroll-only"));
  for (int round = 1; round <= rounds && !scrollOnly; ++round) {
    std::vector<double> total, afterWait, searching;
    for (const Search& s : searches) {
      const QString text = QString::fromUtf8(s.text);
      // Everything but the last keystroke, searched and shown first.
      browser.change([&](LibraryState& st) {
        st.filters = SearchFilters{};
        st.sort = 0;
        st.dateFilter = 0;
        st.text = text.isEmpty() ? QStringLiteral("zz") : text.chopped(1);
        if (s.filters) s.filters(st);
      });
      const int before = browser.resultsVersion();
      waitFor([&] { return browser.resultsVersion() > before && !browser.searching(); });
      QCoreApplication::processEvents();
      // The last keystroke, through the field.
      const int shown = browser.resultsVersion();
      Clock::time_point waitEnded, arrived;
      const auto started =
          QObject::connect(&browser, &LibraryBrowserModel::searchStarted, [&] { waitEnded = Clock::now(); });
      const auto came =
          QObject::connect(&browser, &LibraryBrowserModel::resultsChanged, [&] { arrived = Clock::now(); });
      watch.painted = false;
      const auto armed = QObject::connect(&browser, &LibraryBrowserModel::resultsChanged, [&] { watch.armed = true; });
      const auto stroke = Clock::now();
      if (text.isEmpty()) {
        field->selectAll();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &press);
      } else {
        const QString last = text.right(1);
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, last);
        QCoreApplication::sendEvent(field, &press);
      }
      waitFor([&] { return browser.resultsVersion() > shown; });
      if (!watch.painted) {
        // Results equal to the shown ones need not repaint: asked, as they would be.
        viewport->update();
        view->emptyLabel()->update();
      }
      waitFor([&] { return watch.painted; });
      QObject::disconnect(armed);
      QObject::disconnect(started);
      QObject::disconnect(came);
      searching.push_back(std::chrono::duration<double, std::milli>(arrived - waitEnded).count());
      total.push_back(std::chrono::duration<double, std::milli>(watch.at - stroke).count());
      afterWait.push_back(std::chrono::duration<double, std::milli>(watch.at - waitEnded).count());
      const Resident now = residentNow();
      std::printf(
          "  %-22s %5d rows %8.1f ms (%6.1f ms after the wait, of which %6.1f ms searching); resident %ld MB, %ld "
          "mapped\n",
          s.text, int(browser.state().rows.size()), total.back(), afterWait.back(), searching.back(), now.rss,
          now.file);
    }
    std::printf(
        "library_screen: round %d, last keystroke to results painted: p50 %.1f ms, p95 %.1f ms; after the "
        "0.15 s wait: p50 %.1f ms, p95 %.1f ms (goal p95 100 ms); searching off the main thread p50 %.1f ms, "
        "p95 %.1f ms\n",
        round, percentile(total, 0.5), percentile(total, 0.95), percentile(afterWait, 0.5), percentile(afterWait, 0.95),
        percentile(searching, 0.5), percentile(searching, 0.95));
    std::printf("library_screen: round %d, after the searches, %s\n", round, resident().c_str());
  }
  if (!scrollOnly) {
    // What the screen reads in the background after the words (the search order's disks) is read by now.
    QElapsedTimer settling;
    settling.start();
    waitFor([&] { return settling.elapsed() > 5000; }, 6000);
    std::printf("library_screen: 5 s after the searches, %s\n", resident().c_str());
  }

  // Scrolling the grid through 5,000 results.
  const int before = browser.resultsVersion();
  browser.change([](LibraryState& st) {
    st.text.clear();
    st.filters = SearchFilters{};
    st.sort = 0;
    st.dateFilter = 0;
  });
  browser.reload();
  waitFor([&] { return browser.resultsVersion() > before && !browser.searching(); });
  QCoreApplication::processEvents();
  QScrollBar* bar = view->results()->grid()->verticalScrollBar();
  std::printf("library_screen: grid of %d results, %d px high\n", int(browser.state().rows.size()), bar->maximum());
  for (int round = 1; round <= rounds; ++round) {
    bar->setValue(0);
    QCoreApplication::processEvents();
    watch.longest = 0;
    double longestGap = 0;
    std::vector<double> gaps;
    auto lastTick = Clock::now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const double gap = msSince(lastTick);
      longestGap = std::max(longestGap, gap);
      gaps.push_back(gap);
      lastTick = Clock::now();
    });
    QTimer scroller;
    scroller.setTimerType(Qt::PreciseTimer);
    watch.frames.clear();
    QObject::connect(&scroller, &QTimer::timeout, [&] {
      // A step whose paint has not come yet counts as one frame, from its first step.
      if (!watch.frameArmed) {
        watch.frameStart = Clock::now();
        watch.frameArmed = true;
      }
      bar->setValue(bar->value() + 90);
    });
    const auto start = Clock::now();
    ticker.start(5);
    scroller.start(16);
    lastTick = Clock::now();
    waitFor([&] { return bar->value() >= bar->maximum(); }, 600'000);
    scroller.stop();
    ticker.stop();
    waitFor([&] { return !watch.frameArmed; }, 1000);
    watch.frameArmed = false;
    const auto over = std::count_if(gaps.begin(), gaps.end(), [](double g) { return g - 5 > 16; });
    if (watch.frames.empty()) watch.frames.push_back(0);  // nothing painted: no frame to time
    const auto slowFrames = std::count_if(watch.frames.begin(), watch.frames.end(), [](double f) { return f > 16; });
    std::printf(
        "library_screen: round %d, %d frames while scrolling (scroll step to its paint): p50 %.1f ms, p99 %.1f ms, "
        "longest %.1f ms; %d over 16 ms\n",
        round, int(watch.frames.size()), percentile(watch.frames, 0.5), percentile(watch.frames, 0.99),
        watch.frames.empty() ? 0.0 : *std::max_element(watch.frames.begin(), watch.frames.end()), int(slowFrames));
    std::printf(
        "library_screen: round %d, scrolled in %.1f s: largest gap of a 5 ms timer %.1f ms (goal 16 ms), "
        "99th percentile %.1f ms, %d of %d gaps over 16 ms; longest paint %.1f ms, %d pictures asked\n",
        round, msSince(start) / 1000, longestGap - 5, percentile(gaps, 0.99) - 5, int(over), int(gaps.size()),
        watch.longest, view->results()->thumbnails()->loadsStarted());
    std::printf("library_screen: round %d, after the scroll, %s\n", round, resident().c_str());
  }

  vantel.reset();
  QThreadPool::globalInstance()->waitForDone();
  QDir(QString::fromStdString(home)).removeRecursively();
  return 0;
}
