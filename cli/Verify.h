// mivo-convert --verify: the files a manifest lists, checked under the destination by
// their SHA-256.
#pragma once

#include "Console.h"
#include "Options.h"

namespace mivo::cli {

// Each problem on a line of its own, then the summary; kExitSomeFailed when any file is
// missing, changed or cannot be checked, or a line of the manifest is no good.
int RunVerify(const Options& options, Console& console);

} // namespace mivo::cli
