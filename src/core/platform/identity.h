#pragma once

#include <QString>

// Who this program is: title, version and the maker's web address.
namespace identity {

inline constexpr int Major = TINTWRIGHT_VERSION_MAJOR;
inline constexpr int Minor = TINTWRIGHT_VERSION_MINOR;
inline constexpr int Revision = TINTWRIGHT_VERSION_PATCH;

QString title();
// "Version 2.0.1"
QString versionText();
// The maker's web page: the about box link, "Check for Updates" and the preview page's sample link.
QString makerAddress();
// The operating system the program runs on, as the splash names it.
QString platformName();

} // namespace identity
