#pragma once
// The texts of the banners and help screens that are ours to choose, kept in one place.

namespace quarn::homology::settings {

// Follows "Version 0.01 (Apr 4, 2011)." on the second banner line.
inline constexpr const char* notice = "Homology over Z_2 with gradient vector fields.";
// The third banner line.
inline constexpr const char* licenseline =
    "Free software under the MIT license, with ABSOLUTELY NO WARRANTY.";
// The web page named on the last help line.
inline constexpr const char* webaddress = "https://quarn.example.org";

}  // namespace quarn::homology::settings
