// BMP: the DibImage is already a bitmap file.
#include "ImageWriters.h"

namespace mivo {

bool WriteBmp(const DibView& dib, OutputFile& out, std::string& /*problem*/)
{
    return out.Write(dib.bytes, dib.size);
}

} // namespace mivo
