// Format names, kept apart from the writers so that naming a file links none of them.
#include "ImageFormat.h"

#include "TextCase.h"

namespace mivo {

std::optional<ImageFormat> ParseImageFormat(std::string_view name)
{
    if (EqualsIgnoringCase(name, "png"))
        return ImageFormat::Png;
    if (EqualsIgnoringCase(name, "bmp"))
        return ImageFormat::Bmp;
    if (EqualsIgnoringCase(name, "tiff") || EqualsIgnoringCase(name, "tif"))
        return ImageFormat::Tiff;
    if (EqualsIgnoringCase(name, "jpeg") || EqualsIgnoringCase(name, "jpg"))
        return ImageFormat::Jpeg;
    return std::nullopt;
}

std::string_view FormatExtension(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png: return ".png";
    case ImageFormat::Bmp: return ".bmp";
    case ImageFormat::Tiff: return ".tif";
    case ImageFormat::Jpeg: return ".jpg";
    }
    return "";
}

} // namespace mivo
