// The viewer's document: one image pack, the picture of its current level, and the
// cached planes of the higher levels.
#pragma once

#include "CmdTarget.h"
#include "DecodeDriver.h"

#include <QString>

#include <cstdint>

namespace mivo {

struct CSize {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const CSize&, const CSize&) = default;
};

// The buffers and level numbers are the PictureState members the decode driver works
// on (m_pDib, m_nLevel, m_nMaxLevel, ...).
class CMivoDoc final : public CCmdTarget, public PictureState {
public:
    CMivoDoc();
    ~CMivoDoc() override;

    // Empties the document: no pack, no picture. Always succeeds.
    bool OnNewDocument();
    // Opens path (made absolute) and loads it. False when the file cannot be opened:
    // then the old pack, picture and path stay. A file that opens but is no valid pack
    // is reported, leaves the document empty and still counts as opened.
    bool OnOpenDocument(const QString& path);
    // Loads the pack from a file positioned at its start.
    void Serialize(PackFile& file);
    // Builds the picture of m_nLevel; on failure the previous picture stays.
    DecodeStatus DecodeLevel();
    // 1 when the level changed and the picture was rebuilt; 0 at the limit, with no
    // picture, or when the level cannot be built (reported; the old level stays).
    int LevelUp();
    int LevelDown();
    void OnFileSave();
    void OnFileSaveAs();

    // The document's name for the caption: its file name, or "mivo" when new.
    const QString& GetTitle() const { return m_strTitle; }
    const QString& GetPathName() const { return m_strPathName; }

    CSize m_sizeDoc;
    QString m_szPackPath; // the pack actually loaded; reopened for residual data

private:
    int StepLevel(int step);
    void EmptyPicture();
    void SaveDib();

    QString m_strTitle;
    QString m_strPathName;
};

} // namespace mivo
