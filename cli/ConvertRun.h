// A whole run over the packs of the command line: conversion on a pool of workers, or
// the contents of each pack with --info.
#pragma once

#include "Console.h"
#include "Options.h"

namespace mivo::cli {

inline constexpr int kExitAllDone = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

int RunConversion(const Options& options, Console& console);
int RunInfo(const Options& options, Console& console);

} // namespace mivo::cli
