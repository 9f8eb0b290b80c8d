// Start-up, profile, and the application's commands.
#include "CMivoApp.h"

#include "CAboutDlg.h"
#include "CMainFrame.h"
#include "CMivoDoc.h"
#include "CSingleDocTemplate.h"
#include "MivoResources.h"
#include "Platform.h"
#include "ProfileFile.h"
#include "RecentFileList.h"
#include "WidgetPlatform.h"

namespace mivo {

namespace {

constexpr int kRecentFileEntries = 4;
constexpr int kRecentFileDisplayLength = 30;
constexpr const char* kRecentFileSection = "Recent File List";
constexpr const char* kRecentFileEntry = "File%1";

} // namespace

QStringList CommandLineArguments(int argc, const char* const* argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

CMivoApp::CMivoApp(Platform* platform)
{
    res::InitResources();
    if (!platform) {
        m_ownPlatform = std::make_unique<CWidgetPlatform>();
        platform = m_ownPlatform.get();
    }
    m_previousPlatform = SetPlatform(platform);

    MapCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
    MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
    MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    MapCommand(ID_APP_EXIT, [this] { OnAppExit(); });
    for (int i = 0; i < kRecentFileEntries; ++i) {
        MapCommand(
            ID_FILE_MRU_FILE1 + i, [this, i] { OnOpenRecentFile(i); },
            [this, i] { return m_pRecentFileList && i < m_pRecentFileList->Entries().size(); });
    }
}

CMivoApp::~CMivoApp()
{
    if (m_pRecentFileList)
        SaveStdProfileSettings();
    m_pDocTemplate.reset();
    SetPlatform(m_previousPlatform);
}

bool CMivoApp::InitInstance(const QStringList& args)
{
    // Qt's styles always draw three-dimensional controls, so there is nothing to ask for.
    LoadStdProfileSettings(kRecentFileEntries);
    m_pDocTemplate = std::make_unique<CSingleDocTemplate>(*this);

    // The whole tail is one path: no switches, no quotes removed.
    const QString tail = args.join(QLatin1Char(' '));
    if (!tail.isEmpty())
        OpenDocumentFile(tail);
    else
        OnFileNew();

    CMainFrame* frame = GetMainWnd();
    if (!frame)
        return false;
    frame->setAcceptDrops(true);
    return true;
}

CMainFrame* CMivoApp::GetMainWnd() const
{
    return m_pDocTemplate ? m_pDocTemplate->GetFrame() : nullptr;
}

CMivoDoc* CMivoApp::GetDocument() const
{
    return m_pDocTemplate ? m_pDocTemplate->GetDocument() : nullptr;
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
    return m_pProfile ? m_pProfile->Path() : DefaultProfilePath();
}

void CMivoApp::AddToRecentFileList(const QString& path)
{
    if (!m_pRecentFileList)
        return;
    m_pRecentFileList->Add(path);
    SaveStdProfileSettings();
    if (CMainFrame* frame = GetMainWnd())
        frame->UpdateRecentFileMenu();
}

CMivoDoc* CMivoApp::OpenDocumentFile(const QString& path)
{
    if (!m_pDocTemplate)
        return nullptr;
    CMivoDoc* doc = m_pDocTemplate->OpenDocumentFile(path);
    if (doc)
        AddToRecentFileList(doc->GetPathName());
    return doc;
}

void CMivoApp::OnFileNew()
{
    if (m_pDocTemplate)
        m_pDocTemplate->OpenDocumentFile(QString());
}

void CMivoApp::OnFileOpen()
{
    const QString path = CurrentPlatform().AskOpenFileName(res::GetDocString(res::DocStringIndex::FilterName));
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

void CMivoApp::OnOpenRecentFile(int index)
{
    if (!m_pRecentFileList || index < 0 || index >= m_pRecentFileList->Entries().size())
        return;
    const QString path = m_pRecentFileList->Entries()[index];
    if (!OpenDocumentFile(path)) {
        // Already reported; an entry that cannot be opened leaves the list.
        m_pRecentFileList->Remove(index);
        SaveStdProfileSettings();
        if (CMainFrame* frame = GetMainWnd())
            frame->UpdateRecentFileMenu();
    }
}

void CMivoApp::OnAppAbout()
{
    CAboutDlg dialog(GetMainWnd());
    dialog.exec();
}

void CMivoApp::OnAppExit()
{
    if (CMainFrame* frame = GetMainWnd())
        frame->close();
}

void CMivoApp::OnDropFiles(const QStringList& paths)
{
    CMainFrame* frame = GetMainWnd();
    if (!frame)
        return;
    frame->activateWindow();
    frame->raise();
    // One document at a time: the last file stays open.
    for (const QString& path : paths)
        OpenDocumentFile(path);
}

} // namespace mivo
