// SIGINT, SIGTERM and SIGHUP end a run between packs instead of in the middle of one.
#pragma once

namespace mivo::cli {

// Also makes SIGXFSZ and SIGPIPE plain write errors (EFBIG, EPIPE) of the file or stream
// concerned. A second interrupt ends the process at once.
void InstallInterruptHandlers();

// The signal that asked the run to stop, or 0.
int InterruptSignal();

} // namespace mivo::cli
