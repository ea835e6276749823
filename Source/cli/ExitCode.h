#pragma once

namespace valso::zodi::cli
{

/** The exit codes of `zodi`, documented for administrators' scripts. */
enum ExitCode
{
    done = 0,
    failed = 1,
    usageError = 2,
    updateAvailable = 3,
    interrupted = 130
};

} // namespace valso::zodi::cli
