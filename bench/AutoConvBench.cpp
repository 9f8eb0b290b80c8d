// Auto Conversion dialog timings on the offscreen platform: opening it over two groups
// of 300 folders with sub-folders, refilling the file list from a folder of 5,000 files
// under each filter, and a run over 100 Base packs with its repaints.
#include "BenchPlatform.h"
#include "CAutoConvDlg.h"
#include "PackWriter.h"
#include "Platform.h"
#include "ShellNamespace.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace mivo;

// Times the dialog by working its real controls, with the files and folders it browses made in a
// temporary directory. Each benchmark calls Namespace before it creates a dialog, because that
// call also installs the desktop source the folder trees are filled from. main sets up the
// application object and the strict platform before the benchmarks run. The checks after the loops
// turn a run that did the wrong amount of work into an error instead of a timing.
constexpr int kRepetitions = 5;
constexpr int kGroupFolders = 300;
constexpr int kSubFolders = 3;
constexpr int kListFiles = 5000;
constexpr int kRunPacks = 100;

// Only the end of a run may speak.
bench::StrictPlatform g_platform(QStringLiteral("Conversion End"));

// groupA and groupB with 300 folders of 3 sub-folders each; "list" with 5,000 packs'
// names; "run" with 100 Base packs; "out" for the bitmaps.
const QTemporaryDir& Namespace()
{
    static QTemporaryDir dir;
    // A static's initialiser runs once, so all benchmarks share one set of files. dir is declared
    // first because the lambda writes into it.
    static const bool made = [] {
        for (const char* group : {"groupA", "groupB"})
            for (int i = 0; i < kGroupFolders; ++i)
                for (int k = 0; k < kSubFolders; ++k)
                    QDir().mkpath(dir.filePath(QStringLiteral("%1/folder%2/sub%3").arg(QLatin1String(group)).arg(i).arg(k)));
        QDir().mkpath(dir.filePath(QStringLiteral("groupA/list")));
        // These files are empty, since filling the list looks only at kinds and names.
        for (int i = 0; i < kListFiles; ++i)
            bench::WriteOrAbort(dir.filePath(QStringLiteral("groupA/list/IMG%1.PCD").arg(i, 5, 10, QLatin1Char('0'))));
        QDir().mkpath(dir.filePath(QStringLiteral("groupA/run")));
        QDir().mkpath(dir.filePath(QStringLiteral("groupA/out")));
        const auto pack = testpack::MakePhotoPack({3, 0, 1});
        for (int i = 0; i < kRunPacks; ++i)
            bench::WriteOrAbort(dir.filePath(QStringLiteral("groupA/run/IMG%1.PCD").arg(i, 4, 10, QLatin1Char('0'))), pack.bytes);
        const QByteArray a = QFile::encodeName(dir.filePath(QStringLiteral("groupA")));
        const QByteArray b = QFile::encodeName(dir.filePath(QStringLiteral("groupB")));
        // The paths are captured by value because the source is called long after this function
        // has returned.
        SetDesktopSource([a, b] {
            return MakeVirtualFolder({{QStringLiteral("A"), ItemKind::Folder, a, nullptr},
                                      {QStringLiteral("B"), ItemKind::Folder, b, nullptr}});
        });
        return true;
    }();
    (void)made;
    return dir;
}

QTreeWidgetItem* TopItem(QTreeWidget* tree, const QString& text)
{
    // Without a recursive flag only top-level items are searched. That is enough for "list", "run"
    // and "out": the tree leaves out the groups and shows their sub-folders at the top.
    const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        std::abort();
    return found.first();
}

template <typename T>
T* Control(CAutoConvDlg& dlg, int id)
{
    T* control = dlg.findChild<T*>(QString::number(id));
    if (!control)
        std::abort();
    return control;
}

void BM_OpenDialog_2x300Folders(benchmark::State& state)
{
    Namespace();
    int items = 0;
    for (auto _ : state) {
        auto dlg = std::make_unique<CAutoConvDlg>();
        dlg->show();
        QApplication::processEvents();
        // Counting the items and destroying the dialog stay outside the measured time. The count
        // comes to 603: 300 folders from each group, plus list, run and out.
        state.PauseTiming();
        items = Control<QTreeWidget>(*dlg, IDC_SOURCE_TREE)->topLevelItemCount();
        dlg.reset();
        state.ResumeTiming();
    }
    state.counters["top_items"] = items;
}

void BM_RefillFileList_5000(benchmark::State& state)
{
    Namespace();
    const bool all = state.range(0) != 0;
    CAutoConvDlg dlg;
    dlg.show();
    QApplication::processEvents();
    auto* tree = Control<QTreeWidget>(dlg, IDC_SOURCE_TREE);
    auto* list = Control<QListWidget>(dlg, IDC_FILE_LIST);
    if (all)
        Control<QCheckBox>(dlg, IDC_FILTER_PCD)->click();
    QTreeWidgetItem* folder = TopItem(tree, QStringLiteral("list"));
    for (auto _ : state) {
        state.PauseTiming();
        // With the folder still selected, setCurrentItem would change nothing; clearing the
        // selection makes each pass a new choice.
        tree->clearSelection();
        QApplication::processEvents();
        state.ResumeTiming();
        tree->setCurrentItem(folder);
        QApplication::processEvents(); // the list's layout and paint
    }
    // Every name ends in .PCD, so both filters must let all 5,000 through.
    if (list->count() != kListFiles)
        state.SkipWithError("the list does not hold every file");
    state.counters["files"] = list->count();
}

void BM_Run_100BasePacks(benchmark::State& state)
{
    Namespace();
    CAutoConvDlg dlg;
    dlg.show();
    QApplication::processEvents();
    auto* source = Control<QTreeWidget>(dlg, IDC_SOURCE_TREE);
    auto* dest = Control<QTreeWidget>(dlg, IDC_DEST_TREE);
    source->setCurrentItem(TopItem(source, QStringLiteral("run")));
    dest->setCurrentItem(TopItem(dest, QStringLiteral("out")));
    Control<QPushButton>(dlg, IDC_ALL)->click();
    auto* ok = dlg.findChild<QPushButton*>(QStringLiteral("1"));
    QApplication::processEvents();
    for (auto _ : state)
        ok->click();
    // The comparison is with one run's 100 packs, so the count must start anew at each click and
    // not add up over the iterations.
    if (dlg.m_nOutputCount != kRunPacks)
        state.SkipWithError("not every pack was written");
}

BENCHMARK(BM_OpenDialog_2x300Folders)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions);
BENCHMARK(BM_RefillFileList_5000)
    ->ArgName("all")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(kRepetitions);
// The iteration count is fixed, so the library does not search for one: 3 iterations in 5
// repetitions make 15 runs, or 1,500 packs.
BENCHMARK(BM_Run_100BasePacks)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // QApplication reads this variable when it is constructed, so the default has to be in place
    // before that; a value set by the user wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt is shown only the program name, which leaves the benchmark options in argv for
    // Initialize. QApplication keeps a reference to the count, so the variable must live as long
    // as qapp.
    int qtArgc = 1;
    QApplication qapp(qtArgc, argv);
    SetPlatform(&g_platform);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SetPlatform(nullptr);
    return 0;
}
