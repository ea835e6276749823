#pragma once

#include "cli/CommandLineOptions.h"

namespace valso::zodi::cli
{

/** The installation choices of a `zodi` run: the app's settings file as the defaults, the
    run's options over them. The settings file is only read, never written.
*/
class InstallationDefaults
{
public:
    InstallationDefaults() = delete;

    /** The choices in the app's settings file (the app's defaults when it has none). */
    static InstallerService::InstallationPreferences fromSettings();

    /** fromSettings() with the options given on the command line applied. */
    static InstallerService::InstallationPreferences forRun (const CommandLineOptions& options);
};

} // namespace valso::zodi::cli
