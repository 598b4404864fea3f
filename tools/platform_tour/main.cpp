// A tour of the handheld's simulated device over real data: the OpenStreetMap extract is copied into a device
// root, packed into a ".vxa" archive with the project's writer, mounted through the handheld's archive library
// loaded by name, listed and read back; settings go to an ini file and the device registry. Every step goes
// through the platform layer the programs use.
//
// Usage: platform_tour <file to carry onto the device> <work folder>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/vxa_api.h"
#include "archive/vxa_writer.h"
#include "platform/kernel/kernel.h"
#include "tools/common/command_line.h"

namespace {

std::u16string W(const std::string& text) { return platform::Utf8ToUtf16(text); }
std::string N(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

int Fail(const char* step) {
  std::fprintf(stderr, "platform_tour: %s failed (error %u: %s)\n", step, static_cast<unsigned>(GetLastError()),
               platform::ErrorText(GetLastError()));
  return 1;
}

DWORD CopyProgress(LARGE_INTEGER total, LARGE_INTEGER done, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD,
                            HANDLE, HANDLE, LPVOID) {
  std::printf("\r  copied %" PRId64 " of %" PRId64 " bytes", static_cast<int64_t>(done.QuadPart),
              static_cast<int64_t>(total.QuadPart));
  std::fflush(stdout);
  return PROGRESS_CONTINUE;
}

// Sum of all bytes of a file read through the kernel's file functions, and its size.
bool SumFile(const std::u16string& path, uint64_t* size, uint32_t* sum) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::vector<uint8_t> buffer(1 << 16);
  DWORD got = 0;
  *size = 0;
  *sum = 0;
  while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) *sum += buffer[i];
    *size += got;
  }
  CloseHandle(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Both names are host (UTF-8) names: the tour sets up the device folders on the host itself.
  const tools::Tool tool("platform_tour", "usage: platform_tour <file> <work folder>\n       platform_tour --help\n",
                         tools::ArgumentText::kUtf8);
  std::vector<std::string> args;
  if (const std::optional<int> done = tool.Start(argc, argv, args)) return *done;
  tools::SplitArguments split;
  std::string usage_error;
  if (!split.Split(args, {}, &usage_error)) return tool.UsageError(usage_error);
  if (split.Positional().size() != 2) return tool.UsageError("give the file and the work folder");
  const std::string source = std::filesystem::absolute(split.Positional()[0]).string();
  const std::filesystem::path work = std::filesystem::absolute(split.Positional()[1]);
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  std::filesystem::create_directories(work / "device");
  platform::SetSetting("device_root", (work / "device").string());
  // The desktop side of the copy is drive D: of the layer, the folder the file comes from.
  platform::SetSetting("drive.d", std::filesystem::path(source).parent_path().string());
  std::printf("Device root: %s\n", (work / "device").c_str());

  // The handheld's folders, created through the layer with wide paths.
  for (const char16_t* folder : {u"\\Windows", u"\\My Documents", u"\\My Documents\\Maps"}) {
    if (!CreateDirectoryW(folder, nullptr)) return Fail("CreateDirectoryW");
  }

  // ActiveSync-style copy onto the device.
  const std::string name = std::filesystem::path(source).filename().string();
  const std::u16string on_device = u"\\My Documents\\Maps\\" + W(name);
  std::printf("Copying %s onto the device\n", source.c_str());
  if (!CopyFileExW((u"D:\\" + W(name)).c_str(), on_device.c_str(), CopyProgress, nullptr, nullptr, 0)) {
    return Fail("CopyFileExW");
  }
  std::printf("\n");

  // Settings: the server's ini file and the device registry.
  if (!WritePrivateProfileStringW(u"Properties", u"Language", u"1", u"\\Windows\\NavServer.ini")) {
    return Fail("WritePrivateProfileStringW");
  }
  const UINT language = GetPrivateProfileIntW(u"PROPERTIES", u"language", 2, u"\\WINDOWS\\navserver.ini");
  std::printf("NavServer.ini [Properties] Language = %u\n", language);
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Apps\\NavigationServer", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, &disposition) != ERROR_SUCCESS) {
    return Fail("RegCreateKeyExW");
  }
  const std::u16string configuration = u"\\Windows\\Vantok.ini";
  RegSetValueExW(key, u"Configuration file", 0, REG_SZ, reinterpret_cast<const BYTE*>(configuration.c_str()),
                 static_cast<DWORD>((configuration.size() + 1) * sizeof(WCHAR)));
  WCHAR value[MAX_PATH] = {};
  DWORD size = sizeof value;
  DWORD type = 0;
  RegQueryValueExW(key, u"Configuration file", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  std::printf("Registry HKLM\\Software\\Apps\\NavigationServer \"Configuration file\" = %s\n", N(value).c_str());

  // Pack the maps folder into an archive.
  vxa::ArchiveWriter writer;
  writer.SetComment("Travonix platform tour");
  int root = -1;
  vxa::ArchiveWriter::Entry dot;
  dot.stored_path = ".";
  dot.directory = true;
  writer.Add(dot, -1, &root);
  dot.stored_path = "...";
  writer.Add(dot, -1);
  vxa::ArchiveWriter::Entry member;
  member.stored_path = platform::Utf8ToCp1252(name);
  // The writer reads its sources through the 8-bit (desktop) file functions: name the copy by its host path.
  member.source = platform::Utf8ToCp1252((work / "device" / "My Documents" / "Maps" / name).string());
  uint64_t original_size = 0;
  uint32_t original_sum = 0;
  if (!SumFile(on_device, &original_size, &original_sum)) return Fail("reading the copy");
  member.size = static_cast<uint32_t>(original_size);
  member.method = vxa::Method::kDeflate;
  writer.Add(member, root);
  const std::string archive = (work / "device" / "My Documents" / "maps.vxa").string();
  std::string error;
  if (!writer.Write(archive, &error)) {
    std::fprintf(stderr, "platform_tour: archive: %s\n", error.c_str());
    return 1;
  }
  std::printf("Packed maps.vxa: %ju bytes for %" PRIu64 " bytes of data\n",
              static_cast<uintmax_t>(std::filesystem::file_size(archive)), original_size);

  // Mount it through the handheld's archive library, bound by name like the program binds it.
  HMODULE library = LoadLibraryW(u"ceVxa.dll");
  if (!library) return Fail("LoadLibraryW(ceVxa.dll)");
  using Api = vxa_api::Handheld;
  auto mount = reinterpret_cast<Api::Mount>(GetProcAddressW(library, u"VXA_Mount"));
  auto find_first = reinterpret_cast<Api::FindFirstFile>(GetProcAddressW(library, u"VXA_FindFirstFile"));
  auto find_next = reinterpret_cast<Api::FindNextFile>(GetProcAddressW(library, u"VXA_FindNextFile"));
  auto find_close = reinterpret_cast<Api::FindClose>(GetProcAddressW(library, u"VXA_FindClose"));
  auto create = reinterpret_cast<Api::CreateFile>(GetProcAddressW(library, u"VXA_CreateFile"));
  auto read = reinterpret_cast<Api::ReadFile>(GetProcAddressW(library, u"VXA_ReadFile"));
  auto close = reinterpret_cast<Api::CloseHandle>(GetProcAddressW(library, u"VXA_CloseHandle"));
  auto unmount = reinterpret_cast<Api::UnMount>(GetProcAddressW(library, u"VXA_UnMount"));
  auto last_error = reinterpret_cast<Api::GetLastError>(GetProcAddressW(library, u"VXA_GetLastError"));
  if (!mount || !find_first || !find_next || !find_close || !create || !read || !close || !unmount || !last_error) {
    return Fail("binding ceVxa.dll");
  }
  if (!mount(u"\\My Documents\\maps.vxa", u"\\Storage", GENERIC_READ, FILE_SHARE_READ, 0)) {
    std::fprintf(stderr, "platform_tour: VXA_Mount failed with %d\n", static_cast<int>(last_error()));
    return 1;
  }
  std::printf("Mounted at \\Storage:\n");
  WIN32_FIND_DATAW find{};
  HANDLE search = find_first(u"\\Storage\\*", &find);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::printf("  %-32s %10u bytes%s\n", N(find.cFileName).c_str(), static_cast<unsigned>(find.nFileSizeLow),
                  (find.dwFileAttributes & FILE_ATTRIBUTE_OFFLINE) ? "  (archived)" : "");
    } while (find_next(search, &find));
    find_close(search);
  }
  HANDLE file = create((u"\\Storage\\" + W(name)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "platform_tour: VXA_CreateFile failed with %d\n", static_cast<int>(last_error()));
    return 1;
  }
  std::vector<uint8_t> buffer(50000);
  DWORD got = 0;
  uint64_t archived_size = 0;
  uint32_t archived_sum = 0;
  while (read(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    for (DWORD i = 0; i < got; ++i) archived_sum += buffer[i];
    archived_size += got;
  }
  close(file);
  unmount(u"\\Storage");
  FreeLibrary(library);
  const bool same = archived_size == original_size && archived_sum == original_sum;
  std::printf("Read back from the archive: %" PRIu64 " bytes, byte sum %08x (%s)\n", archived_size, archived_sum,
              same ? "identical" : "DIFFERENT");

  // The copy on the device, memory-mapped the way the handheld reads its tables.
  HANDLE mapped_file = CreateFileForMappingW(on_device.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_FLAG_RANDOM_ACCESS, nullptr);
  HANDLE mapping = CreateFileMappingW(mapped_file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const auto* view = mapping ? static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : nullptr;
  if (!view) return Fail("mapping the copy");
  std::printf("Mapped copy starts with %02x %02x (%s)\n", view[0], view[1],
              view[0] == 0x1F && view[1] == 0x8B ? "a gzip stream" : "not gzip");
  UnmapViewOfFile(view);
  CloseHandle(mapping);

  SYSTEMTIME now{};
  GetLocalTime(&now);
  WCHAR date[64] = {};
  WCHAR time[64] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, date, 64);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, nullptr, time, 64);
  std::printf("Device clock: %s %s\n", N(date).c_str(), N(time).c_str());
  return same ? 0 : 1;
}
