/*
 * Turns a route into a file of NMEA sentence pairs that replays as a drive. Writing first flattens
 * the route items into points, then spreads samples along each stretch, and finally formats each
 * sample as a position sentence followed by a course and speed sentence. Formatting a position
 * advances a shared hhmmss clock, so it must happen once per sample and in order. The text is
 * complete in memory before the output is opened.
 */
#include "handheld/positioning/gps_demo_writer.h"

#include <cmath>
#include <cstdio>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "handheld/positioning/gps_component.h"
#include "handheld/positioning/sentence_parser.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/paths.h"

namespace {

constexpr int32_t kMinimumLinkValue = 5;
constexpr float kReusedCoordinate = 0.00001f;

// ddmm.mmmm from degrees x 100.
double DegreesToNmea(double v) {
  // Splits off the whole degrees so that only the fraction becomes minutes: 48.5 degrees comes in
  // as 4850, y is 4800, and 50 * 0.6 added to it gives 4830, that is 48 degrees 30 minutes.
  const double y = std::floor(v * 0.01) * 100;
  return (v - y) * 60 * 0.01 + y;
}

// Expects text that starts with '$' and ends with '*', since one character is cut from each end
// before summing.
std::string Finish(const std::string& sentence) {
  // The checksum covers what lies between '$' and '*'.
  const uint8_t sum = NmeaChecksum(std::string_view(sentence).substr(1, sentence.size() - 2));
  char tail[8];
  std::snprintf(tail, sizeof tail, "%02X\r\n", sum);
  return sentence + tail;
}

}  // namespace

GpsDemoWriter::GpsDemoWriter(const RouteResult& route, std::u16string file) : m_result(route), m_file(std::move(file)) {}

// The iterator is borrowed and must outlive the writing. It is walked from where it stands and not
// rewound, so a second write needs the caller to reset it.
GpsDemoWriter::GpsDemoWriter(RouteIterator* route, std::u16string file) : m_route(route), m_file(std::move(file)) {}

// m_minute and m_hour hold the last second of the current minute and hour, which turns the carries
// into plain additions: 000059 + 41 is 000100, and 005959 + 4041 is 010000.
int32_t GpsDemoWriter::NextTime() {
  if (m_time != m_minute) {
    m_time += 1;
  } else if (m_minute < m_hour) {
    m_time += 41;
    m_minute += 100;
  } else if (m_time == 235959) {
    m_time = 0;
    m_minute = 59;
    m_hour = 5959;
  } else {
    m_time += 4041;
    m_minute += 4100;
    m_hour += 10000;
  }
  return m_time;
}

bool GpsDemoWriter::BuildSamples() {
  m_samples.clear();
  RouteCursorPtr cursor;
  RouteIterator* route = m_route;
  if (route == nullptr) {
    cursor = RouteHolder::GetRoute(m_result);
    route = cursor.Get();
  }
  if (route == nullptr) return false;
  struct Point {
    float lon, lat;
    int32_t value;
  };
  std::vector<Point> points;
  while (route->IsValid()) {
    const RouteItem item = route->Current();
    const int32_t value = std::max(item.length, 10);
    for (size_t i = 1; i < item.shape.size(); ++i) points.push_back({item.shape[i].x, item.shape[i].y, value});
    route->Next();
  }
  double carry = 0;
  double course = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const Point& p = points[i];
    const int32_t pace = p.value / 10;
    if (i + 1 < points.size()) course = FlatBearing(GeoPoint{p.lon, p.lat}, GeoPoint{points[i + 1].lon, points[i + 1].lat});
    if (i + 1 < points.size() && p.value > kMinimumLinkValue && pace >= 2) {
      const float dlon = points[i + 1].lon - p.lon;
      const float dlat = points[i + 1].lat - p.lat;
      const double d = GreatCircleDistance(0.0, 0.0, std::fabs(dlon), std::fabs(dlat));
      const int32_t v = p.value / pace;
      // The stretch is cut into k whole seconds and the remaining distance is carried into the
      // next one. With v 12, carry 0 and d 30, t is 2.5, k is 2 and carry becomes 6; samples fall
      // at fractions 0, 0.5 and 1.
      const double t = (carry + d) / v;
      const int64_t k = static_cast<int64_t>(t);
      carry = (t - static_cast<double>(k)) * v;
      for (int64_t j = 0; j <= k; ++j) {
        Sample s{p.lon, p.lat, p.value, pace, course};
        if (k > 0) {
          const float f = static_cast<float>(j) / static_cast<float>(k);
          s.longitude = p.lon + f * dlon;
          s.latitude = p.lat + f * dlat;
        }
        m_samples.push_back(s);
      }
    } else {
      m_samples.push_back(Sample{p.lon, p.lat, p.value, pace, course});
    }
  }
  return !m_samples.empty();
}

std::string GpsDemoWriter::Gga(const Sample& sample, const Sample* previous) {
  float lat = sample.latitude;
  float lon = sample.longitude;
  // That one value stands for "no coordinate": the previous sample's is written instead.
  if (previous != nullptr && std::fabs(lat) == kReusedCoordinate) lat = previous->latitude;
  if (previous != nullptr && std::fabs(lon) == kReusedCoordinate) lon = previous->longitude;
  char text[160];
  std::snprintf(text, sizeof text, "$GPGGA,%.6d,%04f,%s,%010.4f,%s,1,08,1.1,203.9,M,48.0,M,,*", NextTime(),
                DegreesToNmea(std::fabs(static_cast<double>(lat)) * 100), lat >= 0 ? "N" : "S",
                DegreesToNmea(std::fabs(static_cast<double>(lon)) * 100), lon >= 0 ? "E" : "W");
  return Finish(text);
}

std::string GpsDemoWriter::Vtg(const Sample& sample) const {
  // The divisor is kept at 1 or more for values below 10. A link value of 25 gives 25 / 2 = 12
  // m/s, written as 43.2 km/h.
  const int32_t speed = sample.link_value / std::max(1, sample.link_value / 10);
  const float kmh = static_cast<float>(speed * 3.6);
  const double knots = kmh * 0.5403652869339673;
  char text[160];
  std::snprintf(text, sizeof text, "$GPVTG,%05.1lf,T,%05.1lf,M,%06.1f,N,%06.1f,K*", sample.course, sample.course, knots,
                static_cast<double>(kmh));
  return Finish(text);
}

int GpsDemoWriter::WriteGpsDemoFile() {
  if (m_file.empty() || !BuildSamples()) return 1;
  m_time = 0;
  m_minute = 59;
  m_hour = 5959;
  std::string text;
  for (size_t i = 0; i < m_samples.size(); ++i) {
    text += Gga(m_samples[i], i > 0 ? &m_samples[i - 1] : nullptr);
    text += Vtg(m_samples[i]);
  }
  // A bare name lies in the device root.
  std::u16string path = m_file;
  if (path.front() != u'\\' && path.front() != u'/' && path.find(u':') == std::u16string::npos) path = u"\\" + path;
  platform::AtomicOutput out;
  if (!out.Open(platform::HostPathW(path)) || !out.Write(text) || !out.Commit()) {
    OutputDebugStringA("GpsDemoWriter: the demonstration file cannot be written\n");
    return 1;
  }
  return 0;
}
