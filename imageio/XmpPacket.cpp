// The XMP packet, written as text: the standard properties where XMP has one, the rest
// of the pack's fields in a namespace of our own.
#include "ImageMetadata.h"

#include <cstdio>

namespace mivo {

namespace {

// Builds the XMP text by appending to one string: the packet header if asked for, the opening
// elements, an element for each value that is present, the closing elements and the trailer.
// Properties holds that string by reference, so its calls must come between kOpening and kClosing.
// Blank metadata gives an empty string, which WriteXmpSidecar takes as nothing to write. The
// namespace prefixes declared in kOpening are the ones the property names use.
constexpr const char* kPacketBegin = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
constexpr const char* kPacketEnd = "<?xpacket end=\"w\"?>\n";
constexpr const char* kOpening = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                                 " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                                 "  <rdf:Description rdf:about=\"\"\n"
                                 "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
                                 "    xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"\n"
                                 "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n"
                                 "    xmlns:pcd=\"http://mivo.example/ns/pcd/1.0/\">\n";
constexpr const char* kClosing = "  </rdf:Description>\n"
                                 " </rdf:RDF>\n"
                                 "</x:xmpmeta>\n";

// Appends straight to the caller's string, which must outlive it. Values are passed through
// XmlText, but names are written as given, so they must be valid element names with a prefix that
// kOpening declares.
class Properties {
public:
    explicit Properties(std::string& out) : m_out(out) {}

    // An empty value is left out.
    void Add(const char* name, std::string_view value)
    {
        if (value.empty())
            return;
        m_out += "   <";
        m_out += name;
        m_out += '>';
        m_out += XmlText(value);
        m_out += "</";
        m_out += name;
        m_out += ">\n";
    }
    void AddNumber(const char* name, const std::optional<int>& value)
    {
        // Only an absent number is left out; a zero is written as "0".
        if (value)
            Add(name, std::to_string(*value));
    }
    void AddTime(const char* name, const std::optional<int64_t>& seconds)
    {
        if (seconds)
            Add(name, XmpTime(*seconds));
    }
    void AddVersion(const char* name, const std::optional<VersionNumber>& version)
    {
        // Two whole numbers with a point between, not a decimal fraction: major 2 and minor 10
        // give "2.10".
        if (version)
            Add(name, std::to_string(version->major) + "." + std::to_string(version->minor));
    }
    // A code by its name, or by its number when it has none.
    void AddCode(const char* name, const std::optional<int>& code, std::string_view (*nameOf)(int))
    {
        if (!code)
            return;
        const std::string_view known = nameOf(*code);
        // A code of 99 for which nameOf returns an empty name is written as "unknown (99)", so the
        // number is kept.
        Add(name, known.empty() ? "unknown (" + std::to_string(*code) + ")" : std::string(known));
    }

private:
    std::string& m_out;
};

// The scan time goes out twice, as the creation date and as the time of digitizing.
void AddStandardProperties(Properties& p, const ImageMetadata& m)
{
    p.AddTime("xmp:CreateDate", m.scanTime);
    p.Add("xmp:CreatorTool", m.software);
    p.AddTime("exif:DateTimeDigitized", m.scanTime);
    p.Add("tiff:Make", m.scannerMake);
    p.Add("tiff:Model", m.scannerModel);
}

void AddPackProperties(Properties& p, const ImageMetadata& m)
{
    p.Add("pcd:Film", m.film);
    p.AddCode("pcd:Medium", m.medium, MediumName);
    p.Add("pcd:ScannerFirmwareVersion", m.firmwareVersion);
    p.Add("pcd:ScannerFirmwareDate", m.firmwareDate);
    p.Add("pcd:ScannerSerialNumber", m.serialNumber);
    if (m.pixelSize) {
        char text[32];
        // Two decimals, so 11.5 becomes "11.50"; snprintf cuts a longer text to the buffer.
        std::snprintf(text, sizeof text, "%.2f", *m.pixelSize);
        p.Add("pcd:ScannerPixelSize", text);
    }
    p.Add("pcd:Workstation", m.workstation);
    p.Add("pcd:Photofinisher", m.photofinisher);
    p.AddVersion("pcd:SceneBalanceRevision", m.sceneBalanceRevision);
    p.AddCode("pcd:SceneBalanceCommand", m.sceneBalanceCommand, SceneBalanceName);
    p.AddVersion("pcd:SpecificationVersion", m.specificationVersion);
    p.AddVersion("pcd:AuthoringSoftwareRelease", m.authoringRelease);
    p.AddTime("pcd:PackModifyDate", m.modificationTime);
    p.Add("pcd:SourcePack", m.sourcePack);
    p.Add("pcd:SourceDisc", m.sourceDisc);
    p.Add("pcd:SourceDiscPath", m.sourceDiscPath);
}

} // namespace

std::string XmpPacket(const ImageMetadata& metadata, bool wrapped)
{
    if (metadata.Blank())
        return {};
    std::string out;
    // A starting capacity to spare reallocations, not a limit.
    out.reserve(2048);
    if (wrapped)
        out += kPacketBegin;
    out += kOpening;
    Properties properties(out);
    AddStandardProperties(properties, metadata);
    AddPackProperties(properties, metadata);
    out += kClosing;
    if (wrapped)
        out += kPacketEnd;
    return out;
}

bool WriteXmpSidecar(OutputFile& out, const ImageMetadata& metadata, FileError& error)
{
    // Without the xpacket lines, as the XMP is a file of its own here.
    const std::string packet = XmpPacket(metadata, false);
    // Nothing to say counts as success, and out is left without a Commit.
    if (packet.empty())
        return true;
    // A failed write stays in out for Commit to report.
    out.Write(reinterpret_cast<const uint8_t*>(packet.data()), static_cast<int64_t>(packet.size()));
    return out.Commit(error);
}

} // namespace mivo
