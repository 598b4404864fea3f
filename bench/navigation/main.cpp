// The navigation pages' benchmarks, each case beside its peer in the same run and reported as the ratio of their
// median CPU times:
// - RecordListFilter/N: one keystroke of the contact list's search over 15,000 records (5,000 generated contacts
//   with three addresses each), the N-letter prefix of "BAHNHO": RecordList::Filter and the list box filled again
//   with the matches' rows as the contact dialog does it (its own list box, shown where the page places it, the
//   first match selected and the list painted); peer: std::u16string::find over the same upper-cased joined texts,
//   the matches collected in record order (no sorting, no list box). RecordListFilterSearchOnly/N times
//   RecordList::Filter alone, to show the list box's share.
// - ResolveContact: ExtContactDlg::ResolveContactAddress for every address of the real extract's contacts on its
//   device (a choice among several places takes the first); peer: one FindCities and one QueryInArea per address.
//   The counter p99_ms is the 99th percentile of one address's lookup (thread CPU time).
// - AddressPageFill: the Personal list page on that device filled with 150 entries (its activation: the list read,
//   each entry's country line from a rectangle query, the list box filled); peer: the 150 descriptors parsed alone.
// Run: build with -DTRAVONIX_BENCH=ON (optimised for meaningful figures), then bin/navigation_bench.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "bench/navigation/bench_device.h"
#include "bench/ratio_reporter.h"
#include "handheld/navigation/contact_dialog.h"
#include "handheld/navigation/destination.h"
#include "handheld/navigation/destination_list.h"
#include "handheld/navigation/destination_list_page.h"
#include "handheld/navigation/record_list.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/toolkit/custom_controls.h"
#include "handheld/toolkit/page_window.h"
#include "platform/controls/controls.h"
#include "platform/devices/contacts_store.h"
#include "platform/host/host.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/user/user.h"

namespace {

using navigation_bench::DeviceRoot;
using navigation_bench::OpenServer;

constexpr char16_t kSearch[] = u"BAHNHO";
const ContactAddressKinds kKinds{u"Firma: ", u"Privat", u"Weitere"};

// The six texts of each record joined and upper-cased, as the search compares them.
std::u16string Joined(const RecordList::Record& record) {
  std::u16string text;
  for (const std::u16string& field : record) text += field;
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c = static_cast<char16_t>(c - 0x20);
  }
  return text;
}

// 5,000 contacts, each with three addresses on a dozen street names in eight towns: 15,000 records.
std::vector<RecordList::Record> GeneratedRecords() {
  static const char16_t* const kStreets[] = {u"Hauptstraße",  u"Bahnhofstraße", u"Schulstraße", u"Ringstraße",
                                             u"Birkenweg",    u"Am Anger",      u"Lindenallee", u"Kirchplatz",
                                             u"Bahnhofplatz", u"Gartenweg",     u"Mühlweg",     u"Bergstraße"};
  static const char16_t* const kTowns[] = {u"Bindlach", u"Bayreuth",       u"Heinersreuth", u"Neudrossenfeld",
                                           u"Harsdorf", u"Himmelkron",     u"Altenplos",    u"Bad Berneck"};
  static const char16_t* const kNames[] = {u"Müller", u"Schmidt", u"Schneider", u"Fischer", u"Weber",
                                           u"Meyer",  u"Wagner",  u"Becker",    u"Schulz",  u"Hoffmann"};
  std::vector<ContactRecord> contacts(5000);
  uint32_t seed = 7;
  auto next = [&seed](size_t bound) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 16) % bound);
  };
  for (size_t i = 0; i < contacts.size(); ++i) {
    ContactRecord& contact = contacts[i];
    contact.texts[1] = u"Firma " + std::u16string(kNames[next(std::size(kNames))]);
    contact.texts[9] = u"Vorname" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    contact.texts[10] = kNames[next(std::size(kNames))];
    for (size_t a = 0; a < 3; ++a) {
      const size_t first = 11 + 3 * a;
      const std::u16string number = std::u16string(1, static_cast<char16_t>(u'1' + next(9)));
      contact.texts[first] = std::u16string(kStreets[next(std::size(kStreets))]) + u" " + number;
      contact.texts[first + 1] = u"95" + std::u16string(1, static_cast<char16_t>(u'0' + next(10))) + u"00";
      contact.texts[first + 2] = kTowns[next(std::size(kTowns))];
    }
  }
  return BuildContactRecords(contacts, kKinds);
}

// The contact page's list box where the page places it ("Items" of a 240 x 320 page), shown as the user sees it.
class ContactListBox {
 public:
  ContactListBox() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"RecordListFilterPage";
    RegisterClassW(&wc);
    m_page = CreateWindowExW(0, u"RecordListFilterPage", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                             nullptr, nullptr, nullptr);
    m_list = std::make_unique<ListBoxControl>(m_page, ExtContactDlg::kListId, ListPage::kListColour, 0);
    MoveWindow(m_list->GetHwnd(), 8, 60, 224, 200, TRUE);
  }
  ~ContactListBox() {
    m_list.reset();
    DestroyWindow(m_page);
  }
  ListBoxControl& List() { return *m_list; }

 private:
  HWND m_page = nullptr;
  std::unique_ptr<ListBoxControl> m_list;
};

const ContactLinePrefixes kPrefixes{u"Name: ", u"Straße: ", u"Ort: "};

void BM_RecordListFilter(benchmark::State& state) {
  static const std::vector<RecordList::Record> records = GeneratedRecords();
  RecordList list;
  for (const RecordList::Record& record : records) list.Add(record);
  const std::u16string text(kSearch, static_cast<size_t>(state.range(0)));
  int lines = 1;
  for (const RecordList::Record& record : records) lines = std::max(lines, ContactListLines(record, kPrefixes));
  ContactListBox page;
  ListBoxControl& control = page.List();
  size_t matches = 0;
  for (auto _ : state) {
    list.Filter(text);
    // The contact page's refill, then the first match selected (and the list painted) as its search does.
    FillContactList(control, list, kPrefixes, lines);
    if (control.Count() > 0) SendMessageW(control.GetHwnd(), LB_SETCURSEL, 0, 0);
    matches = list.MatchCount();
  }
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_RecordListFilter)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

// The search alone, without the list box: where a keystroke's time goes.
void BM_RecordListFilterSearchOnly(benchmark::State& state) {
  static const std::vector<RecordList::Record> records = GeneratedRecords();
  RecordList list;
  for (const RecordList::Record& record : records) list.Add(record);
  const std::u16string text(kSearch, static_cast<size_t>(state.range(0)));
  for (auto _ : state) list.Filter(text);
  state.counters["matches"] = static_cast<double>(list.MatchCount());
}
BENCHMARK(BM_RecordListFilterSearchOnly)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

void BM_RecordListFilterPeer(benchmark::State& state) {
  static const std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> joined;
    for (const RecordList::Record& record : GeneratedRecords()) joined.push_back(Joined(record));
    return joined;
  }();
  const std::u16string text(kSearch, static_cast<size_t>(state.range(0)));
  std::vector<size_t> found;
  for (auto _ : state) {
    found.clear();
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].find(text) != std::u16string::npos) found.push_back(i);
    }
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["matches"] = static_cast<double>(found.size());
}
BENCHMARK(BM_RecordListFilterPeer)->DenseRange(1, 6)->Unit(benchmark::kMillisecond);

// Every address of the device's contacts, as the contact dialog looks them up.
std::vector<ContactAddress> ContactAddresses() {
  std::ifstream in(DeviceRoot() + "/Windows/Contacts.tsv", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<platform::ContactTexts> texts;
  platform::ParseContactsStore(bytes, texts);
  std::vector<ContactRecord> contacts(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) std::copy(texts[i].begin(), texts[i].end(), contacts[i].texts.begin());
  std::vector<ContactAddress> addresses;
  for (const RecordList::Record& record : BuildContactRecords(contacts, kKinds)) {
    addresses.push_back(AddressOfRecord(record));
  }
  return addresses;
}

class Answers : public ContactDialogOwner, public ContactDialogQuestions {
 public:
  void SwitchPage(int, HWND) override {}
  void RefreshEntryPage() override {}
  MapDestination& PickedDestination() override { return picked; }
  int Choose(const std::vector<std::u16string>&, const std::u16string&) override { return 0; }
  void Tell(HWND, int32_t) override {}

  MapDestination picked;
};

struct Device {
  platform::ScopedSetting root{"device_root", DeviceRoot()};
  platform::ScopedSetting program{"program_folder", DeviceRoot() + "/Travonix"};
  Onboard::IOnboardServerPtr server = OpenServer(DeviceRoot());
  std::vector<ContactAddress> addresses = ContactAddresses();
};

Device& TheDevice() {
  static Device device;
  return device;
}

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_ResolveContact(benchmark::State& state) {
  Device& device = TheDevice();
  Answers answers;
  DestinationRecord record;
  ExtContactDlg dialog(device.server, &answers, &record, 0, &answers);
  std::vector<double> samples;
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (const ContactAddress& address : device.addresses) {
      const double start = ThreadSeconds();
      found += dialog.ResolveContactAddress(address) > 0;
      samples.push_back(ThreadSeconds() - start);
    }
  }
  std::sort(samples.begin(), samples.end());
  state.counters["addresses"] = static_cast<double>(device.addresses.size());
  state.counters["found"] = found;
  if (!samples.empty()) state.counters["p99_ms"] = samples[samples.size() * 99 / 100] * 1e3;
}
BENCHMARK(BM_ResolveContact)->Unit(benchmark::kMillisecond);

void BM_ResolveContactPeer(benchmark::State& state) {
  Device& device = TheDevice();
  RouteEnginePtr engine = device.server->QueryRetrievalEngine();
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (const ContactAddress& address : device.addresses) {
      CityIteratorPtr cities = engine->FindCities(MapText(EngineString(address.city)), 0);
      if (!cities || !cities->IsValid() || !cities->Current()) continue;
      ++found;
      for (ResultSetPtr it = engine->QueryInArea(cities->Current()->AreaId(), EngineString(address.street));
           it && it->IsValid(); it->Next()) {
        benchmark::DoNotOptimize(it->Current());
      }
    }
  }
  state.counters["addresses"] = static_cast<double>(device.addresses.size());
  state.counters["found"] = found;
}
BENCHMARK(BM_ResolveContactPeer)->Unit(benchmark::kMillisecond);

// 150 descriptors of places north of Bindlach, every third with a label.
std::vector<std::u16string> PersonalDescriptors() {
  std::vector<std::u16string> descriptors;
  for (int i = 0; i < kPersonalListLength; ++i) {
    const std::u16string number = platform::Utf8ToUtf16(std::to_string(i % 30 + 1));
    const std::u16string label = i % 3 == 0 ? u"Ziel " + number : u"";
    descriptors.push_back(BuildDestinationString(11.590f + 0.0004f * static_cast<float>(i % 50),
                                                 49.975f + 0.002f * static_cast<float>(i / 50), u"Bindlach",
                                                 u"Hauptstraße", number, u"Bindlach", u"Hauptstraße", u"", u"", false,
                                                 label));
  }
  return descriptors;
}

// Personal.ini of the device with the 150 descriptors (UTF-16LE with its mark, as the handheld writes it).
const char16_t kPersonalIni[] = u"\\Travonix\\Personal.ini";
void WritePersonalList() {
  std::u16string text = u"[Personal]\r\n";
  const std::vector<std::u16string> descriptors = PersonalDescriptors();
  for (size_t i = 0; i < descriptors.size(); ++i) {
    text += platform::Utf8ToUtf16(std::to_string(i)) + u"=" + descriptors[i] + u"\r\n";
  }
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  std::ofstream(DeviceRoot() + "/Travonix/Personal.ini", std::ios::binary) << bytes;
}

class NoLabel : public AddressPageQuestions {
 public:
  std::optional<std::u16string> AskLabel(HWND, const std::u16string&) override { return std::nullopt; }
};

void BM_AddressPageFill(benchmark::State& state) {
  Device& device = TheDevice();
  WritePersonalList();
  NoLabel questions;
  MapDestination picked;
  AddressPage page(device.server, &picked, u"Personal", AddressPage::kPersonalTitle, 0, kPersonalIni, &questions);
  ShowPage(page, true);
  HWND list = GetDlgItem(page.GetHwnd(), AddressPage::kListId);
  for (auto _ : state) SendMessageW(page.GetHwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  state.counters["entries"] = static_cast<double>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  ShowPage(page, false);
}
BENCHMARK(BM_AddressPageFill)->Unit(benchmark::kMillisecond);

void BM_AddressPageFillPeer(benchmark::State& state) {
  const std::vector<std::u16string> descriptors = PersonalDescriptors();
  for (auto _ : state) {
    for (const std::u16string& descriptor : descriptors) {
      ParsedDestination parsed;
      ParseDestinationString(descriptor, parsed);
      benchmark::DoNotOptimize(parsed.x);
    }
  }
  state.counters["entries"] = static_cast<double>(descriptors.size());
}
BENCHMARK(BM_AddressPageFillPeer)->Unit(benchmark::kMillisecond);

// Each case's median over its peer's ("<case>Peer", same argument).
class PeerRatioReporter : public CpuTimeReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nEach case over its peer (CPU time%s):\n", TimesKind());
    const std::map<std::string, double>& times = Times();
    for (const auto& [name, time] : times) {
      const size_t peer_at = name.find("Peer");
      if (peer_at == std::string::npos) continue;
      std::string own = name;
      own.erase(peer_at, 4);
      const auto found = times.find(own);
      if (found != times.end() && time > 0) std::printf("  %-45s %10.2f\n", own.c_str(), found->second / time);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  platform::SetSetting("host", "headless");
  platform::StartHost();
  PeerRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  platform::StopHost();
  return 0;
}
