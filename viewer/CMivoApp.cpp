// Start-up, profile, the single document, and the application's commands.
#include "CMivoApp.h"

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CMivoDoc.h"
#include "CMivoView.h"
#include "MivoResources.h"
#include "NativePath.h"
#include "Platform.h"
#include "ProfileFile.h"
#include "RecentFileList.h"
#include "WidgetPlatform.h"

namespace mivo {

namespace {

// Ties the profile, the single document, its frame and its view together and decides how long each
// lives. New, Open, recent files, drops and the command line all end in OpenDocumentFile, which
// builds the frame and document on first use and reuses them afterwards. InitInstance has to run
// first, because it loads the recent-file list that the frame borrows and permits opening. The
// destructor saves the list, takes down the frame and puts the previous platform back.
constexpr int kRecentFileEntries = 4;
constexpr int kRecentFileDisplayLength = 30;
constexpr const char* kRecentFileSection = "Recent File List";
constexpr const char* kRecentFileEntry = "File%1";

} // namespace

QStringList CommandLineArguments(int argc, const char* const* argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(PathFromNative(QByteArray(argv[i]))); // names need not be UTF-8
    return args;
}

CMivoApp::CMivoApp(Platform* platform)
{
    res::InitResources();
    if (!platform) {
        m_ownPlatform = std::make_unique<CWidgetPlatform>();
        platform = m_ownPlatform.get();
    }
    // The platform replaced here is put back by the destructor. A platform passed in stays the
    // caller's and must outlive this object.
    m_previousPlatform = SetPlatform(platform);
}

std::vector<Command> CMivoApp::Commands()
{
    std::vector<Command> commands = {
        {ID_APP_ABOUT, [this] { OnAppAbout(); }},
        {ID_FILE_NEW, [this] { OnFileNew(); }},
        {ID_FILE_OPEN, [this] { OnFileOpen(); }},
        {ID_APP_EXIT, [this] { OnAppExit(); }},
    };
    for (int i = 0; i < kRecentFileEntries; ++i) {
        // The second function is the enabled test, asked anew each time, so an entry turns on or
        // off with the length of the list. Each lambda keeps its own copy of i.
        commands.push_back({ID_FILE_MRU_FILE1 + i, [this, i] { OnOpenRecentFile(i); },
                            [this, i] { return m_pRecentFileList && i < m_pRecentFileList->Entries().size(); }});
    }
    return commands;
}

CMivoApp::~CMivoApp()
{
    // The list exists only once InitInstance has loaded it; without that there is nothing to
    // write.
    if (m_pRecentFileList)
        SaveStdProfileSettings();
    DestroyFrame();
    SetPlatform(m_previousPlatform);
}

bool CMivoApp::InitInstance(const QStringList& args)
{
    // Qt's styles always draw three-dimensional controls, so there is nothing to ask for.
    LoadStdProfileSettings(kRecentFileEntries);
    // Must be set before the calls below, since OpenDocumentFile returns null while it is false.
    m_bDocTemplate = true;

    // The whole tail is one path: no switches, no quotes removed.
    const QString tail = args.join(QLatin1Char(' '));
    if (!tail.isEmpty())
        OpenDocumentFile(tail);
    else
        OnFileNew();

    // A file that could not be opened took its new frame with it, so start-up fails here. A file
    // that opens but holds no valid pack leaves an empty document in a living frame.
    CMainFrame* frame = GetMainWnd();
    if (!frame)
        return false;
    frame->setAcceptDrops(true);
    return true;
}

bool CMivoApp::CreateFrame()
{
    // The order matters. OnCreate already asks the command table for enabled states, so the
    // application's and document's commands go in first. The view comes after it because it needs
    // the status bar OnCreate makes.
    m_pOnlyDoc = std::make_unique<CMivoDoc>();
    m_pFrame = std::make_unique<CMainFrame>(m_pRecentFileList.get());
    CCommandTable& commands = m_pFrame->GetCommandTable();
    commands.SetCommands(CommandOwner::Application, Commands());
    commands.SetCommands(CommandOwner::Document, m_pOnlyDoc->Commands());
    if (m_pFrame->OnCreate() != 0) {
        DestroyFrame();
        return false;
    }
    // Owned by the frame as its Qt parent; m_pView must never be deleted directly.
    m_pView = new CMivoView(m_pFrame.get());
    m_pView->SetDocument(m_pOnlyDoc.get());
    m_pView->SetStatusBar(m_pFrame->GetStatusBar());
    commands.SetCommands(CommandOwner::View, m_pView->Commands());
    m_pFrame->SetActiveView(m_pView);
    connect(m_pFrame.get(), &CMainFrame::FilesDropped, this, &CMivoApp::OnDropFiles);
    return true;
}

void CMivoApp::DestroyFrame()
{
    // The view dies with the frame, so its pointer is cleared first. The document goes last
    // because the view and the command handlers still point to it.
    m_pView = nullptr;
    m_pFrame.reset();
    m_pOnlyDoc.reset();
}

void CMivoApp::InitialUpdateFrame()
{
    m_pFrame->OnUpdateFrameTitle();
    m_pView->OnInitialUpdate();
    // Needed again after OnCreate, as the view's commands were added later and the document has
    // changed.
    m_pFrame->UpdateCommandUI();
    if (!m_pFrame->isVisible())
        m_pFrame->show();
}

void CMivoApp::LoadStdProfileSettings(int maxMru)
{
    m_pProfile = std::make_unique<CProfileFile>(DefaultProfilePath());
    m_pProfile->Load();
    m_pRecentFileList = std::make_unique<CRecentFileList>(QString::fromLatin1(kRecentFileSection),
                                                          QString::fromLatin1(kRecentFileEntry), maxMru,
                                                          kRecentFileDisplayLength);
    m_pRecentFileList->ReadList(*m_pProfile);
}

void CMivoApp::SaveStdProfileSettings()
{
    m_pRecentFileList->WriteList(*m_pProfile);
    // A profile that cannot be written costs only the list; the viewer goes on.
    m_pProfile->Save();
}

QString CMivoApp::GetProfilePath() const
{
    // Before InitInstance there is no profile object, so the path it would use is returned.
    return m_pProfile ? m_pProfile->Path() : DefaultProfilePath();
}

void CMivoApp::AddToRecentFileList(const QString& path)
{
    if (!m_pRecentFileList)
        return;
    m_pRecentFileList->Add(path);
    // Written at once rather than left to the destructor, so the list on disk stays current while
    // the program runs.
    SaveStdProfileSettings();
}

CMivoDoc* CMivoApp::OpenDocumentFile(const QString& path)
{
    if (!m_bDocTemplate)
        return nullptr;
    // Remembers whether this call made the frame: a failed open then removes it, while an older
    // frame stays with its old document.
    const bool created = !m_pFrame;
    if (created && !CreateFrame()) {
        ShowMessage(QStringLiteral("Failed to create empty document."), MessageIcon::Warning);
        return nullptr;
    }
    // Tests for null, not empty: only a null string, as OnFileNew passes, means a new document.
    if (path.isNull()) {
        m_pOnlyDoc->OnNewDocument();
    } else if (!m_pOnlyDoc->OnOpenDocument(path)) {
        // The document reported why; a frame made for it goes with it.
        if (created)
            DestroyFrame();
        return nullptr;
    }
    InitialUpdateFrame();
    // Uses the document's absolute path, not the argument, so the entry still works from another
    // working directory. A file rejected as a pack is listed too, since it counts as opened.
    if (!path.isNull())
        AddToRecentFileList(m_pOnlyDoc->GetPathName());
    return m_pOnlyDoc.get();
}

void CMivoApp::OnFileNew()
{
    OpenDocumentFile(QString());
}

void CMivoApp::OnFileOpen()
{
    const QString path = CurrentPlatform().AskOpenFileName(res::GetDocString(res::DocStringIndex::FilterName));
    // An empty answer must stop here, because a null path would start a new document and drop the
    // current one.
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

void CMivoApp::OnOpenRecentFile(int index)
{
    if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->Entries().size())
        return;
    // A copy, because a successful open adds to the list and may reorder the entries.
    const QString path = m_pRecentFileList->Entries()[index];
    // A failed open returns before adding to the list, so index still names the same entry.
    if (!OpenDocumentFile(path)) {
        // Already reported; an entry that cannot be opened leaves the list.
        m_pRecentFileList->Remove(index);
        SaveStdProfileSettings();
    }
}

void CMivoApp::OnAppAbout()
{
    CAboutDlg dialog(GetMainWnd());
    dialog.exec();
}

void CMivoApp::OnAppExit()
{
    // Closing does not delete the frame; the destructor does.
    if (CMainFrame* frame = GetMainWnd())
        frame->close();
}

void CMivoApp::OnDropFiles(const QStringList& paths)
{
    CMainFrame* frame = GetMainWnd();
    if (!frame)
        return;
    // Brings the window forward before opening, so that it is in front when a file leads to a
    // message. If a later file cannot be opened, the document from the one before it stays.
    frame->activateWindow();
    frame->raise();
    // One document at a time: the last file stays open.
    for (const QString& path : paths)
        OpenDocumentFile(path);
}

} // namespace mivo
