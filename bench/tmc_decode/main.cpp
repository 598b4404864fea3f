// One million encoded groups (tmcenc's stream: 3A, 0A/2A between the messages, single and multi-group 8A messages
// sent twice) through the RDS-TMC decoder, then the decoded messages through TmcMessage decoding, Prepare and the
// texts against generated tables. Reports groups per second and messages per second. No packaged decoder reads this
// text to compare with, so the figures are absolute; a station sends about 11 groups a second.
//
// Run: build with -DTRAVONIX_BENCH=ON, then bin/tmc_decode_bench (optimised build for meaningful figures).
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "handheld/traffic/rds_tmc_decoder.h"
#include "handheld/traffic/tmc_message.h"
#include "platform/kernel/codepage.h"
#include "tools/tmc/tmc_group_encoder.h"
#include "tools/tmc/tmc_table_writer.h"

namespace {

// Both benchmarks draw on one Data object that Shared() builds on first use, ahead of the timed
// loop. Its constructor encodes random messages to text, writes matching tables to a temporary
// folder, opens them and decodes the text once. BM_DecodeGroups then times repeated decoding of
// that text, while BM_DecodeMessages replays the messages the constructor collected, so group
// decoding is not part of its figure.
constexpr size_t kGroups = 1000000;

struct Data {
  std::string text;
  size_t groups = 0;
  std::vector<traffic::RdsTmcMessage> messages;
  traffic::TmcTableSetPtr tables;

  Data() {
    // The fixed seed makes every run encode the same messages; adding or moving a draw changes all
    // that follow.
    std::mt19937 random(20261215);
    std::vector<tmc_tools::EncodedMessage> list;
    double time = 0;
    // Every group counts as 17 characters of text. Whole batches of 2000 messages are added until
    // kGroups is reached, so the final count can exceed it and is taken again after the loop.
    while (text.size() / 17 < kGroups) {
      list.clear();
      for (int i = 0; i < 2000; ++i) {
        tmc_tools::EncodedMessage m;
        // The clock is declared outside the batch loop, so times keep rising by 0.5 from one batch
        // to the next.
        time += 0.5;
        m.time = time;
        // Yields 1 to 40, exactly the point codes written to the tables below; widen both
        // together.
        m.location = 1 + random() % 40;
        m.events = {static_cast<uint32_t>(random() % 3 == 0 ? 701 : 101)};
        if (random() % 3 == 0) m.events.push_back(2);
        m.extent = random() % 3;
        m.direction = random() % 2 == 0;
        m.duration = random() % 8;
        list.push_back(m);
      }
      text += tmc_tools::EncodeStream(list, {});
    }
    groups = text.size() / 17;

    // Tables: 40 points on one road, chained, with two elements each.
    tmc_tools::TmcTableContent content;
    // For example, code 7 gives 101 * 100000 + 7 = 10100007. The road takes code 100, clear of the
    // points' 1 to 40.
    auto id = [](uint32_t code) { return (1u * 100 + 1) * 100000 + code; };
    tmc_tools::LocationRecord line;
    line.id = id(100);
    line.location_class = 1;
    line.type = 1;
    line.road_number = "A9";
    line.first_name = "Berlin";
    // The escape is one Windows-1252 byte for the u umlaut, not UTF-8; it ends at the n, which is
    // no hex digit.
    line.second_name = "M\xFCnchen";
    content.locations.push_back(line);
    for (uint32_t code = 1; code <= 40; ++code) {
      tmc_tools::LocationRecord p;
      p.id = id(code);
      p.type = 1;
      p.first_name = "Anschlussstelle " + std::to_string(code);
      p.line = id(100);
      p.chained = true;
      // Zero marks the end of the chain: point 40 has no positive neighbour and point 1 no
      // negative one.
      p.positive = code < 40 ? id(code + 1) : 0;
      p.negative = code > 1 ? id(code - 1) : 0;
      content.locations.push_back(p);
      // Doubling the code keeps the numbers distinct: point 1 gets 2 and 3, point 40 gets 80 and
      // 81.
      content.cookies.push_back({id(code), static_cast<int32_t>(code * 2), static_cast<int16_t>(4 | 0)});
      content.cookies.push_back({id(code), static_cast<int32_t>(code * 2 + 1), static_cast<int16_t>(8 | 3)});
    }
    auto event = [&content](uint16_t code, const char* text, uint8_t update_class, uint8_t dynamic) {
      tmc_tools::EventRecord e;
      e.code = code;
      e.text = text;
      e.attributes[1] = update_class;
      e.attributes[2] = 1;
      e.attributes[3] = dynamic;
      content.events.push_back(e);
    };
    event(101, "Stau", 1, 1);
    event(2, "stockender Verkehr", 1, 1);
    event(701, "Baustelle", 5, 0);
    // Classes 1 and 5 are the ones the three events above refer to.
    content.update_classes = {{1, "Verkehrslage"}, {5, "Baustellen"}};
    const auto folder = std::filesystem::temp_directory_path() / ("tmc_decode_bench_" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    std::string error;
    tmc_tools::WriteLocationTables(content, folder.string(), {}, nullptr, &error);
    tmc_tools::WriteEventTables(content, folder.string(), nullptr, &error);
    tmc_tools::WriteCookieTable(content, folder.string(), {}, nullptr, &error);
    tables = traffic::CreateTmcTableSet(FilePool::Create(4096));
    const std::u16string path = platform::Utf8ToUtf16(folder.string());
    tables->Open(path, path, 2);

    traffic::RdsTmcDecoder decoder;
    traffic::DecodeGroupText(decoder, text, [this](const traffic::RdsTmcMessage& m) { messages.push_back(m); });
  }
};

Data& Shared() {
  // The benchmark library may call a benchmark function several times while settling the iteration
  // count; the static keeps the costly setup to one run.
  static Data data;
  return data;
}

void BM_DecodeGroups(benchmark::State& state) {
  Data& data = Shared();
  size_t messages = 0;
  for (auto _ : state) {
    // A new decoder for each pass starts without state from the end of the previous one, so every
    // pass does the same work.
    traffic::RdsTmcDecoder decoder;
    traffic::DecodeGroupText(decoder, data.text, [&messages](const traffic::RdsTmcMessage& m) {
      benchmark::DoNotOptimize(m);
      ++messages;
    });
  }
  state.counters["groups_per_s"] =
      benchmark::Counter(static_cast<double>(data.groups) * state.iterations(), benchmark::Counter::kIsRate);
  // Passes yield equal counts, so the division gives the messages of one pass.
  state.counters["messages"] = static_cast<double>(messages / state.iterations());
}
BENCHMARK(BM_DecodeGroups)->Unit(benchmark::kMillisecond);

void BM_DecodeMessages(benchmark::State& state) {
  Data& data = Shared();
  for (auto _ : state) {
    for (const traffic::RdsTmcMessage& record : data.messages) {
      // Built anew for each record, so no pass can reuse an earlier pass's prepared state or text.
      traffic::TmcMessage message(record, data.tables, nullptr, 2);
      message.Prepare();
      traffic::ComposeTmcMessageText(message);
      benchmark::DoNotOptimize(message.GetText());
    }
  }
  state.counters["messages_per_s"] = benchmark::Counter(static_cast<double>(data.messages.size()) * state.iterations(),
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeMessages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
