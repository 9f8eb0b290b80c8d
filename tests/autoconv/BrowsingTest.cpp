// The dialog's browsing and controls over a temporary namespace.
#include "BrowsingTest.h"

#include "CAutoConvDlg.h"
#include "FakePlatform.h"
#include "Platform.h"
#include "ShellNamespace.h"
#include "TestNamespace.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QtTest>

#include <sys/stat.h>

using namespace mivo;
using namespace mivo::test;

namespace {

// home: Alpha (with deep/), beta (empty), .config (hidden), Packs (files), readme.txt, and a
// link to Alpha; the disc holds IMAGES.
void MakeStandardTree(const TestNamespace& ns)
{
    // The names mix case and a leading dot so that sorting is put to the test: ignoring case gives
    // .cache, deep, Zed, while a plain byte sort would put Zed before deep.
    ns.MakeFolder(QStringLiteral("Alpha/deep"));
    ns.MakeFolder(QStringLiteral("Alpha/Zed"));
    ns.MakeFolder(QStringLiteral("Alpha/.cache"));
    ns.MakeFolder(QStringLiteral("beta"));
    ns.MakeFolder(QStringLiteral(".config"));
    const QString packs = ns.MakeFolder(QStringLiteral("Packs"));
    // A folder whose name ends in .pcd: it has to turn up as a child of Packs in the tree and stay
    // out of the file list under either filter.
    ns.MakeFolder(QStringLiteral("Packs/Inner.pcd"));
    // With link.pcd below, four of these names pass the .pcd filter (.hidden.pcd, a.pcd, B.PCD,
    // link.pcd) and seven pass without it. Tests count on both numbers, so a file added here
    // changes them.
    for (const char* name : {"a.pcd", "B.PCD", "c.pcd.bak", "pcd", ".hidden.pcd", "notes.txt"})
        ns.MakeFile(packs + u'/' + QLatin1String(name));
    QFile::link(packs + QStringLiteral("/a.pcd"), packs + QStringLiteral("/link.pcd"));
    ::mkfifo(QFile::encodeName(packs + QStringLiteral("/pipe.pcd")).constData(), 0600);
    ns.MakeFile(ns.Home() + QStringLiteral("/readme.txt"));
    QFile::link(ns.Home() + QStringLiteral("/Alpha"), ns.Home() + QStringLiteral("/linkToAlpha"));
    // This one sub-folder is what gives the disc its expand button and its single child in the
    // trees.
    QDir().mkpath(ns.Disc() + QStringLiteral("/IMAGES"));
}

// The standard tree, and the dialog open over it.
struct StandardDialog {
    // The controls are looked up in a dialog that is built but not yet shown, which works because
    // dlg is declared before c.
    StandardDialog() : c(dlg)
    {
        // The folders have to exist before show(), since the top level and its expand buttons are
        // settled by that first fill.
        MakeStandardTree(ns);
        dlg.show(); // fills the trees
    }
    // Declaration order matters: the namespace is set up before the dialog is constructed and, as
    // members are destroyed in reverse, outlives it.
    TestNamespace ns;
    CAutoConvDlg dlg;
    DialogControls c;
};

// Makes the item at the given path of texts current, which also selects it and so sets off the
// dialog's own handling of a new folder. A failed check returns from this helper alone; the
// calling test carries on.
void Select(QTreeWidget* tree, const QStringList& texts)
{
    QTreeWidgetItem* item = FindItem(tree, texts);
    QVERIFY2(item, qPrintable(texts.join(u'/')));
    tree->setCurrentItem(item);
}

} // namespace

void BrowsingTest::stateAfterOpening()
{
    StandardDialog f;
    // The names bind by reference in the order the members are declared, so reordering
    // StandardDialog would silently swap their meaning here.
    auto& [ns, dlg, c] = f;

    QCOMPARE(dlg.windowTitle(), QStringLiteral("Auto Conversion"));
    QVERIFY(dlg.isModal());
    QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dlg.windowFlags() & Qt::WindowSystemMenuHint));
    QCOMPARE(c.trimLevel->text(), QStringLiteral("8"));
    QCOMPARE(dlg.m_nTrimLevel, 8);
    QVERIFY(c.filterPcd->isChecked());
    QVERIFY(!c.filterAll->isChecked());
    QVERIFY(!c.errorSkip->isChecked());
    QVERIFY(!c.autoTrim->isChecked());
    for (QLineEdit* edit : {c.dest, c.input, c.output, c.select, c.inCount, c.outCount}) {
        QVERIFY(edit->text().isEmpty());
        QVERIFY(edit->isReadOnly());
        // The mask must come out as zero: a read-only field may still take focus by other means,
        // but Tab has to pass it by.
        QCOMPARE(edit->focusPolicy() & Qt::TabFocus, 0);
    }
    QCOMPARE(c.fileList->count(), 0);
    QVERIFY(c.sourceTree->selectedItems().isEmpty());
    QVERIFY(c.destTree->selectedItems().isEmpty());
    QCOMPARE(TopLevelTexts(c.sourceTree), TopLevelTexts(c.destTree));
    // Without this the comparison above would also pass for two empty trees, and the next line
    // would have no first item to ask for its icon.
    QVERIFY(c.sourceTree->topLevelItemCount() > 0);
    QVERIFY(!c.sourceTree->topLevelItem(0)->icon(0).isNull());
    // The Trim Level field is the one tab stop, and it has the focus.
    QCOMPARE(dlg.focusWidget(), c.trimLevel);
    QVERIFY(c.ok->isDefault());
}

// Compares the number of distinct accessible names with the number of controls. Two controls
// sharing a name would leave the set one smaller than the count.
void BrowsingTest::everyControlHasItsOwnName()
{
    TestNamespace ns;
    CAutoConvDlg dlg;
    dlg.show();
    QSet<QString> names;
    int controls = 0;
    // Direct children only, because the trees and lists hold inner widgets such as viewports and
    // scroll bars that need no name of their own.
    for (QWidget* widget : dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Labels are text for the eye and are left out of the count.
        if (qobject_cast<QLabel*>(widget))
            continue;
        ++controls;
        QVERIFY2(!widget->accessibleName().isEmpty(), widget->metaObject()->className());
        names.insert(widget->accessibleName());
    }
    QCOMPARE(names.size(), controls);
    for (const char* name : {"Source Folder", "Source File", "Destination Folder", "Dest", "Trim Level", "Input",
                             "Output", "Select", "Input Count", "Output Count"})
        QVERIFY2(names.contains(QLatin1String(name)), name);
}

void BrowsingTest::keepsProportionsAtAnyFontSize()
{
    TestNamespace ns;
    // Builds a fresh dialog under the given application font and returns its size with the file
    // list's rectangle. The font is set first because the dialog takes its measures from the font
    // in force when it is built.
    auto geometryAt = [](int pointSize) {
        QFont font = QApplication::font();
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        CAutoConvDlg dlg;
        const QRect list = dlg.findChild<QWidget*>(QString::number(IDC_FILE_LIST))->geometry();
        return std::make_pair(dlg.size(), list);
    };
    const QFont before = QApplication::font();
    const auto small = geometryAt(8);
    const auto large = geometryAt(16);
    // Put back before the first check, since a failing check leaves the function at once and later
    // tests would then run with the 16 point font.
    QApplication::setFont(before);
    // Twice the point size should give about twice the width. Asking for more than one and a half
    // times leaves room for font metrics that don't scale exactly.
    QVERIFY(large.first.width() > small.first.width() * 3 / 2);
    // The list's share of the width stays within a few pixels of rounding.
    const double smallShare = double(small.second.width()) / small.first.width();
    const double largeShare = double(large.second.width()) / large.first.width();
    QVERIFY(std::abs(smallShare - largeShare) < 0.02);
    // 143/361 is about 0.396, so the list may take between roughly 37.6 and 41.6 percent of the
    // width. The check before this one compares the two sizes with each other; this one ties them
    // to a fixed share.
    QVERIFY(std::abs(smallShare - 143.0 / 361.0) < 0.02);
}

void BrowsingTest::topLevelIsTheGroupsSortedAndFoldersOnly()
{
    StandardDialog f;
    auto& [ns, dlg, c] = f;
    // Home's sub-folders (hidden ones and links to folders included, files left out),
    // then the computer's volumes, each group sorted without regard to case.
    const QStringList expected = {QStringLiteral(".config"), QStringLiteral("Alpha"),   QStringLiteral("beta"),
                                  QStringLiteral("linkToAlpha"), QStringLiteral("Packs"), QStringLiteral("Network"),
                                  QStringLiteral("PHOTO_CD")};
    // Network after Packs shows that the groups are sorted apart: one sort over everything would
    // put Network before Packs.
    QCOMPARE(TopLevelTexts(c.sourceTree), expected);
    QCOMPARE(TopLevelTexts(c.destTree), expected);
    // Expand buttons only where there are sub-folders.
    const QTreeWidget* tree = c.sourceTree;
    auto policy = [tree](const char* text) {
        return FindItem(tree, {QLatin1String(text)})->childIndicatorPolicy();
    };
    QCOMPARE(policy("Alpha"), QTreeWidgetItem::ShowIndicator);
    // The link is followed: its button comes from the sub-folders of Alpha, which it points to.
    QCOMPARE(policy("linkToAlpha"), QTreeWidgetItem::ShowIndicator);
    // Inner.pcd alone earns this button; the files beside it don't count.
    QCOMPARE(policy("Packs"), QTreeWidgetItem::ShowIndicator);
    QCOMPARE(policy("PHOTO_CD"), QTreeWidgetItem::ShowIndicator);
    QCOMPARE(policy("beta"), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    QCOMPARE(policy("Network"), QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Shows that a folder's children are read at its first expansion and kept from then on: a folder
// made before that expansion appears, one made after it doesn't.
void BrowsingTest::expansionIsLazySortedAndOnce()
{
    StandardDialog f;
    auto& [ns, dlg, c] = f;
    QTreeWidgetItem* alpha = FindItem(c.sourceTree, {QStringLiteral("Alpha")});
    // No children yet although the expand button shows, so the button rests on a look for
    // sub-folders and not on items already made.
    QCOMPARE(alpha->childCount(), 0);
    // A folder made after the fill is seen: nothing below the top level was read yet.
    ns.MakeFolder(QStringLiteral("Alpha/aardvark"));
    c.sourceTree->expandItem(alpha);
    const QStringList children = {QStringLiteral(".cache"), QStringLiteral("aardvark"), QStringLiteral("deep"),
                                  QStringLiteral("Zed")};
    QCOMPARE(ChildTexts(alpha), children);
    c.sourceTree->collapseItem(alpha);
    // Made between collapsing and expanding again. If the second expansion read the disk, "later"
    // would show up between deep and Zed.
    ns.MakeFolder(QStringLiteral("Alpha/later"));
    c.sourceTree->expandItem(alpha);
    QCOMPARE(ChildTexts(alpha), children);
    // Packs holds one sub-folder and files: only the folder shows.
    QTreeWidgetItem* packs = FindItem(c.sourceTree, {QStringLiteral("Packs")});
    c.sourceTree->expandItem(packs);
    QCOMPARE(ChildTexts(packs), QStringList{QStringLiteral("Inner.pcd")});
    // The other tree keeps its own items.
    QCOMPARE(FindItem(c.destTree, {QStringLiteral("Alpha")})->childCount(), 0);
}

// Covers two ways a folder can fail: it vanishes after the tree was filled, or its permissions
// forbid listing. In both cases the tree shows it without children and the user gets no message.
void BrowsingTest::folderThatCannotBeRead()
{
    TestNamespace ns;
    ns.MakeFolder(QStringLiteral("Gone/sub"));
    ns.MakeFolder(QStringLiteral("Locked/sub"));
    test::FakePlatform platform;
    // Installed before any dialog is made, so that a message shown at any point of the test is
    // collected in platform.messages.
    SetPlatform(&platform);
    CAutoConvDlg dlg;
    dlg.show();
    const DialogControls c(dlg);
    // Gone disappears after the fill; Locked cannot be listed (when not running as root,
    // which reads it anyway).
    QTreeWidgetItem* gone = FindItem(c.sourceTree, {QStringLiteral("Gone")});
    QCOMPARE(gone->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    QVERIFY(QDir(ns.Home() + QStringLiteral("/Gone")).removeRecursively());
    c.sourceTree->expandItem(gone);
    QCOMPARE(gone->childCount(), 0);
    // The failed read also takes the expand button away, so the folder no longer promises
    // children.
    QCOMPARE(gone->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    c.sourceTree->setCurrentItem(gone);
    QCOMPARE(c.fileList->count(), 0);

    const QByteArray locked = QFile::encodeName(ns.Home() + QStringLiteral("/Locked"));
    ::chmod(locked.constData(), 0);
    // A second dialog is needed because the first settled the button for Locked while the folder
    // could still be read.
    CAutoConvDlg again;
    again.show();
    QTreeWidgetItem* lockedItem = FindItem(again.findChild<QTreeWidget*>(QString::number(IDC_SOURCE_TREE)),
                                           {QStringLiteral("Locked")});
    // Permission bits don't hold root back, so these checks would fail in a run as root.
    if (::geteuid() != 0) {
        QCOMPARE(lockedItem->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
        again.findChild<QTreeWidget*>(QString::number(IDC_SOURCE_TREE))->expandItem(lockedItem);
        QCOMPARE(lockedItem->childCount(), 0);
    }
    ::chmod(locked.constData(), 0700);
    QVERIFY(platform.messages.empty());
    // The fake lives on this function's stack and must be uninstalled before it goes out of scope.
    SetPlatform(nullptr);
}

// Checks which directory entries reach the list, with the filter on and then off. The pipe and the
// folder Inner.pcd stay out both times, so the filter decides about names and not about the kind
// of entry.
void BrowsingTest::fileListShowsFilesOnlyUnderTheFilter()
{
    StandardDialog f;
    auto& [ns, dlg, c] = f;
    Select(c.sourceTree, {QStringLiteral("Packs")});
    // Hidden files and links to files are listed; folders, pipes, "c.pcd.bak" and "pcd" are not.
    QCOMPARE(ListTexts(c.fileList), (QStringList{QStringLiteral(".hidden.pcd"), QStringLiteral("a.pcd"),
                                                 QStringLiteral("B.PCD"), QStringLiteral("link.pcd")}));
    QVERIFY(!c.fileList->item(0)->icon().isNull());
    // Clicking the checked box of the pair unchecks it and checks the other, which fills the list
    // again without the filter.
    c.filterPcd->click();
    QCOMPARE(ListTexts(c.fileList),
             (QStringList{QStringLiteral(".hidden.pcd"), QStringLiteral("a.pcd"), QStringLiteral("B.PCD"),
                          QStringLiteral("c.pcd.bak"), QStringLiteral("link.pcd"), QStringLiteral("notes.txt"),
                          QStringLiteral("pcd")}));
}

// The two check boxes act as a pair: clicking either one flips both, so exactly one is checked
// after a click.
void BrowsingTest::filterPairFlipsAndRefills()
{
    StandardDialog f;
    auto& [ns, dlg, c] = f;
    Select(c.sourceTree, {QStringLiteral("Packs")});
    QCOMPARE(c.fileList->count(), 4);
    c.filterPcd->click();
    QVERIFY(!c.filterPcd->isChecked());
    QVERIFY(c.filterAll->isChecked());
    QCOMPARE(c.fileList->count(), 7);
    // The list is read again: a file made in between shows.
    ns.MakeFile(ns.Home() + QStringLiteral("/Packs/new.PCD"));
    c.filterAll->click();
    QVERIFY(c.filterPcd->isChecked());
    QVERIFY(!c.filterAll->isChecked());
    // Packs now holds eight files, of which five pass: the earlier four and new.PCD.
    QCOMPARE(c.fileList->count(), 5);
    // The members follow the click at once, without waiting for OK.
    QCOMPARE(dlg.m_bFilterPcd, 1);
    QCOMPARE(dlg.m_bFilterAll, 0);
}

// With no source folder there is nothing to list, but the pair still has to flip so that the
// choice is in force once a folder is selected.
void BrowsingTest::filterWithoutSourceOnlyFlips()
{
    StandardDialog f;
    auto& [ns, dlg, c] = f;
    c.filterAll->click();
    QVERIFY(c.filterAll->isChecked());
    QVERIFY(!c.filterPcd->isChecked());
    QCOMPARE(c.fileList->count(), 0);
    QVERIFY(c.sourceTree->selectedItems().isEmpty());
}

void BrowsingTest::allAndTheCountText()
{
    TestNamespace ns;
    const QString twelve = ns.MakeFolder(QStringLiteral("Twelve"));
    // The number is padded to four digits, giving IMG0001.PCD to IMG0012.PCD, so that order by
    // name equals order by number.
    for (int i = 1; i <= 12; ++i)
        ns.MakeFile(twelve + QStringLiteral("/IMG%1.PCD").arg(i, 4, 10, QLatin1Char('0')));
    ns.MakeFolder(QStringLiteral("Empty"));
    CAutoConvDlg dlg;
    dlg.show();
    const DialogControls c(dlg);

    Select(c.sourceTree, {QStringLiteral("Empty")});
    c.all->click();
    // An empty list leaves the field blank rather than showing a count of zero.
    QVERIFY(c.select->text().isEmpty());

    Select(c.sourceTree, {QStringLiteral("Twelve")});
    c.fileList->item(3)->setSelected(true);
    // The wording stays plural for one file.
    QCOMPARE(c.select->text(), QStringLiteral("1 Files Selected"));
    c.fileList->item(5)->setSelected(true);
    QCOMPARE(c.select->text(), QStringLiteral("2 Files Selected"));
    c.all->click();
    // The count is taken from the whole selection: the two files already selected aren't added
    // again to make 14.
    QCOMPARE(c.select->text(), QStringLiteral("12 Files Selected"));
    QCOMPARE(dlg.m_strSelect, QStringLiteral("12 Files Selected"));
    QCOMPARE(c.fileList->selectedItems().size(), 12);
}

// The selection belongs to the old file list, so a change of source has to clear both the field
// and the member behind it. Alpha holds no files, so nothing new can be selected in its place.
void BrowsingTest::newSourceEmptiesTheCount()
{
    StandardDialog f;
    auto& [ns, dlg, c] = f;
    Select(c.sourceTree, {QStringLiteral("Packs")});
    c.all->click();
    QCOMPARE(c.select->text(), QStringLiteral("4 Files Selected"));
    Select(c.sourceTree, {QStringLiteral("Alpha")});
    QVERIFY(c.select->text().isEmpty());
    QVERIFY(dlg.m_strSelect.isEmpty());
}

// Dest can be set in two ways, by selecting a folder or by opening one for the first time. The
// later of these events decides what the field shows.
void BrowsingTest::destinationBySelectionAndByExpanding()
{
    StandardDialog f;
    auto& [ns, dlg, c] = f;
    Select(c.destTree, {QStringLiteral("beta")});
    QCOMPARE(c.dest->text(), ns.Home() + QStringLiteral("/beta"));
    // Only the field: the member takes it when OK reads the controls.
    QVERIFY(dlg.m_strDest.isEmpty());

    // Opening a folder makes it the destination without selecting it, the first time only.
    QTreeWidgetItem* disc = FindItem(c.destTree, {QStringLiteral("PHOTO_CD")});
    c.destTree->expandItem(disc);
    QCOMPARE(c.dest->text(), ns.Disc());
    QVERIFY(!disc->isSelected());
    QCOMPARE(ChildTexts(disc), QStringList{QStringLiteral("IMAGES")});
    // Dest has to differ from the disc's path before the disc is opened again, or the next check
    // couldn't tell whether that second opening changed it.
    Select(c.destTree, {QStringLiteral("Alpha")});
    c.destTree->collapseItem(disc);
    c.destTree->expandItem(disc);
    QCOMPARE(c.dest->text(), ns.Home() + QStringLiteral("/Alpha"));
    // The source tree leaves Dest alone.
    Select(c.sourceTree, {QStringLiteral("beta")});
    c.sourceTree->expandItem(FindItem(c.sourceTree, {QStringLiteral("Alpha")}));
    QCOMPARE(c.dest->text(), ns.Home() + QStringLiteral("/Alpha"));
}

// Network is an entry without a folder path. Selecting it must empty the field and not leave the
// previous destination standing, where OK would pick it up.
void BrowsingTest::destinationWithoutPath()
{
    StandardDialog f;
    auto& [ns, dlg, c] = f;
    Select(c.destTree, {QStringLiteral("Alpha")});
    // Makes sure there is something to clear, so that the last check can't pass on a field that
    // was blank from the start.
    QVERIFY(!c.dest->text().isEmpty());
    Select(c.destTree, {QStringLiteral("Network")});
    QVERIFY(c.dest->text().isEmpty());
}

void BrowsingTest::escapeCancelsAndThereIsNoCloseBox()
{
    TestNamespace ns;
    CAutoConvDlg dlg;
    dlg.show();
    // The key press is sent once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

// One row for each mount and what should become of it. Rows marked as not listed carry fillers for
// label, path and kind, since the test ends before it reads them.
void BrowsingTest::mountedVolumes_data()
{
    QTest::addColumn<MountEntry>("mount");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("kind");
    const int drive = int(ItemKind::Drive);
    const int disc = int(ItemKind::OpticalDisc);
    // A volume's path is expected to be its mount point unchanged, so rows give only the label and
    // the kind.
    auto listed = [](const char* name, const MountEntry& mount, const char* label, int kind) {
        QTest::newRow(name) << mount << true << QString::fromUtf8(label) << mount.mountPoint << kind;
    };
    // The root has no last path component to be named by and gets a fixed label.
    listed("root", {"/", "", "ext4", "/dev/sda2"}, "File System", drive);
    listed("overlay root", {"/", "/", "overlay", "overlay"}, "File System", drive);
    listed("optical disc, blank in its label", {"/media/ann/PHOTO CD", "", "iso9660", "/dev/sr0"}, "PHOTO CD", disc);
    listed("udf disc", {"/run/media/bo/DISC2", "", "udf", "/dev/sr1"}, "DISC2", disc);
    // The drive decides here: /dev/sr0 makes it a disc although hfsplus isn't a file system tied
    // to discs.
    listed("disc known by its drive", {"/media/ann/MIXED", "", "hfsplus", "/dev/sr0"}, "MIXED", disc);
    listed("usb stick", {"/media/ann/STICK", "", "vfat", "/dev/sdb1"}, "STICK", drive);
    listed("other disk", {"/srv/archive", "", "xfs", "/dev/sdc1"}, "archive", drive);
    // A file system root of "/" means the same as an empty one: the whole file system is mounted,
    // not a part of it.
    listed("whole file system named by its root", {"/mnt/data", "/", "ext4", "/dev/sdd1"}, "data", drive);
    // Folder names have to be compared whole: /runner begins with the letters of /run but lies
    // outside it.
    listed("beside /run, not in it", {"/runner", "", "ext4", "/dev/sde1"}, "runner", drive);
    // Mounts a user wouldn't look for: kernel and temporary file systems, squashfs images, single
    // files or folders mounted from elsewhere, and ordinary ext4 below system folders.
    // /run/mediabox is the counterpart of /runner: it resembles /run/media, whose discs are
    // listed, but is another folder under /run.
    const MountEntry hidden[] = {
        {"/proc", "", "proc", "proc"},
        {"/sys", "", "sysfs", "sysfs"},
        {"/sys/fs/cgroup", "", "cgroup2", "cgroup2"},
        {"/dev/pts", "", "devpts", "devpts"},
        {"/run", "", "tmpfs", "tmpfs"},
        {"/run/user/1000", "", "tmpfs", "tmpfs"},
        {"/tmp", "", "tmpfs", "tmpfs"},
        {"/snap/core/1", "", "squashfs", "/dev/loop1"},
        {"/etc/hosts", "/etc/hosts", "ext4", "/dev/sda2"},
        {"/run/lock/x", "", "ext4", "/dev/sda5"},
        {"/run/mediabox", "", "ext4", "/dev/sda6"},
        {"/mnt/image", "", "squashfs", "/dev/loop2"},
        {"/snap/data", "", "ext4", "/dev/sda3"},
        {"/proc/sys/fs/x", "", "ext4", "/dev/sda7"},
        {"/sys/x", "", "ext4", "/dev/sda8"},
        {"/dev/x", "", "ext4", "/dev/sda9"},
        {"", "", "ext4", "/dev/sdb2"}, // a mount point Qt cannot decode
    };
    // An empty mount point would give the row an empty name, so it gets one of its own.
    for (const MountEntry& mount : hidden)
        QTest::newRow(mount.mountPoint.isEmpty() ? "no mount point" : mount.mountPoint.constData())
            << mount << false << QString() << QByteArray() << drive;
}

void BrowsingTest::mountedVolumes()
{
    QFETCH(MountEntry, mount);
    QFETCH(bool, listed);
    MountedVolume volume;
    // The volume is an output and is looked at only when the call reports that the mount is
    // listed.
    QCOMPARE(VolumeOfMount(mount, volume), listed);
    if (!listed)
        return;
    QTEST(volume.label, "label");
    QTEST(volume.path, "path");
    QTEST(int(volume.kind), "kind");
}

// Two file systems mounted on one point leave one volume, the one that covers the other. Of the
// four mounts /proc is dropped and the disc replaces the vfat entry, which makes two.
void BrowsingTest::laterMountOnThePointWins()
{
    const std::vector<MountEntry> mounts = {
        {"/", "", "ext4", "/dev/sda2"},
        {"/proc", "", "proc", "proc"},
        {"/media/ann/DISC", "", "vfat", "/dev/sdb1"},
        {"/media/ann/DISC", "", "iso9660", "/dev/sr0"},
    };
    const std::vector<MountedVolume> volumes = ListVolumes(mounts);
    QCOMPARE(volumes.size(), size_t(2));
    QCOMPARE(volumes[0].label, QStringLiteral("File System"));
    QCOMPARE(volumes[1].path, QByteArray("/media/ann/DISC"));
    QCOMPARE(int(volumes[1].kind), int(ItemKind::OpticalDisc));
}

// The result keeps the order of the mounts and isn't sorted, with two special cases: a repeated
// mount point and a root that is absent from the input.
void BrowsingTest::volumeOrder_data()
{
    QTest::addColumn<std::vector<MountEntry>>("mounts");
    QTest::addColumn<QByteArrayList>("paths");
    QTest::newRow("the system's order")
        << std::vector<MountEntry>{{"/srv/b", "", "ext4", "/dev/sdb1"},
                                   {"/", "", "ext4", "/dev/sda1"},
                                   {"/srv/a", "", "ext4", "/dev/sdc1"}}
        << QByteArrayList{"/srv/b", "/", "/srv/a"};
    // /srv/a leaves its second place and comes last, where its later mount stands.
    QTest::newRow("a later mount goes to its own place")
        << std::vector<MountEntry>{{"/", "", "ext4", "/dev/sda1"},
                                   {"/srv/a", "", "ext4", "/dev/sdb1"},
                                   {"/srv/b", "", "ext4", "/dev/sdc1"},
                                   {"/srv/a", "", "ext4", "/dev/sdd1"}}
        << QByteArrayList{"/", "/srv/b", "/srv/a"};
    // Neither the tmpfs nor the mount of a sub-folder, told by its root /srv/other, counts as a
    // volume, so they can't push out the ext4 entry before them.
    QTest::newRow("a later mount that is no volume leaves the earlier")
        << std::vector<MountEntry>{{"/", "", "ext4", "/dev/sda1"},
                                   {"/srv/a", "", "ext4", "/dev/sdb1"},
                                   {"/srv/a", "", "tmpfs", "tmpfs"},
                                   {"/srv/a", "/srv/other", "ext4", "/dev/sda1"}}
        << QByteArrayList{"/", "/srv/a"};
    // The root is supplied even when the input lacks it, so the list has at least one entry.
    QTest::newRow("a root that is not listed comes first")
        << std::vector<MountEntry>{{"/srv/a", "", "ext4", "/dev/sdb1"}} << QByteArrayList{"/", "/srv/a"};
    QTest::newRow("no mounts at all") << std::vector<MountEntry>{} << QByteArrayList{"/"};
}

void BrowsingTest::volumeOrder()
{
    QFETCH(std::vector<MountEntry>, mounts);
    QByteArrayList paths;
    for (const MountedVolume& volume : ListVolumes(mounts))
        paths.append(volume.path);
    QTEST(paths, "paths");
}

// Reads the mounts of the machine the test runs on, so it checks the root entry alone and no
// particular type or device.
void BrowsingTest::systemMountsHoldTheRoot()
{
    const std::vector<MountEntry> mounts = SystemMounts();
    const auto root =
        std::find_if(mounts.begin(), mounts.end(), [](const MountEntry& mount) { return mount.mountPoint == "/"; });
    // Must come before the lines that follow, which dereference the iterator.
    QVERIFY(root != mounts.end());
    QVERIFY2(root->fsRoot.isEmpty() || root->fsRoot == "/", root->fsRoot.constData());
    QVERIFY(!root->type.isEmpty());
    QVERIFY(!root->device.isEmpty());
}

// The name has to end in a dot and pcd in any case. What stands before the dot may be empty, as in
// .pcd, or hold further dots.
void BrowsingTest::pcdExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    QTest::newRow("lower") << "a.pcd" << true;
    QTest::newRow("upper") << "B.PCD" << true;
    QTest::newRow("mixed") << "IMG0002.Pcd" << true;
    QTest::newRow("dot file") << ".pcd" << true;
    QTest::newRow("two dots") << "a.b.pcd" << true;
    QTest::newRow("after .pcd") << "c.pcd.bak" << false;
    QTest::newRow("no dot") << "pcd" << false;
    QTest::newRow("longer") << "x.pcdx" << false;
}

void BrowsingTest::pcdExtension()
{
    QFETCH(QString, name);
    QTEST(HasPcdExtension(name), "listed");
}

// Names far wider than the trees and the list must get an item rectangle at least as wide as their
// text, or they would be cut off.
void BrowsingTest::longNamesAreShownWhole()
{
    TestNamespace ns;
    // A short name first: a list that sizes every item like the first would cut the rest.
    const QString longName = QString(200, u'n') + QStringLiteral(".pcd");
    const QString folder = ns.MakeFolder(QString(150, u'f'));
    ns.MakeFile(folder + QStringLiteral("/a.pcd"));
    ns.MakeFile(folder + u'/' + longName);
    CAutoConvDlg dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const DialogControls c(dlg);
    for (QTreeWidget* tree : {c.sourceTree, c.destTree}) {
        QTreeWidgetItem* item = FindItem(tree, {QString(150, u'f')});
        QVERIFY(item);
        const QRect shown = tree->visualItemRect(item);
        QVERIFY2(shown.width() >= tree->fontMetrics().horizontalAdvance(item->text(0)),
                 qPrintable(QString::number(shown.width())));
    }
    c.sourceTree->setCurrentItem(FindItem(c.sourceTree, {QString(150, u'f')}));
    QCOMPARE(c.fileList->count(), 2);
    // Lets the list finish any pending layout before an item's rectangle is measured.
    QApplication::processEvents();
    // a.pcd sorts first, so the long name is at index 1.
    QListWidgetItem* item = c.fileList->item(1);
    QCOMPARE(item->text(), longName);
    const QRect shown = c.fileList->visualItemRect(item);
    QVERIFY2(shown.width() >= c.fileList->fontMetrics().horizontalAdvance(longName),
             qPrintable(QString::number(shown.width())));
}
