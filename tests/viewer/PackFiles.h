// Test packs from our writer, made once per process, and the pictures they must show.
#pragma once

#include "DibImage.h"
#include "PackWriter.h"
#include "ResolutionLevel.h"
#include "YccToDib.h"

#include <QFile>
#include <QString>

#include <map>
#include <tuple>
#include <vector>

namespace mivo::test {

// Supplies packs to the document tests, together with the bitmap each should show. A pack is made
// on the first request for its level, orientation and seed, then kept; the returned reference
// stays valid because a map does not move its elements. The expected bitmap is converted straight
// from the planes stored with the pack, without going through a document.
inline const testpack::PhotoPack& PhotoPack(int highestLevel, uint8_t orientation = 0, uint32_t seed = 1)
{
    static std::map<std::tuple<int, uint8_t, uint32_t>, testpack::PhotoPack> cache;
    const auto key = std::make_tuple(highestLevel, orientation, seed);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, testpack::MakePhotoPack({highestLevel, orientation, seed})).first;
    return it->second;
}

// Empties an existing file first, so no old tail remains, and counts a partial write as a failure.
inline bool WriteFile(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// The DibImage that a level of the pack must turn into.
inline std::vector<uint8_t> ExpectedDib(const testpack::PhotoPack& pack, int level, uint8_t orientation)
{
    const auto [width, height] = LevelDisplayedSize(level, orientation);
    std::vector<uint8_t> dib(static_cast<size_t>(DibSize(width, height)));
    const auto& planes = pack.expected[static_cast<size_t>(level)].bytes;
    // A failed conversion gives an empty vector, which cannot equal a real picture.
    if (!ConvertYccToDib(planes.data(), static_cast<int32_t>(planes.size()), orientation, width, height, dib.data(),
                         static_cast<int32_t>(dib.size()), kDibPixelOffset, DibStride(width)))
        return {};
    return dib;
}

} // namespace mivo::test
