// The batch run that OK starts: every selected pack, in list order, to DEST/TITLE.bmp at
// its best stored level, through the same conversion as mivo-convert -l stored -f bmp.
#include "CAutoConvDlg.h"

#include "ConversionMessages.h"
#include "FileError.h"
#include "ImagePackLoader.h"
#include "OutputFile.h"
#include "PackConverter.h"
#include "PackTitle.h"
#include "Platform.h"

#include <QFile>
#include <QListWidget>

namespace mivo {

namespace {

std::string OutputPath(const QByteArray& dest, const std::string& title)
{
    std::string path(dest.constData(), static_cast<size_t>(dest.size()));
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + title + ".bmp";
}

QString Shown(const std::string& path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

} // namespace

void CAutoConvDlg::OnOK()
{
    RunConversion();
}

QByteArray CAutoConvDlg::DestinationPath() const
{
    // The tree put the text there from m_destPath; the bytes keep names that are not
    // valid in the locale's encoding.
    if (!m_destPath.isEmpty() && m_strDest == QFile::decodeName(m_destPath))
        return m_destPath;
    return QFile::encodeName(m_strDest);
}

void CAutoConvDlg::RunConversion()
{
    int selected = 0;
    for (int row = 0; row < m_wndFileList->count(); ++row)
        selected += m_wndFileList->item(row)->isSelected() ? 1 : 0;
    // A value that fails its rule stops the run before it starts.
    if (!UpdateData(true))
        return;
    if (selected <= 0 || m_strDest.isEmpty())
        return;

    std::vector<std::string> paths;
    paths.reserve(static_cast<size_t>(selected));
    for (int row = 0; row < m_wndFileList->count(); ++row) {
        QListWidgetItem* item = m_wndFileList->item(row);
        if (!item->isSelected() || item->type() != CFileItem::kType)
            continue;
        const ListItemData& record = static_cast<CFileItem*>(item)->m_data;
        // Only items of the file system have a path; the others are left out.
        const QByteArray path = record.parentFolder->PathOf(record.relativeId);
        if (!path.isEmpty())
            paths.emplace_back(path.constData(), static_cast<size_t>(path.size()));
    }
    ConvertFiles(paths);
    ShowMessage(QStringLiteral("Conversion End"), MessageIcon::Information);
}

void CAutoConvDlg::ConvertFiles(const std::vector<std::string>& paths)
{
    m_strInput.clear();
    m_strOutput.clear();
    m_strOutCount.clear();
    m_strInCount.clear();
    UpdateStatus();
    m_nOutputCount = 0;
    m_nInputIndex = 0;
    const QByteArray dest = DestinationPath();

    ConvertSettings settings;
    settings.level = {LevelRequest::Kind::Stored, 0};
    settings.format = ImageFormat::Bmp;
    settings.trim = m_bAutoTrim != 0;
    settings.trimLevel = m_nTrimLevel;
    // A file of an output's name is replaced without a question, once the new one is whole.
    settings.existing = ExistingOutput::Replace;
    // Every output goes into one folder: it is synced once, when the run ends.
    settings.syncFolder = false;
    std::string outputPath;
    // The output path shows once the picture is ready, before its file is made.
    settings.beforeOutput = [this, &outputPath]() {
        m_strOutput = Shown(outputPath);
        UpdateStatus();
    };
    {
        const CWaitCursor wait;
        // The run's pack and picture buffers, reused from pack to pack, gone at its end.
        PackConverter converter;
        for (const std::string& path : paths) {
            ++m_nInputIndex;
            m_szPackPath = path;
            m_szTitle = PackTitle(path);
            m_strInput = Shown(path);
            m_strOutput.clear();
            m_strInCount = QString::asprintf("%i Files Input", m_nInputIndex);
            UpdateStatus();

            outputPath = OutputPath(dest, m_szTitle);
            const ConvertResult result = converter.Convert(path, outputPath, settings);
            if (result.outcome == ConvertResult::Outcome::Written) {
                // Counted once the file is complete in its place; it shows with the next
                // update, so a file still costs two repaints.
                ++m_nOutputCount;
                m_strOutCount = QString::asprintf("%i Files Output", m_nOutputCount);
                continue;
            }
            if (result.outcome == ConvertResult::Outcome::NoContent)
                continue;
            const int code = BatchErrorCode(result);
            if (IsFileErrorCode(code))
                ShowMessage(FileErrorMessage(code, result), MessageIcon::Information);
            if (!m_bErrorSkip)
                ShowMessage(QString::fromStdString(FormatFileInvalid(code)), MessageIcon::Information);
            if (IsFileErrorCode(code))
                break;
        }
        if (m_nOutputCount > 0)
            SyncOutputFolder(std::string(dest.constData(), static_cast<size_t>(dest.size())));
    }
    m_strInput.clear();
    m_strOutput.clear();
    UpdateStatus();
}

} // namespace mivo
