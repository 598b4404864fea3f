// The NMEA demonstration file: a route turned into the $GPGGA and $GPVTG sentences of a simulated drive along it,
// one pair per second, for replay through the sentence receiver when no receiver is at hand. Each route item's
// length L sets the pace: L div (L div 10) metres per second. Lines end in CR LF, as the sentence receiver expects;
// the file is written under "<name>.tmp" and renamed when complete, so a failure leaves an earlier file as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "routing/access/route_cursor.h"
#include "routing/access/routing_module.h"

class GpsDemoWriter {
 public:
  // `file` is a handheld path; a relative name lies in the device root.
  GpsDemoWriter(const RouteResult& route, std::u16string file);
  // The same over any walk of route items (test fixtures).
  GpsDemoWriter(RouteIterator* route, std::u16string file);

  // 0 on success, 1 on failure (no route, empty samples, a file that cannot be written).
  int WriteGpsDemoFile();

  struct Sample {
    float longitude;
    float latitude;
    int32_t link_value;
    int32_t pace;  // link value div 10
    double course;
  };
  const std::vector<Sample>& Samples() const { return m_samples; }
  // The next time of day (hhmmss) of the file's clock: 000001 first, 235959 followed by 000000.
  int32_t NextTime();

 private:
  bool BuildSamples();
  std::string Gga(const Sample& sample, const Sample* previous);
  std::string Vtg(const Sample& sample) const;

  RouteResult m_result;
  RouteIterator* m_route = nullptr;
  std::u16string m_file;
  std::vector<Sample> m_samples;
  int32_t m_time = 0;
  int32_t m_minute = 59;
  int32_t m_hour = 5959;
};
