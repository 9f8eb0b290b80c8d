// The application object: start-up order, profile with the recent-file list, the one
// document with its frame and view, and the application's own commands.
#pragma once

#include "CommandTable.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace mivo {

class CMainFrame;
class CMivoDoc;
class CMivoView;
class CProfileFile;
class CRecentFileList;
class Platform;

class CMivoApp final : public QObject {
    Q_OBJECT

public:
    // platform: where messages and dialogs go; null means Qt widgets.
    explicit CMivoApp(Platform* platform = nullptr);
    ~CMivoApp() override;

    // args: the command line after the program name; joined by single blanks they are
    // one path. False when no main window exists afterwards.
    bool InitInstance(const QStringList& args);

    // About, New, Open, Exit and the recent files: the last in the route.
    std::vector<Command> Commands();

    CMainFrame* GetMainWnd() const { return m_pFrame.get(); }
    CMivoDoc* GetDocument() const { return m_pOnlyDoc.get(); }
    // A null path starts a new empty document. Null result when the file cannot be
    // opened; if the frame was made for this call, it goes again. Nothing happens
    // before InitInstance.
    CMivoDoc* OpenDocumentFile(const QString& path);
    void OnFileNew();
    void OnFileOpen();
    void OnAppAbout();
    void OnAppExit();
    void OnOpenRecentFile(int index);

    const CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }
    void AddToRecentFileList(const QString& path);
    QString GetProfilePath() const;

public slots:
    void OnDropFiles(const QStringList& paths);

private:
    void LoadStdProfileSettings(int maxMru);
    void SaveStdProfileSettings();
    // The document, frame and view are made together once and serve every pack.
    bool CreateFrame();
    void DestroyFrame();
    void InitialUpdateFrame();

    std::unique_ptr<Platform> m_ownPlatform;
    Platform* m_previousPlatform = nullptr;
    std::unique_ptr<CProfileFile> m_pProfile;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    bool m_bDocTemplate = false; // InitInstance has set up the single document
    std::unique_ptr<CMivoDoc> m_pOnlyDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    CMivoView* m_pView = nullptr; // a child of the frame
};

// The command-line tail: every argument after the program name, joined by single blanks.
QStringList CommandLineArguments(int argc, const char* const* argv);

} // namespace mivo
