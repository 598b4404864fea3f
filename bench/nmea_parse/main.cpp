// One million NMEA sentences (GGA, RMC, VTG and GSV; 1% wrong checksums; random cuts; garbage bursts) through the
// sentence parser and ExtractGpsFields on one core; reports sentences per second. With --write-log FILE it writes
// the same stream to FILE (for nmea_compare.sh) and ends; with --write-fixes FILE it writes the fixes the parser
// extracts from it, one line each, and ends.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "handheld/positioning/sentence_parser.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace {

constexpr size_t kSentences = 1000000;

std::string Framed(const std::string& body, bool wrong) {
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", NmeaChecksum(body) ^ (wrong ? 1 : 0));
  return "$" + body + tail;
}

struct Stream {
  std::string bytes;
  std::vector<size_t> cuts;
  size_t sentences = 0;
  std::vector<bool> disturbed;  // per second: one of its sentences has a wrong checksum, or garbage follows it
};

const Stream& TheStream() {
  static const Stream stream = [] {
    Stream s;
    std::mt19937 random(42);
    double lat = 49.98;
    double lon = 11.61;
    char body[200];
    for (size_t second = 0; s.sentences < kSentences; ++second) {
      lat += 0.00005;
      lon += 0.00003;
      const int h = static_cast<int>(second / 3600 % 24), m = static_cast<int>(second / 60 % 60),
                sec = static_cast<int>(second % 60);
      const double la = std::floor(lat) * 100 + (lat - std::floor(lat)) * 60;
      const double lo = std::floor(lon) * 100 + (lon - std::floor(lon)) * 60;
      std::snprintf(body, sizeof body, "GPGGA,%02d%02d%02d.00,%09.4f,N,%010.4f,E,1,%02d,%.1f,400.0,M,47.0,M,,", h, m,
                    sec, la, lo, 7 + static_cast<int>(random() % 5), 0.8 + (random() % 17) / 10.0);
      bool wrong = false;
      // Frames the body, one in a hundred with a wrong checksum.
      const auto add = [&] {
        const bool bad = random() % 100 == 0;
        s.bytes += Framed(body, bad);
        wrong = wrong || bad;
      };
      add();
      // RMC and VTG report the one course and speed of the second, as a receiver does.
      const double course = static_cast<double>(random() % 3600) / 10.0;
      const double knots = 20.0 + static_cast<double>(random() % 1000) / 100.0;
      std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,A,%09.4f,N,%010.4f,E,%.2f,%.1f,010105,,,A", h, m, sec, la,
                    lo, knots, course);
      add();
      std::snprintf(body, sizeof body, "GPVTG,%.1f,T,,M,%.2f,N,%.2f,K,A", course, knots, knots * 1.852);
      add();
      s.sentences += 3;
      if (second % 5 == 0) {
        for (int g = 1; g <= 3; ++g) {
          std::snprintf(body, sizeof body, "GPGSV,3,%d,11,04,45,030,40,05,30,040,35,06,20,050,30,07,10,060,25", g);
          add();
          ++s.sentences;
        }
      }
      if (random() % 200 == 0) {
        for (int i = 0; i < 40; ++i) s.bytes += static_cast<char>(random() % 256 == '$' ? 'x' : random() % 256);
        s.bytes += "\r\n";
        wrong = true;
      }
      s.disturbed.push_back(wrong);
    }
    for (size_t at = 0; at < s.bytes.size(); at += 1 + random() % 300) s.cuts.push_back(at);
    s.cuts.push_back(s.bytes.size());
    return s;
  }();
  return stream;
}

std::u16string DescriptionFile() {
  static const std::string path = [] {
    char name[] = "/tmp/nmea_parse_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::ofstream(name) << "[NMEA]\nInput1=GPGGA,utctime,latitude,ns,longitude,ew,quality,satellites,hdop\n"
                           "Input2=GPVTG,course,,,,speed\nspeedMultiplier=1.852\n";
    return std::string(name);
  }();
  return platform::Cp1252ToUtf16(path);
}

// The stream through a parser in its cuts; `on_fix` sees every extracted fix.
template <class OnFix>
void ParseStream(SentenceParser& parser, OnFix on_fix) {
  const Stream& stream = TheStream();
  parser.ResetCycle();
  for (size_t i = 0; i + 1 < stream.cuts.size(); ++i) {
    parser.Feed(stream.bytes.data() + stream.cuts[i], stream.cuts[i + 1] - stream.cuts[i]);
    if (parser.IsComplete()) {
      GpsFix fix;
      parser.ExtractGpsFields(&fix);
      parser.ResetCycle();
      on_fix(fix);
    }
  }
}

SentenceParser& LoadedParser() {
  platform::SetSetting("device_root", "");
  static SentenceParser parser;
  parser.Load(DescriptionFile(), u"NMEA");
  parser.SetReplayRate(0);
  return parser;
}

void BM_SentenceParser(benchmark::State& state) {
  const Stream& stream = TheStream();
  SentenceParser& parser = LoadedParser();
  size_t fixes = 0;
  for (auto _ : state) {
    ParseStream(parser, [&](const GpsFix&) { ++fixes; });
  }
  state.counters["sentences_per_s"] =
      benchmark::Counter(static_cast<double>(stream.sentences) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["fixes"] = static_cast<double>(fixes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SentenceParser)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--write-log") == 0) {
      std::ofstream(argv[i + 1], std::ios::binary) << TheStream().bytes;
      return 0;
    }
    // One line per fix: UTC time of day in seconds, latitude, longitude, speed (km/h), course, satellites, hdop,
    // and 1 when neither its second nor the one before was disturbed (else 0): where a sentence is dropped or
    // garbage comes before it, parsers may differ in what they keep of the cycle.
    if (std::strcmp(argv[i], "--write-fixes") == 0) {
      std::FILE* out = std::fopen(argv[i + 1], "w");
      if (out == nullptr) return 2;
      const std::vector<bool>& disturbed = TheStream().disturbed;
      uint32_t day = 0;
      uint32_t last = 0;
      ParseStream(LoadedParser(), [&](const GpsFix& f) {
        const uint32_t time_of_day = f.utc_time % 86400;
        if (time_of_day < last) ++day;  // the stream's clock passed midnight
        last = time_of_day;
        const size_t second = static_cast<size_t>(day) * 86400 + time_of_day;
        const bool clean =
            second < disturbed.size() && !disturbed[second] && (second == 0 || !disturbed[second - 1]);
        std::fprintf(out, "%u %.6f %.6f %d %d %u %.1f %d\n", time_of_day, f.latitude, f.longitude, f.speed, f.course,
                     f.satellites, f.hdop, clean ? 1 : 0);
      });
      return std::fclose(out) == 0 ? 0 : 2;
    }
  }
  benchmark::Initialize(&argc, argv);
  CpuTimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
