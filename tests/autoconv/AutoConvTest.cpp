// The batch run over packs from our writer, checked against the decode driver.
#include "AutoConvTest.h"

#include "AutoTrim.h"
#include "CAutoConvDlg.h"
#include "DecodeDriver.h"
#include "FakePlatform.h"
#include "PackFile.h"
#include "PackLayout.h"
#include "PackFiles.h"
#include "Platform.h"
#include "TestNamespace.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <optional>

using namespace mivo;
using namespace mivo::test;

namespace {

// Drives the batch conversion dialog through its widgets and checks the messages, the files left
// in the destination and the status fields. RunFixture lays out the source files, an empty
// destination and a shown dialog with both folders chosen; a test then selects files, sets options
// and presses OK. QtTest calls init and cleanup around every test and data row, so g_platform
// starts with no messages and no wait calls each time. The expected pictures come from DriverDib,
// which decodes the same bytes without the dialog.
test::FakePlatform* g_platform = nullptr;

QStringList Messages()
{
    QStringList texts;
    for (const auto& m : g_platform->messages)
        texts << m.text;
    return texts;
}

class IgnoreReports final : public DecodeReporter {
public:
    void Report(std::string_view) override {}
};

// What the decode driver makes of the pack at its starting (best stored) level.
QByteArray DriverDib(const std::vector<uint8_t>& pack)
{
    PictureState state;
    MemoryPackFile file(pack);
    // A failed load or decode gives an empty array, so a caller must make sure that it is not
    // comparing two empty ones.
    if (LoadImagePack(state, file) != kLoadOk)
        return {};
    IgnoreReports reporter;
    if (DecodeLevel(state, nullptr, reporter) != DecodeStatus::Ok)
        return {};
    // Copies the bytes, as the picture goes with state on return.
    return QByteArray(reinterpret_cast<const char*>(state.m_pDib.get()), state.m_nDibSize);
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A file that is missing or cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<uint8_t> WhitePack()
{
    testpack::PackBuilder pack(kBaseMinLength);
    // All three levels get the same constant planes, so the frame has no content whichever of them
    // the decode starts from.
    for (int level = 1; level <= 3; ++level)
        pack.SetStoredPlanes(level, testpack::MakeBlankPlanes(level, 255, 156, 137));
    return pack.Bytes();
}

const std::vector<uint8_t>& NotAPack()
{
    // 50000 bytes is more than the 45056 that truncatedPacks shows to be enough, so this is
    // refused for its content ("File Invalid 4") and not for its length ("File Invalid 1").
    // Static, because a reference is returned.
    static const std::vector<uint8_t> bytes(50000, 'x');
    return bytes;
}

// A dialog over a folder of files under home and an empty destination folder.
struct RunFixture {
    TestNamespace ns;
    QString source;
    QString dest;
    // Optional, so that the dialog is made only once the folders and files exist. The order of the
    // members matters: they are destroyed from the last to the first, so the controls go before
    // the dialog and ns goes last.
    std::optional<CAutoConvDlg> dlg;
    std::optional<DialogControls> c;

    explicit RunFixture(const std::vector<std::pair<QString, std::vector<uint8_t>>>& files)
    {
        source = ns.MakeFolder(QStringLiteral("Scans"));
        dest = ns.MakeFolder(QStringLiteral("Out"));
        for (const auto& [name, bytes] : files)
            ns.MakeFile(source + u'/' + name, bytes);
        dlg.emplace();
        dlg->show();
        c.emplace(*dlg);
        // Goes through the trees as a user would, so the file list and the destination field are
        // filled by the dialog itself.
        c->sourceTree->setCurrentItem(FindItem(c->sourceTree, {QStringLiteral("Scans")}));
        c->destTree->setCurrentItem(FindItem(c->destTree, {QStringLiteral("Out")}));
    }
    void SelectAll() { c->all->click(); }
    // Hidden files are included so that a leftover temporary file would show up too. QDir sorts by
    // name, which is the order the expected lists rely on.
    QStringList Written() const { return QDir(dest).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

void AutoConvTest::init()
{
    g_platform = new test::FakePlatform;
    SetPlatform(g_platform);
}

void AutoConvTest::cleanup()
{
    // Before the delete, or the current platform would point to a freed object until the next
    // init.
    SetPlatform(nullptr);
    delete g_platform;
    g_platform = nullptr;
}

void AutoConvTest::trimLevelRule_data()
{
    QTest::addColumn<QString>("text");
    // The rows take both ends of the range, 0 and 32, and the values just outside, -1 and 33. Text
    // that is no integer gets a different message from an integer out of range.
    QTest::addColumn<QString>("refusal"); // empty: accepted
    const QString integer = QStringLiteral("Please enter an integer.");
    const QString range = QStringLiteral("Please enter an integer between 0 and 32.");
    QTest::newRow("0") << "0" << QString();
    QTest::newRow("32") << "32" << QString();
    QTest::newRow("blanks around") << " 12 " << QString();
    QTest::newRow("33") << "33" << range;
    QTest::newRow("-1") << "-1" << range;
    QTest::newRow("3.5") << "3.5" << integer;
    QTest::newRow("empty") << "" << integer;
    QTest::newRow("letters") << "ab" << integer;
    QTest::newRow("digits then letters") << "8x" << integer;
    // More than the 2147483647 a 32-bit int holds, so it fails as an integer before the range is
    // looked at.
    QTest::newRow("beyond int") << "99999999999" << integer;
}

void AutoConvTest::trimLevelRule()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    RunFixture f({{QStringLiteral("IMG0001.PCD"), PhotoPack(1).bytes}});
    f.SelectAll();
    f.c->trimLevel->setText(text);
    // Moves the focus away from the trim level, so that the focus check below proves that the
    // refusal brought it back.
    f.c->fileList->setFocus();
    f.c->ok->click();
    if (refusal.isEmpty()) {
        QCOMPARE(Messages(), QStringList{QStringLiteral("Conversion End")});
        QCOMPARE(f.Written(), QStringList{QStringLiteral("IMG0001.bmp")});
        return;
    }
    QCOMPARE(Messages(), QStringList{refusal});
    QCOMPARE(g_platform->messages.front().icon, MessageIcon::Warning);
    QCOMPARE(f.dlg->focusWidget(), f.c->trimLevel);
    // The whole text is selected, ready to be typed over.
    QCOMPARE(f.c->trimLevel->selectedText(), text);
    QVERIFY(f.Written().isEmpty());
    // The refusal comes before the run starts: no pack has been counted and no file made.
    QVERIFY(f.c->inCount->text().isEmpty());
}

void AutoConvTest::firstFailingValueStopsTheExchange()
{
    RunFixture f({{QStringLiteral("IMG0001.PCD"), PhotoPack(1).bytes}});
    f.SelectAll();
    // The input count comes after "Error Skip" and before "Auto Trim" and the Trim Level:
    // its message alone; the members before it are read, those after it keep their values.
    f.c->inCount->setText(QString(65, u'9'));
    // 99 is out of range too, so an exchange that went on past the input count would show a second
    // message. The count's 65 characters are one more than it may hold.
    f.c->trimLevel->setText(QStringLiteral("99"));
    f.c->errorSkip->setChecked(true);
    f.c->autoTrim->setChecked(true);
    f.c->ok->click();
    QCOMPARE(Messages(), QStringList{QStringLiteral("Enter no more than 64 characters.")});
    QCOMPARE(f.dlg->focusWidget(), f.c->inCount);
    QCOMPARE(f.dlg->m_bErrorSkip, 1);
    // The box is checked but the member is still 0, and the trim level is still 8 rather than 99:
    // neither was reached.
    QCOMPARE(f.dlg->m_bAutoTrim, 0);
    QCOMPARE(f.dlg->m_nTrimLevel, 8);
    QVERIFY(f.Written().isEmpty());
}

void AutoConvTest::nothingSelectedOrNoDestDoesNothing()
{
    RunFixture f({{QStringLiteral("IMG0001.PCD"), PhotoPack(1).bytes}});
    // A destination is set here but no file is selected; the second OK has the files and no
    // destination.
    f.c->ok->click();
    f.SelectAll();
    // This entry stands for no folder, so choosing it empties the destination field.
    f.c->destTree->setCurrentItem(FindItem(f.c->destTree, {QStringLiteral("Network")}));
    QVERIFY(f.c->dest->text().isEmpty());
    f.c->ok->click();
    QVERIFY(Messages().isEmpty());
    QVERIFY(f.Written().isEmpty());
    // OK returns before the wait cursor is shown, not merely before the first file.
    QCOMPARE(g_platform->waitCalls, 0);
}

void AutoConvTest::convertsEveryPackToTheDecodersBytes()
{
    // One pack of each stored level by length, a turned one, and titles by the naming rule.
    const std::vector<std::pair<QString, std::vector<uint8_t>>> files = {
        {QStringLiteral("IMG0001.PCD"), PhotoPack(3, 0, 1).bytes}, {QStringLiteral("IMG0002.Pcd"), PhotoPack(2, 0, 2).bytes},
        {QStringLiteral("small.pcd"), PhotoPack(1, 0, 3).bytes},   {QStringLiteral("turned.pcd"), PhotoPack(3, 1, 4).bytes},
        {QStringLiteral("a.b.pcd"), PhotoPack(1, 3, 5).bytes},
    };
    RunFixture f(files);
    // An older file of an output's name is replaced without a question.
    f.ns.MakeFile(f.dest + QStringLiteral("/IMG0001.bmp"), std::vector<uint8_t>(10, 'o'));
    f.SelectAll();
    QCOMPARE(f.c->select->text(), QStringLiteral("5 Files Selected"));
    f.c->ok->click();

    QCOMPARE(Messages(), QStringList{QStringLiteral("Conversion End")});
    QCOMPARE(g_platform->messages.front().icon, MessageIcon::Information);
    for (const auto& [name, bytes] : files) {
        // Drops the last four characters, the extension in any case, so "a.b.pcd" keeps its inner
        // point and gives "a.b".
        const QString title = name.left(name.size() - 4);
        const QByteArray written = ReadAll(f.dest + u'/' + title + QStringLiteral(".bmp"));
        // Checked first, because a missing output and a failed driver decode are both empty and
        // would compare equal.
        QVERIFY2(!written.isEmpty(), qPrintable(title));
        QVERIFY2(written == DriverDib(bytes), qPrintable(title));
    }
    // Five and not six: the older IMG0001.bmp was replaced, not kept beside the new one.
    QCOMPARE(f.Written().size(), 5);
    QCOMPARE(f.c->inCount->text(), QStringLiteral("5 Files Input"));
    QCOMPARE(f.c->outCount->text(), QStringLiteral("5 Files Output"));
    // The two path fields are cleared at the end of the run, while the counts stay.
    QVERIFY(f.c->input->text().isEmpty());
    QVERIFY(f.c->output->text().isEmpty());
    QCOMPARE(f.c->select->text(), QStringLiteral("5 Files Selected"));
    // One call to show the cursor and one to restore it for the whole run; a pair for each of the
    // five packs would make ten.
    QCOMPARE(g_platform->waitCalls, 2);
    QCOMPARE(g_platform->waitDepth, 0);
}

void AutoConvTest::enterRunsAndTheDialogStaysAsItWas()
{
    RunFixture f({{QStringLiteral("x.pcd"), PhotoPack(1, 0, 1).bytes}, {QStringLiteral("x"), PhotoPack(1, 0, 2).bytes},
                  {QStringLiteral("y.pcd"), PhotoPack(1, 0, 3).bytes}});
    f.c->filterPcd->click(); // "*.*", so that "x" shows too
    QCOMPARE(f.c->fileList->count(), 3);
    f.c->fileList->item(0)->setSelected(true); // x
    f.c->fileList->item(1)->setSelected(true); // x.pcd
    f.c->errorSkip->setChecked(true);
    QVERIFY(QTest::qWaitForWindowExposed(&*f.dlg));
    f.c->trimLevel->setFocus();
    // Return is pressed in an edit field, not on the button: the dialog must take it as OK and
    // still stay open.
    QTest::keyClick(f.c->trimLevel, Qt::Key_Return);
    QCOMPARE(Messages(), QStringList{QStringLiteral("Conversion End")});
    QVERIFY(f.dlg->isVisible());
    // Both titles are "x": the later one in list order wins.
    QCOMPARE(f.Written(), QStringList{QStringLiteral("x.bmp")});
    // "x" comes before "x.pcd" in the list, so the bytes left are those of x.pcd, made with
    // PhotoPack(1, 0, 1).
    QVERIFY(ReadAll(f.dest + QStringLiteral("/x.bmp")) == DriverDib(PhotoPack(1, 0, 1).bytes));
    // Counts the files written, so two, although the second replaced the first and one is left.
    QCOMPARE(f.c->outCount->text(), QStringLiteral("2 Files Output"));
    // Trees, list, selection and options as they were; a second OK converts again.
    QCOMPARE(f.c->fileList->count(), 3);
    QCOMPARE(f.c->fileList->selectedItems().size(), 2);
    QVERIFY(f.c->errorSkip->isChecked());
    QVERIFY(f.c->filterAll->isChecked());
    QCOMPARE(f.c->dest->text(), f.dest);
    // Removed so that finding it again proves that the second OK wrote it.
    QFile::remove(f.dest + QStringLiteral("/x.bmp"));
    f.c->ok->click();
    QCOMPARE(Messages().size(), 2);
    QCOMPARE(f.Written(), QStringList{QStringLiteral("x.bmp")});
}

void AutoConvTest::nonPackInTheMiddle_data()
{
    // packDeletedAfterListing uses these rows too, so a change here reaches both tests.
    QTest::addColumn<bool>("errorSkip");
    QTest::newRow("messages") << false;
    QTest::newRow("error skip") << true;
}

void AutoConvTest::nonPackInTheMiddle()
{
    QFETCH(bool, errorSkip);
    RunFixture f({{QStringLiteral("1.pcd"), PhotoPack(1, 0, 1).bytes},
                  {QStringLiteral("2.pcd"), NotAPack()},
                  {QStringLiteral("3.pcd"), PhotoPack(2, 0, 3).bytes}});
    f.c->errorSkip->setChecked(errorSkip);
    f.SelectAll();
    f.c->ok->click();
    QStringList expected;
    // Error Skip only silences this message; with or without it the run goes on to 3.pcd.
    if (!errorSkip)
        expected << QStringLiteral("File Invalid 4");
    expected << QStringLiteral("Conversion End");
    QCOMPARE(Messages(), expected);
    QCOMPARE(f.Written(), (QStringList{QStringLiteral("1.bmp"), QStringLiteral("3.bmp")}));
    // A refused pack counts as input but not as output, hence 3 and 2.
    QCOMPARE(f.c->inCount->text(), QStringLiteral("3 Files Input"));
    QCOMPARE(f.c->outCount->text(), QStringLiteral("2 Files Output"));
}

void AutoConvTest::statusFieldsDuringTheRun_data()
{
    // Files named *blank* are all border, *junk* are no packs, the others photos. In the
    // expected fields SRC and DEST stand for the folders.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("autoTrimAndNoDest");
    // A shot is taken at each message, so the rows fix the order in which the fields change. When
    // "2 junk.pcd" is refused, its path is already shown and counted as the second input, while
    // the output count is still 1 from the first pack.
    QTest::addColumn<QList<QStringList>>("shots"); // message, Input, In count, Output, Out count
    QTest::newRow("a non-pack in the middle")
        << QStringList{QStringLiteral("1.pcd"), QStringLiteral("2 junk.pcd"), QStringLiteral("3.pcd")} << false
        << QList<QStringList>{{QStringLiteral("File Invalid 4"), QStringLiteral("SRC/2 junk.pcd"), QStringLiteral("2 Files Input"),
                               QString(), QStringLiteral("1 Files Output")},
                              {QStringLiteral("Conversion End"), QString(), QStringLiteral("3 Files Input"), QString(),
                               QStringLiteral("2 Files Output")}};
    // A frame that is all border is skipped before its output is made; the output path is
    // shown before the file is made, and the count waits for a complete file.
    QTest::newRow("a frame that is all border, then no destination")
        << QStringList{QStringLiteral("1 blank.pcd"), QStringLiteral("2.pcd"), QStringLiteral("3.pcd")} << true
        << QList<QStringList>{{QStringLiteral("badPath"), QStringLiteral("SRC/2.pcd"), QStringLiteral("2 Files Input"),
                               QStringLiteral("DEST/2.bmp"), QString()},
                              {QStringLiteral("File Invalid 12"), QStringLiteral("SRC/2.pcd"), QStringLiteral("2 Files Input"),
                               QStringLiteral("DEST/2.bmp"), QString()},
                              {QStringLiteral("Conversion End"), QString(), QStringLiteral("2 Files Input"), QString(), QString()}};
}

void AutoConvTest::statusFieldsDuringTheRun()
{
    QFETCH(QStringList, files);
    QFETCH(bool, autoTrimAndNoDest);
    QFETCH(QList<QStringList>, shots);
    std::vector<std::pair<QString, std::vector<uint8_t>>> packs;
    for (const QString& name : files)
        packs.emplace_back(name, name.contains(QStringLiteral("blank")) ? WhitePack()
                                 : name.contains(QStringLiteral("junk")) ? NotAPack()
                                                                          : PhotoPack(1, 0, 1).bytes);
    RunFixture f(packs);
    // The folders get their paths only when the fixture is made, so the table holds placeholders
    // that are filled in here.
    for (QStringList& shot : shots)
        for (QString& text : shot)
            text.replace(QStringLiteral("SRC"), f.source).replace(QStringLiteral("DEST"), f.dest);
    // What the fields show while each message is up, in the middle of the run.
    class SnapshotPlatform final : public Platform {
    public:
        explicit SnapshotPlatform(const DialogControls& controls) : m_c(controls) {}
        void MessageBox(const QString& text, MessageIcon) override
        {
            // Keeps the first line of the message only; a file error goes on with the path and the
            // system's text after the line break.
            shots << QStringList{text.section(u'\n', 0, 0), m_c.input->text(), m_c.inCount->text(), m_c.output->text(),
                                 m_c.outCount->text()};
        }
        QString AskSaveFileName(const SaveFileRequest&) override { return {}; }
        QString AskOpenFileName(const QString&) override { return {}; }
        void DoWaitCursor(int) override {}
        QList<QStringList> shots;

    private:
        // Refers to the fixture's controls; f is declared before platform and so outlives it.
        const DialogControls& m_c;
    } platform(*f.c);
    if (autoTrimAndNoDest) {
        f.c->autoTrim->setChecked(true);
        // Removed after the dialog has taken it as destination, so the failure comes when the
        // first output is opened. The blank pack before it is skipped without noticing.
        QVERIFY(QDir(f.dest).removeRecursively());
    }
    SetPlatform(&platform);
    f.SelectAll();
    f.c->ok->click();
    // Put back before the comparison, which leaves the function when it fails; platform is a local
    // and must not stay the current one.
    SetPlatform(g_platform);
    QCOMPARE(platform.shots, shots);
}

void AutoConvTest::packDeletedAfterListing_data()
{
    nonPackInTheMiddle_data();
}

void AutoConvTest::packDeletedAfterListing()
{
    QFETCH(bool, errorSkip);
    RunFixture f({{QStringLiteral("1.pcd"), PhotoPack(1, 0, 1).bytes},
                  {QStringLiteral("2.pcd"), PhotoPack(1, 0, 2).bytes},
                  {QStringLiteral("3.pcd"), PhotoPack(1, 0, 3).bytes}});
    f.c->errorSkip->setChecked(errorSkip);
    f.SelectAll();
    // Deleted once it is listed and selected, so the run meets a name with no file behind it.
    QVERIFY(QFile::remove(f.source + QStringLiteral("/2.pcd")));
    f.c->ok->click();
    // The file error is shown whatever Error Skip says; the option holds back only the "File
    // Invalid 11" that follows.
    QStringList expected{QStringLiteral("fileNotFound\n") + f.source + QStringLiteral("/2.pcd: No such file or directory")};
    if (!errorSkip)
        expected << QStringLiteral("File Invalid 11");
    expected << QStringLiteral("Conversion End");
    QCOMPARE(Messages(), expected);
    // Unlike a file that is no pack, one that cannot be opened ends the run: 3.pcd is still there
    // but is not read, so two are counted in and one out.
    QCOMPARE(f.Written(), QStringList{QStringLiteral("1.bmp")});
    QCOMPARE(f.c->inCount->text(), QStringLiteral("2 Files Input"));
    QCOMPARE(f.c->outCount->text(), QStringLiteral("1 Files Output"));
}

void AutoConvTest::destinationThatCannotBeWritten()
{
    RunFixture f({{QStringLiteral("big.pcd"), PhotoPack(3, 0, 1).bytes}, {QStringLiteral("next.pcd"), PhotoPack(1, 0, 2).bytes}});
    const QByteArray older("an older picture");
    {
        QFile file(f.dest + QStringLiteral("/big.bmp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(older);
    }
    f.SelectAll();
    // A file size limit makes the write fail part way, whoever runs the test.
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // fails with an error that the dialog can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    // Far below the 1179702 bytes that truncatedPacks gives for a picture of the largest level, so
    // the write breaks off part way. Only the soft limit is lowered, so it can be raised again
    // without special rights.
    limit.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Nothing but the run itself is under the limit. Limit and signal handler are set back before
    // the first check, since a failing check returns at once and would leave them to the tests
    // after it.
    f.c->ok->click();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    const QStringList messages = Messages();
    QCOMPARE(messages.size(), 3);
    // Only the start is compared, as the system's own text follows the path.
    QVERIFY2(messages[0].startsWith(QStringLiteral("diskFull\n") + f.dest + QStringLiteral("/big.bmp: ")), qPrintable(messages[0]));
    QCOMPARE(messages[1], QStringLiteral("File Invalid 13"));
    QCOMPARE(messages[2], QStringLiteral("Conversion End"));
    // No partial file, the older file as it was, nothing counted, the next pack untouched.
    QCOMPARE(f.Written(), QStringList{QStringLiteral("big.bmp")});
    QCOMPARE(ReadAll(f.dest + QStringLiteral("/big.bmp")), older);
    QCOMPARE(f.c->inCount->text(), QStringLiteral("1 Files Input"));
    QVERIFY(f.c->outCount->text().isEmpty());
}

void AutoConvTest::missingDestinationStopsAtTheFirstPack()
{
    RunFixture f({{QStringLiteral("1.pcd"), PhotoPack(1, 0, 1).bytes}, {QStringLiteral("2.pcd"), PhotoPack(1, 0, 2).bytes}});
    // Set to show that even with errors skipped the file error is reported and the run stops; only
    // the "File Invalid" message is left out.
    f.c->errorSkip->setChecked(true);
    f.SelectAll();
    QVERIFY(QDir(f.dest).removeRecursively());
    f.c->ok->click();
    QCOMPARE(Messages(), (QStringList{QStringLiteral("badPath\n") + f.dest + QStringLiteral("/1.bmp: No such file or directory"),
                                      QStringLiteral("Conversion End")}));
    // The second pack is not tried: one input is counted.
    QCOMPARE(f.c->inCount->text(), QStringLiteral("1 Files Input"));
    // The run must not create the missing folder again.
    QVERIFY(!QDir(f.dest).exists());
}

void AutoConvTest::autoTrimSkipsAFrameThatIsAllBorder()
{
    const std::vector<uint8_t> white = WhitePack();
    {
        // The frame has no content pixel at all.
        QByteArray dib = DriverDib(white);
        int32_t size = static_cast<int32_t>(dib.size());
        // The premise of the test: a trim at 8, the level the dialog holds by default, returns 0
        // for this picture.
        QCOMPARE(AutoTrim(reinterpret_cast<uint8_t*>(dib.data()), size, 8), 0);
    }
    RunFixture f({{QStringLiteral("blank.pcd"), white}, {QStringLiteral("photo.pcd"), PhotoPack(3, 0, 1).bytes}});
    f.SelectAll();
    f.c->autoTrim->setChecked(true);
    f.c->ok->click();
    // The blank frame brings no message, though Error Skip is off: it is skipped, not treated as
    // an error.
    QCOMPARE(Messages(), QStringList{QStringLiteral("Conversion End")});
    QCOMPARE(f.Written(), QStringList{QStringLiteral("photo.bmp")});
    QCOMPARE(f.c->outCount->text(), QStringLiteral("1 Files Output"));

    // Cleared away so that an empty folder after the second run means that this run wrote nothing.
    QFile::remove(f.dest + QStringLiteral("/photo.bmp"));
    f.c->fileList->item(1)->setSelected(false); // blank only
    f.c->ok->click();
    QVERIFY(f.Written().isEmpty());
    // The counts start afresh with each run, so this is 1 and not 3. With nothing written, the
    // output count stays empty and does not read "0 Files Output".
    QCOMPARE(f.c->inCount->text(), QStringLiteral("1 Files Input"));
    QVERIFY(f.c->outCount->text().isEmpty());
}

void AutoConvTest::pathsLongerThan260Bytes()
{
    TestNamespace ns;
    const QString a(120, u'a');
    const QString b(120, u'b');
    // Below the namespace's folder the path is already 120 + 1 + 120 + 1 + 204 = 446 characters,
    // while each single name stays under the usual limit of 255 bytes. So the length of the whole
    // path is tested, not that of a name.
    const QString packName = QString(200, u'p') + QStringLiteral(".pcd");
    const QString deep = ns.MakeFolder(a + u'/' + b);
    ns.MakeFile(deep + u'/' + packName, PhotoPack(1).bytes);
    CAutoConvDlg dlg;
    dlg.show();
    const DialogControls c(dlg);
    // Source and destination are the same folder, so the picture lands beside its pack.
    for (QTreeWidget* tree : {c.sourceTree, c.destTree}) {
        tree->expandItem(FindItem(tree, {a}));
        tree->setCurrentItem(FindItem(tree, {a, b}));
    }
    QCOMPARE(c.dest->text(), deep);
    QCOMPARE(ListTexts(c.fileList), QStringList{packName});
    c.all->click();
    c.ok->click();
    QCOMPARE(Messages(), QStringList{QStringLiteral("Conversion End")});
    const QString written = deep + u'/' + QString(200, u'p') + QStringLiteral(".bmp");
    QVERIFY(written.size() > 260);
    QVERIFY(ReadAll(written) == DriverDib(PhotoPack(1).bytes));

    // A name the system refuses is a file error that names its cause.
    const QString tooLong = QString(300, u'x');
    // Typed into the field directly, as no such folder can exist to be chosen in the tree.
    c.dest->setText(deep + u'/' + tooLong);
    // Leaves only the messages of the second run to be counted.
    g_platform->messages.clear();
    c.ok->click();
    const QStringList messages = Messages();
    QCOMPARE(messages.size(), 3);
    QVERIFY2(messages[0].startsWith(QStringLiteral("badPath\n")), qPrintable(messages[0]));
    QVERIFY2(messages[0].endsWith(QStringLiteral(": File name too long")), qPrintable(messages[0]));
    QCOMPARE(messages[1], QStringLiteral("File Invalid 12"));
}

void AutoConvTest::truncatedPacks_data()
{
    QTest::addColumn<int>("length");
    // The lengths come in pairs on either side of a limit: at 45056, 194560 and 786432 bytes a
    // larger picture becomes available, and one byte less falls back to the size before, or below
    // the first limit to none. Without the 54 bytes of BMP headers the sizes are 73728, 294912 and
    // 1179648, each four times the one before.
    QTest::addColumn<int>("bmpSize"); // 0: "File Invalid 1"
    QTest::newRow("45055") << 45055 << 0;
    QTest::newRow("45056") << 45056 << 73782;
    QTest::newRow("194559") << 194559 << 73782;
    QTest::newRow("194560") << 194560 << 294966;
    QTest::newRow("786431") << 786431 << 294966;
    QTest::newRow("786432") << 786432 << 1179702;
}

void AutoConvTest::truncatedPacks()
{
    QFETCH(int, length);
    QFETCH(int, bmpSize);
    std::vector<uint8_t> bytes = PhotoPack(3, 0, 7).bytes;
    // Cuts the end off a pack that has the largest level, so the bytes that remain are the same in
    // every row and only the length differs.
    bytes.resize(static_cast<size_t>(length));
    RunFixture f({{QStringLiteral("cut.pcd"), bytes}});
    f.SelectAll();
    f.c->ok->click();
    if (bmpSize == 0) {
        // A pack that is too short is reported like any other invalid file, and the run still ends
        // normally.
        QCOMPARE(Messages(), (QStringList{QStringLiteral("File Invalid 1"), QStringLiteral("Conversion End")}));
        QVERIFY(f.Written().isEmpty());
        return;
    }
    QCOMPARE(Messages(), QStringList{QStringLiteral("Conversion End")});
    const QByteArray written = ReadAll(f.dest + QStringLiteral("/cut.bmp"));
    QCOMPARE(written.size(), bmpSize);
    // The driver gets the same cut bytes, so both must settle on the same level.
    QVERIFY(written == DriverDib(bytes));
}
