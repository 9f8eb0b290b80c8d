// The one entry that writes any format.
#include "ImageFormat.h"

#include "ImageWriters.h"

namespace mivo {

// Picks the writer for a format, runs it and turns a failed encoding into a FileError. The bitmap
// form of WriteImage wraps its view as an OutputPicture and calls the general form, which runs
// EncodeImage and, if that returns true, out.Commit. EncodeImage fills error when it refuses a
// picture or a writer gives up, but returns true when out itself has failed, so that Commit still
// runs with error untouched. Its true result alone therefore does not mean that the file is
// complete.
bool EncodeImage(OutputFile& out, ImageFormat format, const OutputPicture& picture, const WriteOptions& options,
                 std::vector<uint8_t>& rows, FileError& error)
{
    std::string problem;
    bool ok = false;
    // The callback, when set, wins over the fixed count and is asked once per picture, as its
    // encoding starts.
    const int threads = options.compressThreadsNow ? options.compressThreadsNow() : options.compressThreads;
    if (picture.planes && format != ImageFormat::Png && format != ImageFormat::Tiff) {
        error.code = kOtherFileError;
        error.cause = "only PNG and TIFF are made from the planes";
        return false;
    }
    // The plain PNG overload below takes no metadata, so the choice rests on this pointer rather
    // than on picture.metadata.
    const ImageMetadata* metadata = PresentMetadata(picture.metadata);
    switch (format) {
    case ImageFormat::Png:
        if (picture.planes)
            ok = WritePng(*picture.planes, picture.tag, threads, out, problem, metadata);
        else if (picture.tag == ColourTag::None && picture.dib && !metadata)
            ok = WritePng(*picture.dib, threads, out, problem);
        else
            ok = WritePng(picture.rows, picture.tag, threads, out, problem, metadata);
        break;
    case ImageFormat::Bmp:
        if (picture.dib)
            ok = WriteBmp(*picture.dib, out, problem);
        else
            problem = "BMP holds the display bitmap only";
        break;
    case ImageFormat::Tiff:
        ok = picture.planes ? WriteTiff(*picture.planes, picture.tag, threads, out, rows, problem, metadata)
                            : WriteTiff(picture.rows, picture.tag, threads, out, rows, problem, metadata);
        break;
    case ImageFormat::Jpeg:
        ok = WriteJpeg(picture.rows, picture.tag, options.jpegQuality, out, problem, metadata);
        break;
    }
    if (!ok && !out.Failed()) {
        // The format library gave up without a file error of its own.
        error.code = kOtherFileError;
        error.cause = problem.empty() ? "the image cannot be encoded" : problem;
        return false;
    }
    return true;
}

bool WriteImage(OutputFile& out, ImageFormat format, const OutputPicture& picture, const WriteOptions& options,
                std::vector<uint8_t>& rows, FileError& error)
{
    return EncodeImage(out, format, picture, options, rows, error) && out.Commit(error);
}

bool WriteImage(OutputFile& out, ImageFormat format, const DibView& dib, const WriteOptions& options,
                std::vector<uint8_t>& rows, FileError& error)
{
    // WriteBmp takes no tag. For PNG, the Srgb tag leads to the overload that adds colour chunks,
    // not to the untagged bitmap one.
    const ColourTag tag = format == ImageFormat::Bmp ? ColourTag::None : ColourTag::Srgb;
    return WriteImage(out, format, OutputPicture{PictureRows::OfDib(dib), tag, &dib}, options, rows, error);
}

} // namespace mivo
