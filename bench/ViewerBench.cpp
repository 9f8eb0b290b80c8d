// Viewer timings on the offscreen platform: one paint of a 1920 x 1080 window over a
// 16Base picture, 3 -> 4 -> 5 on a freshly opened pack, and 4 -> 5 with cached planes.
#include "BenchPlatform.h"
#include "CMainFrame.h"
#include "CMivoApp.h"
#include "CMivoDoc.h"
#include "CMivoView.h"
#include "PackWriter.h"
#include "Platform.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace mivo;

constexpr QSize kWindowSize{1920, 1080};
constexpr int kRepetitions = 5;

// At namespace scope it outlives each application and document that is given a pointer to it.
bench::StrictPlatform g_platform;

const QString& PackPath()
{
    // Constructed before the path and so destroyed after it: the folder stays until the process
    // exits, then is removed with the pack in it.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.pcd"));
        const auto pack = testpack::MakePhotoPack({5, 0, 1});
        bench::WriteOrAbort(p, pack.bytes);
        return p;
    }();
    return path;
}

// A step that returns anything but 1 marks the run as failed, so that no time is reported for a
// level change that did not happen.
void Step(benchmark::State& state, int result)
{
    if (result != 1)
        state.SkipWithError("level did not change");
}

void BM_PaintWindow_16Base(benchmark::State& state)
{
    CMivoApp app(&g_platform);
    if (!app.InitInstance({PackPath()}))
        std::abort();
    CMainFrame* frame = app.GetMainWnd();
    frame->resize(kWindowSize);
    CMivoDoc* doc = app.GetDocument();
    // The pack opens at level 3, so two steps reach level 5, 16Base.
    Step(state, doc->LevelUp());
    Step(state, doc->LevelUp());
    CMivoView* view = frame->GetActiveView();
    // Handles the events left by the resize and the level changes, then paints once, so that
    // neither they nor the work of a first paint fall into the loop.
    QApplication::processEvents();
    view->viewport()->repaint();
    // Centres the picture: for 3072 x 2048 and a viewport of, say, 1900 x 1000, the position is
    // (586, 524).
    view->ScrollToPosition({(doc->GetDocSize().cx - view->viewport()->width()) / 2,
                            (doc->GetDocSize().cy - view->viewport()->height()) / 2});
    QApplication::processEvents();
    for (auto _ : state)
        view->viewport()->repaint();
    state.counters["viewport_px"] = view->viewport()->width() * view->viewport()->height();
}

void BM_LevelUp_3to4to5_FreshPack(benchmark::State& state)
{
    // No CMivoApp is made here, so the platform is set by hand, and taken back at the end.
    SetPlatform(&g_platform);
    CMivoDoc doc;
    for (auto _ : state) {
        state.PauseTiming();
        // Opening again brings the document back to level 3 for the next two timed steps.
        if (!doc.OnOpenDocument(PackPath()))
            std::abort();
        state.ResumeTiming();
        Step(state, doc.LevelUp());
        Step(state, doc.LevelUp());
    }
    SetPlatform(nullptr);
}

void BM_LevelUp_4to5_Cached(benchmark::State& state)
{
    SetPlatform(&g_platform);
    CMivoDoc doc;
    if (!doc.OnOpenDocument(PackPath()))
        std::abort();
    Step(state, doc.LevelUp());
    Step(state, doc.LevelUp());
    // Going up to 5 and back once lets the first timed step start from the same state as the later
    // ones.
    Step(state, doc.LevelDown());
    for (auto _ : state) {
        Step(state, doc.LevelUp());
        state.PauseTiming();
        Step(state, doc.LevelDown());
        state.ResumeTiming();
    }
    SetPlatform(nullptr);
}

BENCHMARK(BM_PaintWindow_16Base)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_LevelUp_3to4to5_FreshPack)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_LevelUp_4to5_Cached)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform when constructed. A value set by the
    // user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true); // the recent-file list stays out of the user's profile
    // Qt is shown only the program name, which leaves the benchmark flags to Initialize.
    // QApplication keeps a reference to this count, so it is declared first and outlives it.
    int qtArgc = 1;
    QApplication qapp(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
