// Creating the document, frame and view, and opening packs into them.
#include "CSingleDocTemplate.h"

#include "CMainFrame.h"
#include "CMivoDoc.h"
#include "CMivoView.h"
#include "Platform.h"

namespace mivo {

// Builds the document, frame and view as one set on the first open and loads each later path into
// the same set. OpenDocumentFile creates what is needed, fills the document, then lets
// InitialUpdateFrame bring the window up to date. A null frame pointer means that no set exists.
CSingleDocTemplate::CSingleDocTemplate(CMivoApp& app) : m_app(app) {}

CSingleDocTemplate::~CSingleDocTemplate()
{
    DestroyFrame();
}

bool CSingleDocTemplate::CreateFrame()
{
    m_pOnlyDoc = std::make_unique<CMivoDoc>();
    m_pFrame = std::make_unique<CMainFrame>(m_app);
    if (m_pFrame->OnCreate() != 0) {
        DestroyFrame();
        return false;
    }
    m_pView = new CMivoView(m_pFrame.get());
    m_pView->SetDocument(m_pOnlyDoc.get());
    m_pFrame->SetActiveView(m_pView);
    return true;
}

void CSingleDocTemplate::DestroyFrame()
{
    // The view is deleted with the frame as its child, so its pointer is dropped here. The frame
    // goes before the document because the view still points at the document.
    m_pView = nullptr;
    m_pFrame.reset();
    m_pOnlyDoc.reset();
}

CMivoDoc* CSingleDocTemplate::OpenDocumentFile(const QString& path)
{
    // Remembered so that a failed open tears down only a frame made by this call; a window that
    // was already there stays.
    const bool created = !m_pFrame;
    if (created && !CreateFrame()) {
        ShowMessage(QStringLiteral("Failed to create empty document."), MessageIcon::Warning);
        return nullptr;
    }
    if (path.isNull()) {
        m_pOnlyDoc->OnNewDocument();
    } else if (!m_pOnlyDoc->OnOpenDocument(path)) {
        // The document reported why; a frame made for it goes with it.
        if (created)
            DestroyFrame();
        return nullptr;
    }
    InitialUpdateFrame();
    return m_pOnlyDoc.get();
}

void CSingleDocTemplate::InitialUpdateFrame()
{
    m_pFrame->OnUpdateFrameTitle();
    m_pView->OnInitialUpdate();
    m_pFrame->UpdateCommandUI();
    // Shown last, once title, scroll range and command states are set.
    if (!m_pFrame->isVisible())
        m_pFrame->show();
}

} // namespace mivo
