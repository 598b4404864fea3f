// osm2base's build: read, convert, build, then the files made from the build.
#include "tools/osm2base/osm2base_build.h"

#include <cstdio>

#include "platform/kernel/atomic_file.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/systime.h"
#include "tools/basemap/address_database.h"
#include "tools/common/host_path.h"
#include "tools/osm2base/osm_contacts.h"
#include "tools/osm2base/osm_reader.h"

namespace osm2base {

bool BuildOsm2base(const Osm2baseOptions& options, Osm2baseOutcome& outcome, std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  outcome = Osm2baseOutcome{};
  OsmData data;
  std::string reason;
  // The reader opens the file on the host, which names files in UTF-8.
  if (!ReadOsmFile(platform::Cp1252ToUtf8(options.input), data, &reason)) {
    return fail(platform::Utf8ToCp1252(reason));
  }
  basemap::TownModel::Content content;
  if (!ConvertOsm(data, options.import, content, outcome.counts, error)) return false;
  if (content.objects.empty()) {
    // The compiler has nothing to index: say so instead of failing halfway through the level files.
    return fail(options.input + " holds no roads, places or areas");
  }
  basemap::TownParameters parameters;
  if (data.newest_timestamp != 0) {
    // The extract's date is that of its newest object.
    const uint64_t ticks = (data.newest_timestamp + 11644473600ull) * 10000000ull;
    const FILETIME file_time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME date{};
    if (FileTimeToSystemTime(&file_time, &date)) {
      char text[32];
      std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(date.wYear),
                    static_cast<unsigned>(date.wMonth), static_cast<unsigned>(date.wDay));
      parameters.map_date = text;
    }
  }
  // The contacts come from the data, which is dropped before the map is built; written once the map is.
  std::vector<OsmContact> contacts;
  if (!options.contacts.empty()) contacts = BuildContacts(data);
  data = OsmData{};
  parameters.levels = options.import.levels;
  const basemap::TownModel model(parameters, std::move(content));
  std::vector<basemap::AddressLine> addresses;
  if (!basemap::BuildBaseMap(model, options.out_folder, outcome.result, error, basemap::IndexForm::kAreaTree,
                             options.network ? basemap::WithNetwork::kYes : basemap::WithNetwork::kNo,
                             options.address.database ? basemap::WithAddressDatabase::kYes
                                                      : basemap::WithAddressDatabase::kNo,
                             options.address.addresses.empty() ? nullptr : &addresses)) {
    return false;
  }
  if (!options.address.addresses.empty() &&
      !basemap::WriteAddressList(options.address.addresses, addresses, error)) {
    return false;
  }
  if (!options.contacts.empty() &&
      !platform::ReplaceFileContents(tools::HostPath(options.contacts), FormatContactsStore(contacts))) {
    return fail("cannot write " + options.contacts);
  }
  outcome.contacts = contacts.size();
  return true;
}

}  // namespace osm2base
