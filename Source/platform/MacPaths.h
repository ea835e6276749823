#pragma once

namespace valso::zodi::MacPaths
{

// The fixed macOS paths the installer relies on. Each is named here once and always
// resolved through SystemPaths::resolve before use.
inline constexpr const char* diskImageTool = "/usr/bin/hdiutil";
inline constexpr const char* packageTool = "/usr/sbin/pkgutil";
inline constexpr const char* scriptingHost = "/usr/bin/osascript";
inline constexpr const char* copyTool = "/usr/bin/ditto";
inline constexpr const char* packageInstaller = "/usr/sbin/installer";
inline constexpr const char* systemPluginRoot = "/Library/Audio/Plug-Ins";
inline constexpr const char* systemAudioUnitBundle = "/Library/Audio/Plug-Ins/Components/Quorla.component";
inline constexpr const char* systemVst3Bundle = "/Library/Audio/Plug-Ins/VST3/Quorla.vst3";
inline constexpr const char* installerTarget = "/";

} // namespace valso::zodi::MacPaths
