// The information block of a loaded pack into the writers' metadata.
#include "PackMetadata.h"

namespace mivo {

namespace {

// Turns the information block at the front of a loaded pack into the metadata that the image
// writers take. LoadedPackInfo parses the block out of the loader's buffer; MetadataFor then
// copies its fields over, adds the output's own and reports flagged fields that came out without a
// value. Neither keeps state between calls.
std::optional<VersionNumber> Version(const std::optional<InfoVersion>& v)
{
    if (!v)
        return std::nullopt;
    return VersionNumber{v->major, v->minor};
}

// An absent field becomes an empty string, so from here on it looks the same as one that was
// present but empty.
std::string Text(const std::optional<std::string>& text)
{
    return text.value_or(std::string());
}

// Flagged fields that the reader could not keep at all.
void NoteDropped(const PackInfo& info, std::vector<std::string>& notices)
{
    const auto dropped = [&](InfoField field, bool present) {
        if (info.Flagged(field) && !present)
            notices.push_back("the information block's " + std::string(InfoFieldName(field)) +
                              " holds no valid value; left out");
    };
    dropped(InfoField::PixelSize, info.pixelSize.has_value());
    dropped(InfoField::Film, info.film.has_value());
    dropped(InfoField::ScannerVendor, info.scannerVendor.has_value());
    dropped(InfoField::ScannerProduct, info.scannerProduct.has_value());
    dropped(InfoField::FirmwareVersion, info.firmwareVersion.has_value());
    dropped(InfoField::FirmwareDate, info.firmwareDate.has_value());
    dropped(InfoField::SerialNumber, info.serialNumber.has_value());
    dropped(InfoField::Workstation, info.workstation.has_value());
    dropped(InfoField::Photofinisher, info.photofinisher.has_value());
}

} // namespace

PackInfo LoadedPackInfo(const PackLoaderState& state)
{
    // The buffer is reused from pack to pack and can be longer than the current file, so both
    // lengths are checked: bytes past m_nFileLength may not be this pack's. A pack too short for
    // the block gives an empty PackInfo.
    if (!state.m_pFileBuf || state.m_nFileBufSize < kPackInfoEnd || state.m_nFileLength < kPackInfoEnd)
        return {};
    return ReadPackInfo(std::span<const uint8_t>(state.m_pFileBuf.get(), static_cast<size_t>(kPackInfoEnd)));
}

ImageMetadata MetadataFor(const PackInfo& info, const PackOrigin& origin, ResolutionLevel level,
                          std::vector<std::string>* notices)
{
    ImageMetadata m;
    if (info.scanTime)
        m.scanTime = *info.scanTime;
    if (info.modificationTime)
        m.modificationTime = *info.modificationTime;
    // A code no table knows is kept as it is: the writers give it by its number.
    if (info.medium)
        m.medium = *info.medium;
    m.film = Text(info.film);
    m.scannerMake = Text(info.scannerVendor);
    m.scannerModel = Text(info.scannerProduct);
    m.firmwareVersion = Text(info.firmwareVersion);
    m.firmwareDate = Text(info.firmwareDate);
    m.serialNumber = Text(info.serialNumber);
    // The block counts in hundredths: 1250 becomes 12.5.
    if (info.pixelSize)
        m.pixelSize = *info.pixelSize / 100.0;
    m.workstation = Text(info.workstation);
    m.photofinisher = Text(info.photofinisher);
    if (info.sceneBalanceRevision)
        m.sceneBalanceRevision = Version(info.sceneBalanceRevision);
    if (info.sceneBalanceCommand)
        m.sceneBalanceCommand = *info.sceneBalanceCommand;
    m.specificationVersion = Version(info.specificationVersion);
    m.authoringRelease = Version(info.softwareRelease);
    // Comes before the blank test, so that a block whose flagged fields were all unusable still
    // gets its notices.
    if (notices)
        NoteDropped(info, *notices);
    // Tested before origin, software and level are set, since those do not depend on the block: an
    // empty block has to give empty metadata.
    if (m.Blank())
        return {};
    m.sourcePack = origin.packName;
    m.sourceDisc = origin.discName;
    m.sourceDiscPath = origin.discPath;
    m.software = SoftwareName();
    m.level = level;
    return m;
}

// A path that ends in a slash, such as "a/b/", gives an empty string.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace mivo
