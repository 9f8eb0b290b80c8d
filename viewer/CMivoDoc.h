// The viewer's document: one image pack, the picture of its current level, and the
// cached planes of the higher levels.
#pragma once

#include "CommandTable.h"
#include "DecodeDriver.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <span>
#include <string>

namespace mivo {

struct CSize {
    int32_t cx = 0;
    int32_t cy = 0;
    friend bool operator==(const CSize&, const CSize&) = default;
};

// The buffers and level numbers are a PictureState that the decode driver works on;
// others read them through the accessors below and hear of changes by PictureChanged.
class CMivoDoc final : public QObject {
    Q_OBJECT

public:
    CMivoDoc();
    ~CMivoDoc() override;

    // Save and Save As.
    std::vector<Command> Commands();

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
    // The pack actually loaded, made absolute; empty for a new document.
    const QString& GetPathName() const { return m_szPackPath; }

    // The picture: a DibImage of m_nDibSize bytes, or nothing (an empty span).
    bool HasPicture() const { return m_picture.m_pDib != nullptr; }
    std::span<const uint8_t> GetDibImage() const;
    CSize GetDocSize() const { return m_sizeDoc; }
    ResolutionLevel GetLevel() const { return m_picture.m_nLevel; }
    ResolutionLevel GetMaxLevel() const { return m_picture.m_nMaxLevel; }
    // Every buffer and flag, read-only: for checks that buffers are reused.
    const PictureState& GetPictureState() const { return m_picture; }

signals:
    // After every change of the picture: a pack opened or rejected, the document
    // emptied, a level changed.
    void PictureChanged();

private:
    int StepLevel(int step);
    void EmptyPicture();
    void SaveDib();

    PictureState m_picture;
    CSize m_sizeDoc;
    QString m_szPackPath; // reopened for residual data; keeps the name's bytes (NativePath.h)
    FileIdentity m_packIdentity; // of the file as opened, checked at every reopen
    std::string m_reopenError;   // why the last reopen failed
    QString m_strTitle;
};

} // namespace mivo
