// Reading the metadata of written files back for the tests.
#include "MetadataReadBack.h"

#include "Utf8.h"

#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libexif/exif-tag.h>
#include <libexif/exif-utils.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

namespace mivo::test {

namespace {

// Fixed places make a rational from an EXIF block and a float from libtiff comparable as text:
// 72/1 and 72.0f both become "72.00".
std::string TwoPlaces(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// Bytes that are all printable as they are, else each in decimal.
std::string UndefinedBytes(const unsigned char* p, size_t n)
{
    // The flag starts false for an empty value, which then passes through the second loop and
    // comes out as an empty string.
    bool printable = n > 0;
    for (size_t i = 0; i < n; ++i)
        printable = printable && p[i] >= 0x20 && p[i] < 0x7F;
    // The bytes of a version such as "0232" are kept as text, while 1, 2, 3, 0 becomes "1 2 3 0".
    if (printable)
        return std::string(reinterpret_cast<const char*>(p), n);
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            text += ' ';
        text += std::to_string(p[i]);
    }
    return text;
}

// Turns one entry into text. Problems become marked values such as "<malformed>" and not errors,
// so they show up when a test compares the fields. For numbers, only the first component is given.
std::string EntryValue(const ExifEntry& e, ExifByteOrder order)
{
    const size_t unit = exif_format_get_size(e.format);
    // A size of 0 means a format libexif does not know. The length check must come before the
    // reads below, which take the entry's data on trust.
    if (!e.data || unit == 0 || e.size < unit * e.components)
        return "<malformed>";
    switch (e.format) {
    case EXIF_FORMAT_ASCII: {
        const auto* text = reinterpret_cast<const char*>(e.data);
        // The text ends at its first NUL; strnlen keeps the search inside the entry when there is
        // none.
        return std::string(text, strnlen(text, e.size));
    }
    case EXIF_FORMAT_SHORT: return std::to_string(exif_get_short(e.data, order));
    case EXIF_FORMAT_LONG: return std::to_string(exif_get_long(e.data, order));
    case EXIF_FORMAT_RATIONAL: {
        const ExifRational r = exif_get_rational(e.data, order);
        // 300/1 gives "300.00"; a denominator of 0 is named instead of being divided by.
        return r.denominator ? TwoPlaces(static_cast<double>(r.numerator) / r.denominator) : "<0 denominator>";
    }
    case EXIF_FORMAT_UNDEFINED: return UndefinedBytes(e.data, e.size);
    default: return "<format " + std::to_string(e.format) + ">";
    }
}

// Builds the key shared by all the readers here, such as "IFD0:Make". A tag without a name in that
// directory gets its number in decimal, and directories other than the main and EXIF ones share
// the prefix "Other:".
std::string FieldName(ExifIfd ifd, ExifTag tag)
{
    const char* name = exif_tag_get_name_in_ifd(tag, ifd);
    return std::string(ifd == EXIF_IFD_0 ? "IFD0:" : ifd == EXIF_IFD_EXIF ? "Exif:" : "Other:") +
           (name ? name : std::to_string(tag));
}

} // namespace

// The block must begin with the six bytes "Exif" and two NULs, by which libexif recognises it.
// Loading returns no status, so a damaged block shows only through missing or malformed fields.
ExifFields ReadExifBlock(const std::vector<uint8_t>& block)
{
    ExifFields fields;
    ExifData* data = exif_data_new();
    if (!data)
        return fields;
    // Nothing of libexif's own: no fixes, no tags dropped.
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_unset_option(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    // The options have to be unset before this call, because libexif applies them while it loads.
    exif_data_load_data(data, block.data(), static_cast<unsigned int>(block.size()));
    // Entry data stays in the byte order of the block, so EntryValue needs this to read numbers.
    const ExifByteOrder order = exif_data_get_byte_order(data);
    for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
        const ExifContent* content = data->ifd[ifd];
        for (unsigned int i = 0; content && i < content->count; ++i) {
            const ExifEntry& e = *content->entries[i];
            // A tag that occurs twice in a directory keeps its last value.
            fields[FieldName(static_cast<ExifIfd>(ifd), e.tag)] = EntryValue(e, order);
        }
    }
    // This frees the entries too; fields holds only copies made as strings.
    exif_data_unref(data);
    return fields;
}

// --- PNG --------------------------------------------------------------------------

namespace {

// libpng does not allow an error handler to return, so this one jumps back to the setjmp in
// ReadPngInfo after recording the failure.
void OnPngProblem(png_structp png, png_const_charp message)
{
    ADD_FAILURE() << "libpng: " << message;
    png_longjmp(png, 1);
}

// A warning fails the test, but returning lets libpng read on.
void OnPngWarning(png_structp /*png*/, png_const_charp message)
{
    ADD_FAILURE() << "libpng warns: " << message;
}

// Up to the image data only: what a reader has seen by then is what came before it.
bool ReadPngInfo(png_structp png, png_infop info, FILE* file, FileMetadata& m)
{
    // An error in any libpng call below comes back here with a nonzero value. What m had received
    // by then stays in it, and the caller still frees the libpng structures.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 count = 0;
    png_bytep exif = nullptr;
    if (png_get_eXIf_1(png, info, &count, &exif) && exif) {
        // The PNG chunk holds the EXIF data without the "Exif" header that JPEG puts before it, so
        // the six bytes are added for ReadExifBlock.
        std::vector<uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
        block.insert(block.end(), exif, exif + count);
        m.hasExif = true;
        m.exif = ReadExifBlock(block);
    }
    png_textp text = nullptr;
    int texts = 0;
    png_get_text(png, info, &text, &texts);
    // Only an uncompressed iTXt chunk counts as XMP; the same keyword in a tEXt or compressed
    // chunk is passed over. For iTXt, libpng gives the length in itxt_length and not in
    // text_length.
    for (int i = 0; i < texts; ++i)
        if (std::strcmp(text[i].key, "XML:com.adobe.xmp") == 0 && text[i].compression == PNG_ITXT_COMPRESSION_NONE)
            m.xmp.assign(text[i].text, text[i].itxt_length);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    // The chunk counts pixels per metre, so 300 dpi appears as about 11811. Without the chunk, the
    // field keeps its default.
    if (png_get_pHYs(png, info, &x, &y, &unit)) {
        EXPECT_EQ(x, y);
        EXPECT_EQ(unit, PNG_RESOLUTION_METER);
        m.pngPixelsPerMetre = x;
    }
    return true;
}

} // namespace

FileMetadata ReadPngMetadata(const std::string& path)
{
    FileMetadata m;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return m;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngProblem, OnPngWarning);
    // If either structure cannot be made, info is null and the reading is skipped;
    // png_destroy_read_struct accepts what is left.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info)
        m.read = ReadPngInfo(png, info, file.get(), m);
    png_destroy_read_struct(&png, &info, nullptr);
    return m;
}

// --- JPEG -------------------------------------------------------------------------

namespace {

// The libjpeg error manager must stay the first member: OnJpegError gets only a pointer to it and
// casts that to the whole struct to reach the jump buffer.
struct JpegErrors {
    jpeg_error_mgr mgr{};
    std::jmp_buf jump{};
};

// Replaces libjpeg's default handler, which would end the process. The message is not reported
// here; the caller sees only that read is false.
void OnJpegError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

bool StartsWith(const jpeg_saved_marker_ptr marker, const char* head, size_t size)
{
    // The length is compared first, so a marker shorter than the header is not read past its end.
    return marker->data_length >= size && std::memcmp(marker->data, head, size) == 0;
}

bool ReadJpegMarkers(jpeg_decompress_struct& cinfo, JpegErrors& errors, FILE* file, FileMetadata& m)
{
    // The jump target is set before jpeg_create_decompress, because that call can already raise an
    // error.
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    // libjpeg drops APP1 markers unless told to keep them, and must be told before the header is
    // read. 0xFFFF is enough for a marker of the greatest length.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    // Reading the header collects the markers that stand before the image data; no pixels are
    // decoded.
    jpeg_read_header(&cinfo, TRUE);
    // The written NUL and the literal's own terminator make sizeof 6, the full EXIF header. The
    // XMP header likewise includes its terminator: 28 characters and a NUL, 29 bytes.
    static constexpr char kExif[] = "Exif\0";
    static constexpr char kXmp[] = "http://ns.adobe.com/xap/1.0/";
    for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
        if (StartsWith(marker, kExif, sizeof kExif)) {
            EXPECT_FALSE(m.hasExif) << "two EXIF markers";
            m.hasExif = true;
            // The marker is passed with its header, since ReadExifBlock expects it.
            m.exif = ReadExifBlock(std::vector<uint8_t>(marker->data, marker->data + marker->data_length));
        } else if (StartsWith(marker, kXmp, sizeof kXmp)) {
            EXPECT_TRUE(m.xmp.empty()) << "two XMP markers";
            // The packet is what follows the 29 header bytes, and it has no terminator, so its
            // length is worked out from the marker's.
            m.xmp.assign(reinterpret_cast<const char*>(marker->data) + sizeof kXmp, marker->data_length - sizeof kXmp);
        }
    }
    // Unit 1 means dots per inch. With another unit, or no JFIF marker, the field keeps its
    // default.
    if (cinfo.saw_JFIF_marker && cinfo.density_unit == 1) {
        EXPECT_EQ(cinfo.X_density, cinfo.Y_density);
        m.jfifDensity = cinfo.X_density;
    }
    return true;
}

} // namespace

FileMetadata ReadJpegMetadata(const std::string& path)
{
    FileMetadata m;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return m;
    }
    // Zeroed so that jpeg_destroy_decompress can be called even if creating the object failed.
    jpeg_decompress_struct cinfo{};
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.mgr);
    // This must follow jpeg_std_error, which fills in all the handlers and would overwrite it.
    errors.mgr.error_exit = OnJpegError;
    m.read = ReadJpegMarkers(cinfo, errors, file.get(), m);
    jpeg_destroy_decompress(&cinfo);
    return m;
}

// --- TIFF -------------------------------------------------------------------------

namespace {

// libtiff owns the text it points to, so it is copied into the map. A tag that is absent leaves no
// entry.
void GetText(TIFF* tif, ExifIfd ifd, ExifTag name, uint32_t tag, ExifFields& fields)
{
    const char* text = nullptr;
    if (TIFFGetField(tif, tag, &text) && text)
        fields[FieldName(ifd, name)] = text;
}

void GetShort(TIFF* tif, ExifIfd ifd, ExifTag name, uint32_t tag, ExifFields& fields)
{
    // TIFFGetField takes untyped arguments, so the variable must have exactly the type libtiff
    // writes for the tag; a narrower or wider one would be filled wrongly.
    uint16_t v = 0;
    if (TIFFGetField(tif, tag, &v))
        fields[FieldName(ifd, name)] = std::to_string(v);
}

// Stores the TIFF tags under the names ReadExifBlock gives the same fields, so tests can compare
// the formats with one another. TIFFGetField reports only tags that are set, without filling in
// defaults.
void GetMainFields(TIFF* tif, ExifFields& fields)
{
    GetText(tif, EXIF_IFD_0, EXIF_TAG_MAKE, TIFFTAG_MAKE, fields);
    GetText(tif, EXIF_IFD_0, EXIF_TAG_MODEL, TIFFTAG_MODEL, fields);
    GetText(tif, EXIF_IFD_0, EXIF_TAG_SOFTWARE, TIFFTAG_SOFTWARE, fields);
    GetText(tif, EXIF_IFD_0, EXIF_TAG_DATE_TIME, TIFFTAG_DATETIME, fields);
    GetShort(tif, EXIF_IFD_0, EXIF_TAG_ORIENTATION, TIFFTAG_ORIENTATION, fields);
    GetShort(tif, EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT, TIFFTAG_RESOLUTIONUNIT, fields);
    for (auto [name, tag] : {std::pair{EXIF_TAG_X_RESOLUTION, TIFFTAG_XRESOLUTION},
                             std::pair{EXIF_TAG_Y_RESOLUTION, TIFFTAG_YRESOLUTION}}) {
        // libtiff hands over these rationals as float; TwoPlaces brings them to the same text as
        // an EXIF rational.
        float v = 0;
        if (TIFFGetField(tif, tag, &v))
            fields[FieldName(EXIF_IFD_0, name)] = TwoPlaces(v);
    }
}

// Every field the EXIF directory holds: each one known here is named, and any other
// shows up as unread.
void GetExifFields(TIFF* tif, ExifFields& fields)
{
    GetText(tif, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED, EXIFTAG_DATETIMEDIGITIZED, fields);
    GetText(tif, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, EXIFTAG_DATETIMEORIGINAL, fields);
    GetText(tif, EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_DIGITIZED, EXIFTAG_OFFSETTIMEDIGITIZED, fields);
    GetShort(tif, EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, EXIFTAG_COLORSPACE, fields);
    // A single byte, written in decimal as UndefinedBytes writes an unprintable one: 3 gives "3".
    uint8_t source = 0;
    if (TIFFGetField(tif, EXIFTAG_FILESOURCE, &source))
        fields[FieldName(EXIF_IFD_EXIF, EXIF_TAG_FILE_SOURCE)] = std::to_string(source);
    for (auto [name, tag] : {std::pair{EXIF_TAG_EXIF_VERSION, EXIFTAG_EXIFVERSION},
                             std::pair{EXIF_TAG_FLASH_PIX_VERSION, EXIFTAG_FLASHPIXVERSION}}) {
        const uint8_t* version = nullptr;
        // The versions are four bytes without a terminator, so the length is given here.
        if (TIFFGetField(tif, tag, &version) && version)
            fields[FieldName(EXIF_IFD_EXIF, name)] = UndefinedBytes(version, 4);
    }
    // The map already holds the main directory's fields, so only keys of the EXIF directory are
    // counted.
    const size_t read = static_cast<size_t>(std::count_if(fields.begin(), fields.end(), [](const auto& f) {
        return f.first.starts_with("Exif:");
    }));
    // With 8 tags in the directory and 7 read, "Exif:unread" becomes "1", an entry that a
    // comparison with the expected fields will not match.
    if (static_cast<size_t>(TIFFGetTagListCount(tif)) != read)
        fields["Exif:unread"] = std::to_string(TIFFGetTagListCount(tif) - static_cast<int>(read));
}

// Serves for errors and warnings alike, so either one fails the test. Returning 1 tells libtiff
// that the message is dealt with and must not go on to the global handler.
int OnTiffError(TIFF* /*tif*/, void* /*user*/, const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    ADD_FAILURE() << "libtiff: " << (module ? module : "") << ": " << text;
    return 1;
}

} // namespace

FileMetadata ReadTiffMetadata(const std::string& path)
{
    FileMetadata m;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffError, nullptr);
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpenExt(path.c_str(), "r", options), TIFFClose);
    // libtiff has copied the handlers by now, so the options can go whether or not the file was
    // opened.
    TIFFOpenOptionsFree(options);
    if (!tif) {
        ADD_FAILURE() << path << ": cannot open";
        return m;
    }
    m.read = true;
    // The main tags and the XMP packet must be read before TIFFReadEXIFDirectory, which makes the
    // EXIF directory the current one for the TIFFGetField calls after it.
    GetMainFields(tif.get(), m.exif);
    uint32_t size = 0;
    const char* packet = nullptr;
    // The packet comes with its size and need not end in a NUL.
    if (TIFFGetField(tif.get(), TIFFTAG_XMLPACKET, &size, &packet) && packet)
        m.xmp.assign(packet, size);
    toff_t exifOffset = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_EXIFIFD, &exifOffset)) {
        // Set as soon as the main directory points to an EXIF one, even if that turns out to be
        // unreadable.
        m.hasExif = true;
        if (TIFFReadEXIFDirectory(tif.get(), exifOffset))
            GetExifFields(tif.get(), m.exif);
        else
            ADD_FAILURE() << path << ": the EXIF directory cannot be read";
    }
    return m;
}

// --- XMP --------------------------------------------------------------------------

namespace {

// Names a namespace by its URI and not by the prefix the packet happens to use, so a change of
// prefix does not alter the property names. An unknown URI is kept in braces, and no namespace
// gives "{}".
std::string PrefixOf(const xmlNs* ns)
{
    static const std::map<std::string, std::string> kPrefixes = {
        {"http://ns.adobe.com/xap/1.0/", "xmp"},
        {"http://ns.adobe.com/exif/1.0/", "exif"},
        {"http://ns.adobe.com/tiff/1.0/", "tiff"},
        {"http://mivo.example/ns/pcd/1.0/", "pcd"},
    };
    const std::string href = ns && ns->href ? reinterpret_cast<const char*>(ns->href) : "";
    const auto known = kPrefixes.find(href);
    if (known != kPrefixes.end())
        return known->second;
    std::string unknown = "{";
    unknown += href;
    unknown += '}';
    return unknown;
}

// Accepts null and answers false, so ParseXmp can pass on the result of a failed step without
// checking it.
bool Is(const xmlNode* node, const char* href, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), href) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Skips the white space and comments that libxml keeps as nodes between elements; null when no
// element follows.
const xmlNode* FirstElement(const xmlNode* node)
{
    while (node && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

} // namespace

// Gives nothing when the packet is not well-formed XML, but a map with the single key
// "<structure>" when the XML is sound and the expected nesting is absent. Tests can tell the two
// apart.
std::optional<std::map<std::string, std::string>> ParseXmp(const std::string& packet)
{
    xmlDoc* doc = xmlReadMemory(packet.data(), static_cast<int>(packet.size()), "packet.xmp", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return std::nullopt;
    static constexpr const char* kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    std::map<std::string, std::string> properties;
    const xmlNode* meta = xmlDocGetRootElement(doc);
    // Each step gives null unless the element before it was the expected one, so one check of the
    // description covers the whole chain.
    const xmlNode* rdf = Is(meta, "adobe:ns:meta/", "xmpmeta") ? FirstElement(meta->children) : nullptr;
    const xmlNode* description = Is(rdf, kRdf, "RDF") ? FirstElement(rdf->children) : nullptr;
    if (Is(description, kRdf, "Description")) {
        // Only child elements of the first rdf:Description are read, not its attributes. A
        // property with a list inside gives the text of its items joined together, white space
        // included.
        for (const xmlNode* p = FirstElement(description->children); p; p = FirstElement(p->next)) {
            // libxml allocates this copy, which has to be released with xmlFree once the string is
            // made.
            xmlChar* text = xmlNodeGetContent(p);
            properties[PrefixOf(p->ns) + ":" + reinterpret_cast<const char*>(p->name)] =
                text ? reinterpret_cast<const char*>(text) : "";
            xmlFree(text);
        }
    } else {
        properties["<structure>"] = "no x:xmpmeta/rdf:RDF/rdf:Description";
    }
    xmlFreeDoc(doc);
    return properties;
}

// --- ExifTool ---------------------------------------------------------------------

namespace {

// Just enough JSON for ExifTool's: one array of objects, whose members are kept by
// name when they are plain values, strings decoded.
class Json {
public:
    explicit Json(const std::string& text) : m_text(text) {}

    // Reads as far as the end of the first object and ignores what follows. From [{"A": 1, "B":
    // "x"}] it gives A as "1" and B as "x"; text that breaks off gives nothing.
    std::optional<std::map<std::string, std::string>> FirstObject()
    {
        std::map<std::string, std::string> members;
        if (!Take('[') || !Take('{'))
            return std::nullopt;
        while (!Take('}')) {
            // The result is not checked, because no comma stands before the first member.
            Take(',');
            std::string key;
            std::string value;
            if (!String(key) || !Take(':') || !Value(value))
                return std::nullopt;
            members[key] = value;
        }
        return members;
    }

private:
    void Space()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }
    // Skips white space, then moves on only if the character matches. A failed Take therefore
    // leaves that character for the next attempt.
    bool Take(char c)
    {
        Space();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool Hex4(uint32_t& v)
    {
        if (m_at + 4 > m_text.size())
            return false;
        v = static_cast<uint32_t>(std::strtoul(m_text.substr(m_at, 4).c_str(), nullptr, 16));
        m_at += 4;
        return true;
    }
    // Called with the position just after the backslash; String has made sure that a character is
    // there.
    bool Escape(std::string& out)
    {
        const char c = m_text[m_at++];
        // The two strings match by position: "n" is at index 5 of the first, and index 5 of the
        // second is the newline.
        static const std::string kFrom = "\"\\/bfnrt";
        static const std::string kTo = "\"\\/\b\f\n\r\t";
        if (const size_t k = kFrom.find(c); k != std::string::npos) {
            out += kTo[k];
            return true;
        }
        uint32_t u = 0;
        if (c != 'u' || !Hex4(u))
            return false;
        // A character beyond 0xFFFF is written as two escapes, of which this is the first. For
        // D83D and DE00 the sum below is 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (u >= 0xD800 && u < 0xDC00) {
            uint32_t low = 0;
            if (m_text.compare(m_at, 2, "\\u") != 0)
                return false;
            m_at += 2;
            if (!Hex4(low))
                return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, static_cast<char32_t>(u));
        return true;
    }
    // White space is skipped only before the opening quote. Bytes inside the string are copied as
    // they are, so UTF-8 text passes through unchanged, and a string without a closing quote
    // fails.
    bool String(std::string& out)
    {
        if (!Take('"'))
            return false;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"')
                return true;
            if (c != '\\')
                out += c;
            else if (m_at >= m_text.size() || !Escape(out))
                return false;
        }
        return false;
    }
    // A nested object or array is kept as "<nested>".
    bool Value(std::string& out)
    {
        Space();
        if (m_at >= m_text.size())
            return false;
        if (m_text[m_at] == '"')
            return String(out);
        if (m_text[m_at] == '{' || m_text[m_at] == '[') {
            // Both kinds of bracket share one depth count, and the value ends where it returns to
            // 0. Brackets inside strings must not count, hence inString.
            int depth = 0;
            bool inString = false;
            for (; m_at < m_text.size(); ++m_at) {
                const char c = m_text[m_at];
                if (inString) {
                    // The character after a backslash is jumped over, so that an escaped quote
                    // does not end the string.
                    m_at += c == '\\' ? 1 : 0;
                    inString = c != '"';
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if ((c == '}' || c == ']') && --depth == 0) {
                    ++m_at;
                    out = "<nested>";
                    return true;
                }
            }
            return false;
        }
        // Numbers, true, false and null are kept as the text found, up to the next comma, bracket
        // or white space. An empty value counts as an error.
        const size_t start = m_at;
        while (m_at < m_text.size() && std::strchr(",}] \n\r\t", m_text[m_at]) == nullptr)
            ++m_at;
        out = m_text.substr(start, m_at - start);
        return !out.empty();
    }

    // Only a reference, so the text must outlive the Json object.
    const std::string& m_text;
    size_t m_at = 0;
};

// Searches the folders of PATH in order and gives the first executable match, or an empty path
// when the tool is not installed.
std::filesystem::path FindExifTool()
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path candidate = std::filesystem::path(dir) / "exiftool";
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

// No value means that ExifTool is not installed, so a test can skip. A failed run or unreadable
// output is recorded as a test failure instead.
std::optional<std::map<std::string, std::string>> ExifToolReading(const std::string& path)
{
    // Searched for once per process; later calls use the same answer.
    static const std::filesystem::path exiftool = FindExifTool();
    if (exiftool.empty())
        return std::nullopt;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // -j asks for JSON, -G1 puts the group before each name, as in "IFD0:Make", and -n gives plain
    // numbers in place of descriptions.
    const ProcessResult run = RunProcess({exiftool.string(), "-j", "-G1", "-n", path}, {"PATH=/usr/bin:/bin"},
                                         folder, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::optional<std::map<std::string, std::string>> members = Json(run.out).FirstObject();
    EXPECT_TRUE(members) << "not JSON of ExifTool's kind:\n" << run.out;
    // After unreadable output an empty map is returned, because no value is reserved for the
    // missing tool.
    return members ? members : std::map<std::string, std::string>{};
}

} // namespace mivo::test
