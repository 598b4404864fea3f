// The junction picture as the next-crossing view builds it: a new picture object, its attributes and Draw
// (composition and painting) into a 240 x 200 memory bitmap, for every advice of a drive on the real extract and
// for the motorway layout of the small junction the tests use. It runs on the UI thread under the view's lock, which
// the dispatch thread waits for: the target is under 20 ms per build. Reported per picture, with the pictures by
// source as counters.
//
// Run: build with -DTRAVONIX_BENCH=ON in a Release folder, then bin/moving_map_bench
// [--benchmark_filter=JunctionPicture]; the extract's base map is the one the other cases draw.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/mapviews/moving_map_scene.h"
#include "handheld/guidance/advisor.h"
#include "handheld/mapviews/highway_link.h"
#include "handheld/mapviews/junction_image_view.h"
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "tools/guidecli/guide_session.h"

namespace {

[[noreturn]] void Die(const std::string& text) {
  std::fprintf(stderr, "moving_map_bench: %s\n", text.c_str());
  std::exit(1);
}

// The view's drawing surface and attributes.
class Surface {
 public:
  Surface() {
    std::vector<uint32_t> pixels(240 * 200, 0x18527B);
    m_bitmap = platform::CreateBitmapFromPixels(240, 200, pixels.data());
    m_dc = CreateCompatibleDC(nullptr);
    SelectObject(m_dc, m_bitmap);
  }
  HDC Dc() const { return m_dc; }

 private:
  HBITMAP m_bitmap;
  HDC m_dc;
};

struct Picture {
  RouteCursorPtr junction;
  guidance::AdvicePtr advice;
};

int32_t DrawPicture(const guidecli::Session& session, const Picture& picture, HDC dc, std::string* source) {
  JunctionImageViewPtr view;
  CreateJunctionImageView(view, session.route, EngineInterfacePtr(session.interface),
                          platform::Utf8ToUtf16(platform::ProgramFolder()));
  view->SetAttributes(0xFF00, 0x7B5218, 0xB4FF, 0xB28A12, 0x3535FF, 0x7B5218, 0.05, 16, 40, 10, 10, u"");
  int32_t result = 0;
  view->Draw(picture.junction, picture.advice, RECT{10, 10, 230, 190}, dc, result);
  if (source != nullptr) *source = view->SourceText();
  return result;
}

void RunPictures(benchmark::State& state, const guidecli::Session& session, const std::vector<Picture>& pictures) {
  Surface surface;
  std::map<std::string, int> sources;
  for (const Picture& picture : pictures) {
    std::string source;
    DrawPicture(session, picture, surface.Dc(), &source);
    ++sources[source.substr(0, source.find(' '))];
  }
  for (auto _ : state) {
    for (const Picture& picture : pictures) benchmark::DoNotOptimize(DrawPicture(session, picture, surface.Dc(), nullptr));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pictures.size()));
  for (const auto& [source, count] : sources) state.counters[source.empty() ? "none" : source] = count;
}

// The drive of the guidance's real-extract test: its advice, each drawn as the view draws it.
void BM_JunctionPictureDrive(benchmark::State& state) {
  static guidecli::Session session;
  static std::vector<Picture> pictures = [] {
    const std::string map = moving_map_bench::ConvertedBaseMap("north-bayreuth", REAL_EXTRACT);
    const std::string failure =
        guidecli::OpenAndRoute(map, GeoPoint{11.49720f, 50.02630f}, GeoPoint{11.60490f, 50.01479f}, std::nullopt,
                               session);
    if (!failure.empty()) Die(failure);
    guidance::GuidanceSettings settings;
    guidance::AdvisorPtr advisor = guidance::CreateAdvisorHolder(
        session.interface, session.route, platform::Utf8ToUtf16(platform::ProgramFolder() + "/CONFIGFILES/"),
        settings);
    if (!advisor) Die("no advisor (CONFIGFILES/ADVISOR.VXA beside the program)");
    std::vector<Picture> list;
    guidecli::DriveRoute(session, *advisor, [&](int, const guidance::AdvicePtr& advice) {
      if (advice && advice->HasContent() && advice->Current().junction_cursor) {
        list.push_back(Picture{advice->Current().junction_cursor, advice->Clone()});
      }
    });
    if (list.empty()) Die("the drive gave no advice");
    return list;
  }();
  RunPictures(state, session, pictures);
}
BENCHMARK(BM_JunctionPictureDrive)->Name("JunctionPicture/drive")->Unit(benchmark::kMillisecond);

// The motorway layout of the tests' junction: the approach to the motorway, advice kind 3.
void BM_JunctionPictureMotorway(benchmark::State& state) {
  static guidecli::Session session;
  static std::vector<Picture> pictures = [] {
    const std::string map = moving_map_bench::ConvertedBaseMap("junction-motorway", JUNCTION_MOTORWAY_OSM);
    const std::string failure = guidecli::OpenAndRoute(map, GeoPoint{11.586f, 49.953f},
                                                       GeoPoint{11.614f, 49.961f}, std::nullopt, session);
    if (!failure.empty()) Die(failure);
    RouteCursorPtr cursor = session.route.route->Rewind();
    while (cursor->IsValid()) {
      RouteCursorPtr next = cursor->Clone();
      if (next->Next() && IsHighwayLink(next->Current())) break;
      cursor->Next();
    }
    if (!cursor->IsValid()) Die("the motorway junction's route takes no motorway");
    guidance::AdviceList advice_list;
    guidance::AdviceRecord record;
    record.icon = 3;
    record.junction_cursor = cursor;
    record.text = u"advice";
    advice_list.Append(record);
    return std::vector<Picture>{{cursor, guidance::AdvicePtr(new guidance::Advice(std::move(advice_list), nullptr))}};
  }();
  RunPictures(state, session, pictures);
}
BENCHMARK(BM_JunctionPictureMotorway)->Name("JunctionPicture/motorway_layout")->Unit(benchmark::kMillisecond);

}  // namespace
