// The EXIF block of PNG and JPEG files, put together by libexif.
#include "ColourProfiles.h"
#include "ImageMetadata.h"

#include <libexif/exif-data.h>
#include <libexif/exif-entry.h>
#include <libexif/exif-mem.h>
#include <libexif/exif-utils.h>

#include <cstring>

namespace mivo {

namespace {

// Serves both as the block's own byte order and as the order each number is stored in, so the two
// can't disagree. A value stored in another order would be read with its bytes swapped.
constexpr ExifByteOrder kOrder = EXIF_BYTE_ORDER_INTEL;
constexpr uint16_t kTopLeft = 1;
constexpr uint16_t kInch = 2;
constexpr uint16_t kSrgb = 1;
// EXIF's value for any colour space other than sRGB.
constexpr uint16_t kUncalibrated = 0xFFFF;
// 2.31 is the first version with the time offsets.
constexpr char kExifVersion[4] = {'0', '2', '3', '1'};
constexpr char kFlashpixVersion[4] = {'0', '1', '0', '0'};
constexpr const char* kUtc = "+00:00";
// JPEG's: Y, Cb, Cr, with the chroma samples centred between the luma ones (JFIF's siting).
constexpr uint8_t kYCbCr[4] = {1, 2, 3, 0};
constexpr uint16_t kCentred = 1;

// Gathers entries in libexif's directories and turns them into bytes in Save. Failure is sticky:
// the adding methods return nothing, a failed allocation sets m_failed, and Save then gives an
// empty block, so a caller checks once at the end. Add doesn't look for an entry with the same
// tag, so each tag should be added once.
class ExifBuilder {
public:
    // When either allocation fails m_data is null, which makes m_failed start out true.
    ExifBuilder() : m_mem(exif_mem_new_default()), m_data(m_mem ? exif_data_new_mem(m_mem) : nullptr)
    {
        if (m_data) {
            // No entries of libexif's own choosing: the block holds what we put in.
            exif_data_unset_option(m_data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
            // Set while the directories are still empty, before any value is stored in this order.
            exif_data_set_byte_order(m_data, kOrder);
        }
    }
    ~ExifBuilder()
    {
        if (m_data)
            exif_data_unref(m_data);
        if (m_mem)
            exif_mem_unref(m_mem);
    }
    // The two raw pointers are released in the destructor, so a copy would release them twice.
    ExifBuilder(const ExifBuilder&) = delete;
    ExifBuilder& operator=(const ExifBuilder&) = delete;

    // Printable ASCII and its NUL; an empty text is left out.
    void Ascii(ExifIfd ifd, ExifTag tag, std::string_view text)
    {
        // Sizes come from the converted text, not from the input: a two-byte UTF-8 letter becomes
        // a single '?', and with the NUL makes 2 components.
        const std::string ascii = ExifAscii(text);
        if (ascii.empty())
            return;
        if (unsigned char* p = Add(ifd, tag, EXIF_FORMAT_ASCII, ascii.size() + 1))
            std::memcpy(p, ascii.c_str(), ascii.size() + 1);
    }
    void Short(ExifIfd ifd, ExifTag tag, uint16_t value)
    {
        if (unsigned char* p = Add(ifd, tag, EXIF_FORMAT_SHORT, 1))
            exif_set_short(p, kOrder, value);
    }
    void Long(ExifIfd ifd, ExifTag tag, uint32_t value)
    {
        if (unsigned char* p = Add(ifd, tag, EXIF_FORMAT_LONG, 1))
            exif_set_long(p, kOrder, value);
    }
    void Rational(ExifIfd ifd, ExifTag tag, const Resolution& value)
    {
        // One component is a pair of 32-bit numbers, 8 bytes in all.
        if (unsigned char* p = Add(ifd, tag, EXIF_FORMAT_RATIONAL, 1))
            exif_set_rational(p, kOrder, ExifRational{value.numerator, value.denominator});
    }
    // The size doubles as the component count, since a component of this format is one byte.
    void Undefined(ExifIfd ifd, ExifTag tag, const void* bytes, size_t size)
    {
        if (unsigned char* p = Add(ifd, tag, EXIF_FORMAT_UNDEFINED, size))
            std::memcpy(p, bytes, size);
    }

    // "Exif\0\0" and the TIFF structure; empty when anything failed.
    std::vector<uint8_t> Save()
    {
        std::vector<uint8_t> block;
        unsigned char* bytes = nullptr;
        unsigned int size = 0;
        // Also covers a null m_data, so the save below always has data to work on.
        if (m_failed)
            return block;
        // libexif allocates the result and hands it over, hence the copy into the vector and the
        // free through the same allocator.
        exif_data_save_data(m_data, &bytes, &size);
        // A result with nothing after the 6-byte header holds no TIFF structure and counts as a
        // failure.
        if (bytes && size > kExifHeaderSize)
            block.assign(bytes, bytes + size);
        exif_mem_free(m_mem, bytes);
        return block;
    }

private:
    // The entry's bytes to fill in; null when memory ran out.
    unsigned char* Add(ExifIfd ifd, ExifTag tag, ExifFormat format, size_t components)
    {
        // A null m_data falls through to the failure branch below, as a failed allocation does.
        ExifEntry* entry = m_data ? exif_entry_new_mem(m_mem) : nullptr;
        const size_t size = components * exif_format_get_size(format);
        unsigned char* bytes = entry ? static_cast<unsigned char*>(exif_mem_alloc(m_mem, size)) : nullptr;
        if (!bytes) {
            // The entry has no data yet, so dropping its only reference is all the clean-up
            // needed.
            if (entry)
                exif_entry_unref(entry);
            m_failed = true;
            return nullptr;
        }
        entry->tag = tag;
        entry->format = format;
        entry->components = components;
        entry->size = static_cast<unsigned int>(size);
        // From here the entry owns the bytes and frees them with itself, which is why they must
        // come from the allocator the entry was made with.
        entry->data = bytes;
        exif_content_add_entry(m_data->ifd[ifd], entry);
        exif_entry_unref(entry); // the directory holds it now
        return bytes;
    }

    ExifMem* m_mem;
    ExifData* m_data;
    // Initialised from m_data, so it must stay declared after it: members are set in declaration
    // order.
    bool m_failed = m_data == nullptr;
};

} // namespace

std::vector<uint8_t> ExifBlock(const ImageMetadata& metadata, ColourTag tag, const JpegExif* jpeg)
{
    // Tested before anything is added, because the software name or the orientation alone would
    // otherwise produce a block.
    if (metadata.Blank())
        return {};
    ExifBuilder exif;
    exif.Ascii(EXIF_IFD_0, EXIF_TAG_MAKE, metadata.scannerMake);
    exif.Ascii(EXIF_IFD_0, EXIF_TAG_MODEL, metadata.scannerModel);
    exif.Ascii(EXIF_IFD_0, EXIF_TAG_SOFTWARE, metadata.software);
    exif.Short(EXIF_IFD_0, EXIF_TAG_ORIENTATION, kTopLeft); // the pixels are already turned
    // There is a single pixel size, so both axes get the same fraction. The unit is written only
    // with them, as it means nothing alone.
    if (const std::optional<Resolution> r = LevelResolution(metadata)) {
        exif.Rational(EXIF_IFD_0, EXIF_TAG_X_RESOLUTION, *r);
        exif.Rational(EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION, *r);
        exif.Short(EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, kInch);
    }
    exif.Undefined(EXIF_IFD_EXIF, EXIF_TAG_EXIF_VERSION, kExifVersion, sizeof kExifVersion);
    exif.Undefined(EXIF_IFD_EXIF, EXIF_TAG_FLASH_PIX_VERSION, kFlashpixVersion, sizeof kFlashpixVersion);
    // The disc holds when the picture was scanned, not when it was taken.
    const std::string scanned = metadata.scanTime ? ExifTime(*metadata.scanTime) : std::string();
    // A scan time outside 1970..9999 gives an empty text. The offset is then left out too, as it
    // would qualify a missing time.
    if (!scanned.empty()) {
        exif.Ascii(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED, scanned);
        exif.Ascii(EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_DIGITIZED, kUtc);
    }
    // Without a colour tag the field is absent, rather than claiming a colour space nobody stated.
    if (tag != ColourTag::None)
        exif.Short(EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, tag == ColourTag::Srgb ? kSrgb : kUncalibrated);
    // A synthetic image or an unknown code has no file source, and the field is left out.
    if (const std::optional<int> source = metadata.medium ? FileSourceFor(*metadata.medium) : std::nullopt) {
        const auto byte = static_cast<uint8_t>(*source);
        exif.Undefined(EXIF_IFD_EXIF, EXIF_TAG_FILE_SOURCE, &byte, 1);
    }
    if (jpeg) {
        exif.Short(EXIF_IFD_0, EXIF_TAG_YCBCR_POSITIONING, kCentred);
        exif.Undefined(EXIF_IFD_EXIF, EXIF_TAG_COMPONENTS_CONFIGURATION, kYCbCr, sizeof kYCbCr);
        exif.Long(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, jpeg->width);
        exif.Long(EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, jpeg->height);
    }
    // A failure in any of the calls above shows up here, as an empty block.
    return exif.Save();
}

} // namespace mivo
