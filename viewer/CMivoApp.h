// The application object: start-up order, profile with the recent-file list, the
// document template, and the application's own commands.
#pragma once

#include "CmdTarget.h"

#include <QStringList>

#include <memory>

namespace mivo {

class CMainFrame;
class CMivoDoc;
class CProfileFile;
class CRecentFileList;
class CSingleDocTemplate;
class Platform;

class CMivoApp final : public CCmdTarget {
public:
    // platform: where messages and dialogs go; null means Qt widgets.
    explicit CMivoApp(Platform* platform = nullptr);
    ~CMivoApp() override;

    // args: the command line after the program name; joined by single blanks they are
    // one path. False when no main window exists afterwards.
    bool InitInstance(const QStringList& args);

    CMainFrame* GetMainWnd() const;
    CMivoDoc* GetDocument() const;
    CMivoDoc* OpenDocumentFile(const QString& path);
    void OnFileNew();
    void OnFileOpen();
    void OnAppAbout();
    void OnAppExit();
    void OnOpenRecentFile(int index);
    void OnDropFiles(const QStringList& paths);

    const CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
    void AddToRecentFileList(const QString& path);
    QString GetProfilePath() const;

private:
    void LoadStdProfileSettings(int maxMru);
    void SaveStdProfileSettings();

    std::unique_ptr<Platform> m_ownPlatform;
    Platform* m_previousPlatform = nullptr;
    std::unique_ptr<CProfileFile> m_pProfile;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::unique_ptr<CSingleDocTemplate> m_pDocTemplate; // last, so the frame goes first
};

// The command-line tail: every argument after the program name, joined by single blanks.
QStringList CommandLineArguments(int argc, const char* const* argv);

} // namespace mivo
