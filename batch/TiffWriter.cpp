// TIFF through libtiff: RGB, deflate with horizontal differencing, lossless.
#include "ImageWriters.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace mivo {

namespace {

// Writes a bitmap as an RGB TIFF by giving libtiff callbacks that read, write and seek in the
// caller's OutputFile, so libtiff opens no file itself. WriteTiff sets the tags, then swaps the
// rows from BGR to RGB one strip at a time in the caller's buffer and hands each strip over for
// compression. Messages from libtiff end up in the caller's problem string. The Client that links
// the callbacks to the output lives on WriteTiff's stack, so the TIFF must be closed before that
// returns.
constexpr int kBitsPerSample = 8;
constexpr int kSamplesPerPixel = 3;
constexpr int kDeflateLevel = 1;     // libdeflate's fastest; differencing does most of the work
constexpr int64_t kStripBytes = 1 << 18; // larger strips compress better, fewer of them to index
constexpr size_t kMessageSize = 256;

struct Client {
    OutputFile* out;
    std::string* problem;
};

tmsize_t ReadProc(thandle_t h, void* data, tmsize_t size)
{
    return static_cast<tmsize_t>(static_cast<Client*>(h)->out->Read(static_cast<uint8_t*>(data), size));
}

tmsize_t WriteProc(thandle_t h, void* data, tmsize_t size)
{
    // libtiff expects the number of bytes written, so a failure has to be -1 and not false.
    return static_cast<Client*>(h)->out->Write(static_cast<const uint8_t*>(data), size) ? size : -1;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence)
{
    const int64_t r = static_cast<Client*>(h)->out->Seek(static_cast<int64_t>(offset), whence);
    return r < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(r);
}

int CloseProc(thandle_t /*h*/)
{
    return 0; // the OutputFile closes itself on Commit
}

toff_t SizeProc(thandle_t h)
{
    const int64_t r = static_cast<Client*>(h)->out->Size();
    return r < 0 ? 0 : static_cast<toff_t>(r);
}

// 0 says that the file cannot be mapped, which makes libtiff use ReadProc instead.
int MapProc(thandle_t /*h*/, void** /*base*/, toff_t* /*size*/)
{
    return 0;
}

void UnmapProc(thandle_t /*h*/, void* /*base*/, toff_t /*size*/) {}

int OnError(TIFF* /*tif*/, void* user, const char* /*module*/, const char* format, va_list args)
{
    auto* problem = static_cast<std::string*>(user);
    // The first message is kept, since later ones tend to follow from it. Text beyond the buffer
    // is cut off.
    if (problem->empty()) {
        char text[kMessageSize];
        std::vsnprintf(text, sizeof text, format, args);
        *problem = text;
    }
    return 1; // handled: nothing goes to stderr
}

int OnWarning(TIFF* /*tif*/, void* /*user*/, const char* /*module*/, const char* /*format*/, va_list /*args*/)
{
    return 1;
}

bool SetFields(TIFF* tif, const DibView& dib, uint32_t rowsPerStrip)
{
    // The compression must be set before the predictor and the deflate level: libtiff knows those
    // two tags only once the codec is chosen. The chain stops at the first field refused.
    return TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(dib.width)) &&
           TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(dib.height)) &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, kBitsPerSample) &&
           TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, kSamplesPerPixel) &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
           TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
           TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
           TIFFSetField(tif, TIFFTAG_ZIPQUALITY, kDeflateLevel) &&
           TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
}

} // namespace

bool WriteTiff(const DibView& dib, OutputFile& out, std::vector<uint8_t>& rows, std::string& problem)
{
    const int64_t rowBytes = int64_t{kSamplesPerPixel} * dib.width;
    // Whole rows up to the strip size, but at least one and no more than the picture has. At 3072
    // pixels a row takes 9216 bytes, and 262144 / 9216 gives 28 rows.
    const auto rowsPerStrip = static_cast<int32_t>(std::clamp<int64_t>(kStripBytes / rowBytes, 1, dib.height));
    rows.resize(static_cast<size_t>(rowBytes * rowsPerStrip));

    Client client{&out, &problem};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        problem = "out of memory";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &problem);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, nullptr);
    TIFF* tif = TIFFClientOpenExt(out.Path().c_str(), "w", &client, ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, options);
    // The options are needed only while opening, so they are freed whether or not that worked.
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;

    bool ok = SetFields(tif, dib, static_cast<uint32_t>(rowsPerStrip));
    for (int32_t top = 0, strip = 0; ok && top < dib.height; top += rowsPerStrip, ++strip) {
        // The last strip may be shorter: 2048 rows in strips of 28 leave 4 for strip 73. Only its
        // real rows are passed on.
        const int32_t n = std::min(rowsPerStrip, dib.height - top);
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* bgr = dib.DisplayRow(top + i);
            uint8_t* rgb = rows.data() + i * rowBytes;
            for (int32_t x = 0; x < dib.width; ++x) {
                rgb[3 * x] = bgr[3 * x + 2];
                rgb[3 * x + 1] = bgr[3 * x + 1];
                rgb[3 * x + 2] = bgr[3 * x];
            }
        }
        ok = TIFFWriteEncodedStrip(tif, static_cast<uint32_t>(strip), rows.data(), n * rowBytes) >= 0;
    }
    // TIFFClose returns nothing, so flushing first is how a failure to write the remaining data or
    // the directory gets noticed.
    ok = ok && TIFFFlush(tif) == 1;
    TIFFClose(tif);
    return ok && !out.Failed();
}

} // namespace mivo
