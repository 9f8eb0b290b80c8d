// The image pack handler for QImageReader.
#include "PcdImageHandler.h"

#include "DevicePackFile.h"
#include "DibView.h"
#include "PackInfo.h"
#include "PackLayout.h"

#include <QImage>
#include <QIODevice>
#include <QLoggingCategory>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstring>

namespace mivo {

namespace {

// Serves the levels of an image pack to QImageReader as separate pictures. Calls that need the
// pack go through EnsureLoaded, which fills m_state and m_texts once; the size and numbering
// helpers rely on that. read() then decodes one level into a bitmap in m_state and copies it into
// a QImage, scaled if asked and carrying the texts. Two level fields must stay apart: m_level is
// the caller's choice, while m_state.m_nLevel is the pack's starting level, on which the image
// numbers are built.
Q_LOGGING_CATEGORY(lcPcd, "mivo.imageformats.pcd", QtWarningMsg)

struct LoggingReporter final : DecodeReporter {
    ResolutionLevel level = 0;
    void BeginLevel(ResolutionLevel l) override { level = l; }
    void Report(std::string_view message) override
    {
        qCWarning(lcPcd, "%s: %.*s", LevelName(level), static_cast<int>(message.size()), message.data());
    }
};

QImage ToQImage(const DibView& dib)
{
    QImage image(dib.width, dib.height, QImage::Format_RGB888);
    if (image.isNull())
        return image;
    for (int32_t y = 0; y < dib.height; ++y) {
        const uint8_t* bgr = dib.DisplayRow(y);
        // Asked for row by row, since QImage pads rows to four bytes: a row of 3 pixels takes 12
        // bytes, not 9.
        uchar* rgb = image.scanLine(y);
        for (int32_t x = 0; x < dib.width; ++x) {
            rgb[3 * x] = bgr[3 * x + 2];
            rgb[3 * x + 1] = bgr[3 * x + 1];
            rgb[3 * x + 2] = bgr[3 * x];
        }
    }
    return image;
}

// The fields a file dialog or a properties page shows, as image text. Qt simplifies the
// values it parses from the description; the image gets them simplified the same way, so
// that both agree.
std::vector<std::pair<QString, QString>> TextsOf(const PackInfo& info)
{
    std::vector<std::pair<QString, QString>> texts;
    const auto add = [&texts](const char* key, const std::string& value) {
        const QString text = QString::fromStdString(value).simplified();
        if (!text.isEmpty())
            texts.emplace_back(QLatin1String(key), text);
    };
    if (info.scanTime)
        add("Scanned", FormatInfoTime(*info.scanTime));
    // A missing half leaves a stray blank that simplified() removes; with both missing nothing
    // remains and the entry is dropped.
    add("Scanner", info.scannerVendor.value_or("") + " " + info.scannerProduct.value_or(""));
    add("Film", info.film.value_or(""));
    add("Photofinisher", info.photofinisher.value_or(""));
    return texts;
}

} // namespace

CPcdImageHandler::CPcdImageHandler() = default;
CPcdImageHandler::~CPcdImageHandler() = default;

bool CPcdImageHandler::CanReadDevice(QIODevice* device)
{
    if (!device || !device->isReadable())
        return false;
    const QByteArray head = device->peek(kSignatureOffset + static_cast<int>(kSignature.size()));
    // The length is tested first: a short device gives fewer bytes, and memcmp would run past
    // them.
    return head.size() == kSignatureOffset + static_cast<qsizetype>(kSignature.size()) &&
           std::memcmp(head.constData() + kSignatureOffset, kSignature.data(), kSignature.size()) == 0;
}

bool CPcdImageHandler::canRead() const
{
    // Loading moves the device on, or drains a sequential one, so the signature can no longer be
    // expected at the current position.
    if (m_loaded)
        return true;
    if (!CanReadDevice(device()))
        return false;
    setFormat("pcd");
    return true;
}

void CPcdImageHandler::Fail(const QString& message) const
{
    m_error = message;
    qCWarning(lcPcd, "%s", qUtf8Printable(message));
}

bool CPcdImageHandler::EnsureLoaded() const
{
    if (m_loadTried)
        return m_loaded;
    // Set before the attempt, so a failed load is not tried again: a sequential device has already
    // given up its bytes.
    m_loadTried = true;
    m_file = DevicePackFile::Open(device());
    if (!m_file) {
        Fail(QStringLiteral("cannot read the image pack: no readable device"));
        return false;
    }
    const int code = LoadImagePack(m_state, *m_file);
    if (code != kLoadOk) {
        Fail(QString::fromStdString(DescribeLoadError(code) + " (" + FormatFileInvalid(code) + ")"));
        m_state.FreeAll();
        return false;
    }
    m_loaded = true;
    // The block lies in the front just read: its texts cost no decoding.
    const size_t front = std::min(static_cast<size_t>(std::max(m_state.m_nFileBufSize, 0)),
                                  static_cast<size_t>(kPackInfoEnd));
    m_texts = TextsOf(ReadPackInfo({m_state.m_pFileBuf.get(), front}));
    return true;
}

QString CPcdImageHandler::DescriptionText() const
{
    QStringList pairs;
    for (const auto& [key, value] : m_texts)
        pairs.append(key + QStringLiteral(": ") + value);
    return pairs.join(QStringLiteral("\n\n"));
}

QSize CPcdImageHandler::DisplayedSize(ResolutionLevel level) const
{
    const uint8_t orientation = LevelDescriptor{m_state.m_pFileBuf.get() + DescriptorOffset(level)}.Orientation();
    const LevelSize shown = LevelDisplayedSize(level, orientation);
    return {shown.width, shown.height};
}

// The lowest level that reaches the wanted size in both directions: 600 by 400 does not cover 500
// by 450, as its height falls short. The highest level is the fallback, whether it covers the size
// or not.
ResolutionLevel CPcdImageHandler::LevelCovering(QSize wanted) const
{
    for (ResolutionLevel level = kLevelBase16; level < m_state.m_nMaxLevel; ++level) {
        const QSize size = DisplayedSize(level);
        if (size.width() >= wanted.width() && size.height() >= wanted.height())
            return level;
    }
    return m_state.m_nMaxLevel;
}

bool CPcdImageHandler::read(QImage* image)
{
    if (!image || !EnsureLoaded())
        return false;
    // Cleared only once the pack is loaded, so the reason for a failed load survives further
    // calls.
    m_error.clear();
    // An unset QSize is -1 by -1 and counts as no request. A requested size overrides the level
    // chosen by jumpToImage.
    const bool scaled = m_scaledSize.isValid() && !m_scaledSize.isEmpty();
    ResolutionLevel level = m_level != 0 ? m_level : m_state.m_nLevel;
    if (scaled)
        level = LevelCovering(m_scaledSize);

    // The loader leaves the starting level in m_nLevel; keep it for imageCount's default.
    const ResolutionLevel starting = m_state.m_nLevel;
    m_state.m_nLevel = level;
    LoggingReporter reporter;
    // Wraps the pack that is already open, which m_file keeps alive; a drained sequential device
    // could not be read a second time.
    const PackOpener reopen = [this]() -> std::unique_ptr<PackFile> {
        return std::make_unique<BorrowedPackFile>(*m_file);
    };
    const DecodeStatus status = DecodeLevel(m_state, reopen, reporter);
    // Put back before the status is looked at, so that a failed decode does not shift the image
    // numbers either.
    m_state.m_nLevel = starting;
    if (status != DecodeStatus::Ok) {
        Fail(QStringLiteral("%1: %2").arg(QLatin1String(LevelName(level)),
                                          QString::fromStdString(DescribeDecodeStatus(status))));
        return false;
    }
    const std::optional<DibView> dib = DibView::Of(m_state.m_pDib.get(), m_state.m_nDibSize);
    QImage picture = dib ? ToQImage(*dib) : QImage();
    if (picture.isNull()) {
        Fail(QStringLiteral("%1: out of memory for the picture").arg(QLatin1String(LevelName(level))));
        return false;
    }
    // The result has exactly the requested size, even where that changes the proportions.
    if (scaled && picture.size() != m_scaledSize)
        picture = picture.scaled(m_scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Added last, to the image handed out, so the texts do not depend on scaling to carry them
    // over.
    for (const auto& [key, value] : m_texts)
        picture.setText(key, value);
    *image = std::move(picture);
    return true;
}

QVariant CPcdImageHandler::option(ImageOption option) const
{
    switch (option) {
    case Size:
        if (!EnsureLoaded())
            return {};
        return DisplayedSize(m_level != 0 ? m_level : m_state.m_nLevel);
    case ScaledSize: return m_scaledSize;
    case ImageFormat: return QImage::Format_RGB888;
    case Description:
        if (!EnsureLoaded())
            return {};
        return DescriptionText();
    default: return {};
    }
}

void CPcdImageHandler::setOption(ImageOption option, const QVariant& value)
{
    if (option == ScaledSize)
        m_scaledSize = value.toSize();
}

bool CPcdImageHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ScaledSize || option == ImageFormat || option == Description;
}

// Image 0 is the starting level, the picture a viewer shows first; the other levels follow
// from the smallest up.
ResolutionLevel CPcdImageHandler::LevelOfImage(int imageNumber) const
{
    const ResolutionLevel starting = m_state.m_nLevel;
    if (imageNumber == 0)
        return starting;
    // Levels count from 1, and those from the starting level up move by one to close the gap it
    // leaves. With starting level 3 of 5, images 0 to 4 are levels 3, 1, 2, 4 and 5.
    return imageNumber < starting ? imageNumber : imageNumber + 1;
}

// The inverse of LevelOfImage: with starting level 3, level 2 is image 2 and level 4 is image 3.
int CPcdImageHandler::ImageOfLevel(ResolutionLevel level) const
{
    const ResolutionLevel starting = m_state.m_nLevel;
    if (level == starting)
        return 0;
    return level < starting ? level : level - 1;
}

int CPcdImageHandler::imageCount() const
{
    return EnsureLoaded() ? m_state.m_nMaxLevel : 0;
}

int CPcdImageHandler::currentImageNumber() const
{
    if (!EnsureLoaded())
        return -1;
    return m_level != 0 ? ImageOfLevel(m_level) : 0;
}

bool CPcdImageHandler::jumpToImage(int imageNumber)
{
    if (!EnsureLoaded() || imageNumber < 0 || imageNumber >= m_state.m_nMaxLevel)
        return false;
    // Image 0 is stored as its real level too, not as 0. read() leaves m_level alone, so reading
    // again gives the same image until a jump.
    m_level = LevelOfImage(imageNumber);
    return true;
}

bool CPcdImageHandler::jumpToNextImage()
{
    // After the last image the range check refuses and the selection stays. After a failed load
    // the number is -1, and jumpToImage(0) fails as well.
    return jumpToImage(currentImageNumber() + 1);
}

} // namespace mivo
