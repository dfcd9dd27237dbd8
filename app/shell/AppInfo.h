#pragma once

// The program's name and version as it shows them (window title, About box).
namespace AppInfo
{
inline constexpr const char* kName = "Zorvane";
inline constexpr const char* kVersion = "1.2.050";
/** The maker's web page, opened from the About box. */
inline constexpr const char* kMakerPage = "https://zorvane.example/";
} // namespace AppInfo
