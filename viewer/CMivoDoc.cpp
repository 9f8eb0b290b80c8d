// Opening, level stepping and saving of the image document.
#include "CMivoDoc.h"

#include "NativePath.h"
#include "Platform.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace mivo {

namespace {

// The title of a new, empty document (the template's document name).
constexpr const char* kNewDocTitle = "mivo";

// The first message of each kind is shown as the decoder words it; the rest of one
// level step are only counted, and told in one box at its end. A damaged code table can
// give hundreds of messages, and each box needs a click.
class MessageBoxReporter final : public DecodeReporter {
public:
    void Report(std::string_view message) override
    {
        const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
        if (!m_shown.contains(text)) {
            m_shown.append(text);
            ShowMessage(text, MessageIcon::Warning);
            return;
        }
        ++m_more;
        if (!m_moreKinds.contains(text))
            m_moreKinds.append(text);
    }
    // Once the step's decoding is over.
    void ShowHowManyMore() const
    {
        if (m_more == 0)
            return;
        const QString count = m_more == 1 ? QStringLiteral("1 more message") : QStringLiteral("%1 more messages").arg(m_more);
        ShowMessage(QStringLiteral("%1 of the same kind followed: %2.").arg(count, m_moreKinds.join(QStringLiteral("; "))),
                    MessageIcon::Warning);
    }

private:
    QStringList m_shown;
    QStringList m_moreKinds;
    int m_more = 0;
};

SaveFileRequest BitmapSaveRequest()
{
    return {QStringLiteral("bmp"), QStringLiteral("*.bmp"), QStringLiteral("Filter Name (*.bmp)")};
}

} // namespace

CMivoDoc::CMivoDoc() : m_strTitle(QString::fromLatin1(kNewDocTitle)) {}

CMivoDoc::~CMivoDoc() = default;

std::vector<Command> CMivoDoc::Commands()
{
    return {
        {ID_FILE_SAVE, [this] { OnFileSave(); }},
        {ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); }},
    };
}

std::span<const uint8_t> CMivoDoc::GetDibImage() const
{
    if (!m_picture.m_pDib)
        return {};
    return {m_picture.m_pDib.get(), static_cast<size_t>(m_picture.m_nDibSize)};
}

void CMivoDoc::EmptyPicture()
{
    m_picture.FreeAll();
    m_sizeDoc = {};
}

bool CMivoDoc::OnNewDocument()
{
    EmptyPicture();
    m_strTitle = QString::fromLatin1(kNewDocTitle);
    m_szPackPath.clear();
    emit PictureChanged();
    return true;
}

bool CMivoDoc::OnOpenDocument(const QString& path)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    std::string error;
    auto file = DiskPackFile::Open(PathToNative(fullPath).toStdString(), &error);
    if (!file) {
        ShowMessage(QStringLiteral("Cannot open %1: %2").arg(DisplayPath(fullPath), QString::fromLocal8Bit(error.c_str())),
                    MessageIcon::Warning);
        return false;
    }
    CWaitCursor wait;
    // Recorded only now that the file is open, so the path always names the pack that
    // the buffers came from; the identity tells whether it still does when the residual
    // data is read.
    m_szPackPath = fullPath;
    m_packIdentity = file->Identity();
    m_strTitle = DisplayPath(QFileInfo(fullPath).fileName());
    Serialize(*file);
    return true;
}

void CMivoDoc::Serialize(PackFile& file)
{
    const int code = LoadImagePack(m_picture, file);
    if (code != kLoadOk) {
        ShowMessage(QString::fromStdString(FormatFileInvalid(code)), MessageIcon::Information);
        EmptyPicture();
    } else if (const DecodeStatus status = DecodeLevel(); status != DecodeStatus::Ok) {
        ShowMessage(QString::fromStdString(DescribeDecodeStatus(status)), MessageIcon::Warning);
        EmptyPicture();
    } else {
        m_sizeDoc = {m_picture.m_nWidth, m_picture.m_nHeight};
    }
    emit PictureChanged();
}

DecodeStatus CMivoDoc::DecodeLevel()
{
    // Only the file that was opened: a pack replaced or rewritten since would give a
    // picture mixed from two packs.
    const std::string path = PathToNative(m_szPackPath).toStdString();
    m_reopenError.clear();
    const PackOpener reopen = [this, &path]() -> std::unique_ptr<PackFile> {
        return DiskPackFile::OpenSame(path, m_packIdentity, &m_reopenError);
    };
    MessageBoxReporter reporter;
    const DecodeStatus status = mivo::DecodeLevel(m_picture, reopen, reporter);
    reporter.ShowHowManyMore();
    return status;
}

int CMivoDoc::StepLevel(int step)
{
    CWaitCursor wait;
    ResolutionLevel& level = m_picture.m_nLevel;
    const ResolutionLevel before = level;
    level += step;
    const DecodeStatus status = DecodeLevel();
    if (status != DecodeStatus::Ok) {
        // The driver left the previous picture in place, unless it had to drop it; the
        // level goes back with it.
        level = before;
        if (!m_picture.m_pDib) {
            EmptyPicture();
            emit PictureChanged();
        }
        const std::string cause = status == DecodeStatus::ReopenFailed && !m_reopenError.empty()
                                      ? m_reopenError
                                      : DescribeDecodeStatus(status);
        ShowMessage(QStringLiteral("Cannot show %1: %2.")
                        .arg(QString::fromLatin1(LevelName(before + step)), QString::fromStdString(cause)),
                    MessageIcon::Warning);
        return 0;
    }
    m_sizeDoc = {m_picture.m_nWidth, m_picture.m_nHeight};
    emit PictureChanged();
    return 1;
}

int CMivoDoc::LevelUp()
{
    if (!HasPicture() || m_picture.m_nLevel >= m_picture.m_nMaxLevel)
        return 0;
    return StepLevel(1);
}

int CMivoDoc::LevelDown()
{
    if (!HasPicture() || m_picture.m_nLevel <= 1)
        return 0;
    return StepLevel(-1);
}

void CMivoDoc::OnFileSave()
{
    SaveDib();
}

void CMivoDoc::OnFileSaveAs()
{
    SaveDib();
}

void CMivoDoc::SaveDib()
{
    if (!HasPicture())
        return;
    const QString target = CurrentPlatform().AskSaveFileName(BitmapSaveRequest());
    if (target.isEmpty())
        return;
    // Written beside the target and renamed over it only when complete, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(target);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else if (file.write(reinterpret_cast<const char*>(m_picture.m_pDib.get()), m_picture.m_nDibSize) !=
                   m_picture.m_nDibSize) {
        error = file.errorString();
        file.cancelWriting();
    } else if (!file.commit()) {
        error = file.errorString();
    }
    if (!error.isEmpty())
        ShowMessage(QStringLiteral("Cannot save %1: %2").arg(target, error), MessageIcon::Warning);
}

} // namespace mivo
