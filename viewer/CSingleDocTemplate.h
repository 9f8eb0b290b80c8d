// Joins the one document, the main frame and the view: creates them together once and
// reuses them for every pack opened afterwards.
#pragma once

#include <QString>

#include <memory>

namespace mivo {

class CMivoApp;
class CMivoDoc;
class CMainFrame;
class CMivoView;

class CSingleDocTemplate {
public:
    explicit CSingleDocTemplate(CMivoApp& app);
    ~CSingleDocTemplate();
    CSingleDocTemplate(const CSingleDocTemplate&) = delete;
    CSingleDocTemplate& operator=(const CSingleDocTemplate&) = delete;

    // A null path starts a new empty document. Null result when the file cannot be
    // opened; if the frame was made for this call, it goes again.
    CMivoDoc* OpenDocumentFile(const QString& path);

    CMivoDoc* GetDocument() const { return m_pOnlyDoc.get(); }
    CMainFrame* GetFrame() const { return m_pFrame.get(); }
    CMivoView* GetView() const { return m_pView; }

private:
    bool CreateFrame();
    void DestroyFrame();
    void InitialUpdateFrame();

    CMivoApp& m_app;
    std::unique_ptr<CMivoDoc> m_pOnlyDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    CMivoView* m_pView = nullptr; // a child of the frame
};

} // namespace mivo
