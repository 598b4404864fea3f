// A receiver's recording made at test time: one GGA and one VTG sentence a second along a straight line, for the
// tests that replay a drive through the onboard server's sentence receiver (as fast as it reads, rate 0) while the
// user-interface thread works with what arrives.
//
//   std::ofstream(tree.Host("drive.nmea"), std::ios::binary) << handheld::testing::StraightDrive(a, b, 60);
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace handheld::testing {

// "$BODY*CS\r\n" with the sentence's checksum.
inline std::string NmeaSentence(const std::string& body) {
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
  return "$" + body + tail;
}

// `seconds` fixes (seconds >= 2) from (lon0, lat0) to (lon1, lat1) in equal steps, with eight satellites and an
// HDOP of 0.9, the course the line runs and 30 km/h.
inline std::string StraightDrive(double lon0, double lat0, double lon1, double lat1, int seconds) {
  const double pi = 3.14159265358979323846;
  const double course_rad = std::atan2((lon1 - lon0) * std::cos(lat0 * pi / 180.0), lat1 - lat0);
  const double course = std::fmod(course_rad * 180.0 / pi + 360.0, 360.0);
  const auto minutes = [](double degrees) {
    return std::floor(degrees) * 100 + (degrees - std::floor(degrees)) * 60;
  };
  std::string text;
  for (int i = 0; i < seconds; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(seconds - 1);
    const double lon = lon0 + (lon1 - lon0) * t;
    const double lat = lat0 + (lat1 - lat0) * t;
    const int second = 36000 + i;
    char gga[128];
    std::snprintf(gga, sizeof gga, "GPGGA,%02d%02d%02d,%09.4f,N,%010.4f,E,1,08,0.9,400.0,M,,M,,", second / 3600,
                  second / 60 % 60, second % 60, minutes(lat), minutes(lon));
    char vtg[64];
    std::snprintf(vtg, sizeof vtg, "GPVTG,%.1f,T,,M,16.2,N,30.0,K", course);
    text += NmeaSentence(gga) + NmeaSentence(vtg);
  }
  return text;
}

}  // namespace handheld::testing
