// The one reading of a point on a tool's command line or in its command scripts: "LON,LAT" in degrees.
//
// Two finite decimal numbers separated by one comma, longitude -180..180 and latitude -90..90 (both ends
// included), nothing before, between or after them: no blanks, no '+', no "nan" or "inf", no hexadecimal.
// "11.5,50.1", "-0.5,-33" and "1e1,5e-1" are points; "11.5, 50.1", "11.5,50.1x", "11.5;50.1", "181,0" are not.
// A refused point is a usage error of the tool (exit 2).
//
// navserver-cli, mkdrive, guidecli, maprender, mapsearch and mkbasemap read their points through it.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// True with `lon` and `lat` set when `text` is a point; false (both unchanged) otherwise. Each number is rounded
// once, to the precision asked for: the engine's points are floats, the map builders' origins doubles.
bool ParseLonLat(std::string_view text, double& lon, double& lat);
bool ParseLonLat(std::string_view text, float& lon, float& lat);

// The usage error's reason for a refused point: "<what> takes LON,LAT in degrees, not '<text>'".
std::string LonLatRefusal(std::string_view what, std::string_view text);

}  // namespace tools
