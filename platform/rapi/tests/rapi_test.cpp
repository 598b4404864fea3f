// The emulated link: device paths, files and finds, the device registry, and each fault.
#include "platform/rapi/rapi.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/threads.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Drives the emulated link through its Ce calls and checks the outcome on the host's own file
// system, so each result is seen from both ends. The fixture gives each test a temporary device
// folder, an "outside" folder beside it that must stay untouched, and scoped settings that point
// the link there with no fault. A test prepares files or settings first, then calls Connect, then
// makes its calls, because the fault setting is read when the connection starts. Path mapping
// alone is tested without a connection.
class RapiTest : public ::testing::Test {
 protected:
  // "outside" lies next to the device folder, not below it, so a climb or a followed link would
  // leave a trace the tests can look for. No connection is made here: tests choose their fault or
  // device setting before they connect, and one test needs the link to be down at its start.
  void SetUp() override {
    fs::create_directories(m_device + "/Storage Card/Maps");
    fs::create_directories(m_device + "/Windows");
    fs::create_directories(m_folder.Path() + "/outside");
  }
  // The connection and the hook belong to the process, not to the fixture, and a failed ASSERT can
  // leave a test with both in place. This runs before the members are destroyed, so the device
  // folder still exists when the link goes down. The hook must go because it may hold references
  // to locals of the finished test.
  void TearDown() override {
    CeRapiUninit();
    platform::rapi::SetWriteHook(nullptr);
  }

  // The init call's answer: true when the device connected.
  static bool Connect() {
    // The result starts at 1, which is not S_OK, so an init that sets the event but leaves
    // hrRapiInit alone does not count as connected.
    RAPIINIT init{sizeof(RAPIINIT), nullptr, 1};
    EXPECT_EQ(CeRapiInitEx(&init), S_OK);
    // With a timeout of 0 the answer must be there when CeRapiInitEx returns. A link that never
    // answers gives false at once instead of hanging the test.
    const bool answered = WaitForSingleObject(init.heRapiInit, 0) == WAIT_OBJECT_0;
    // The event is closed whatever the answer was, since it belongs to the caller even when the
    // link refused.
    CloseHandle(init.heRapiInit);
    return answered && init.hrRapiInit == S_OK;
  }

  // Creates or replaces a file and sends all its bytes in one write. The result is that of the
  // create and the write; what reached the host is checked by the tests that care, through the
  // file's size.
  static bool WriteFile(const char16_t* path, size_t bytes) {
    HANDLE file = CeCreateFile(reinterpret_cast<LPCWSTR>(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const std::vector<uint8_t> data(bytes, 0x5A);
    DWORD written = 0;
    const BOOL ok = CeWriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CeCloseHandle(file);
    // The count is compared as well, so a write that reports success but takes fewer bytes counts
    // as failed.
    return ok && written == bytes;
  }

  // The order of these members matters: the device path is built from the folder and the setting
  // from the path. Destruction runs the other way, so the settings go before the folder they name.
  platform::testing::TempFolder m_folder{"rapi_test"};
  std::string m_device = m_folder.Path() + "/device";
  platform::ScopedSetting m_setting{"rapi.device", m_device};
  // Each test starts from a link that answers. A test that wants a fault puts its own scoped value
  // over this one before it connects.
  platform::ScopedSetting m_fault{"rapi.fault", "none"};
};

// DeviceHostPath is given the device folder directly, so no connection is needed. The folder holds
// only what SetUp made: "Maps\Neu\x.txt" does not exist and still maps, its missing names taken as
// written.
TEST_F(RapiTest, DevicePathsStayInsideTheDeviceFolder) {
  struct Case {
    std::u16string path;
    const char* host;  // below the device folder; null: refused
  };
  // Strings holding a NUL or a lone surrogate are built with an explicit length, as a plain
  // literal would end at the NUL. Literals are split after "\x01" and "\x9F" because a following
  // "b" or "e" would be read as another hex digit. The name of 258 letters makes a path of 259
  // characters, within the path limit, so only the length of the name can refuse it.
  const Case cases[] = {
      {u"\\storage card\\maps", "/Storage Card/Maps"},
      {u"\\Storage Card\\Maps\\Neu\\x.txt", "/Storage Card/Maps/Neu/x.txt"},
      {u"\\", ""},
      {u"\\.\\Windows", "/Windows"},
      {u"\\..", nullptr},
      {u"\\..\\..\\x", nullptr},
      {u"\\Storage Card\\..\\Windows", nullptr},
      {u"C:\\Windows", nullptr},
      {std::u16string(u"\\a\0b", 4), nullptr},
      {u"\\a\x01" u"b", nullptr},
      {u"\\a*b", nullptr},
      {u"\\a|b", nullptr},
      {u"\\ends with dot.", nullptr},
      {u"\\Stra\u00DFe\\\u20AC", "/Stra\xC3\x9F" "e/\xE2\x82\xAC"},
      {u"\\\U0001F600", "/\xF0\x9F\x98\x80"},
      {std::u16string(u"\\x\xD800", 3), nullptr},  // an unpaired surrogate has no name on disk
      {u"\\" + std::u16string(258, u'a'), nullptr},  // a name longer than 255
      {u"\\" + std::u16string(200, u'a') + u"\\" + std::u16string(57, u'b'), "long"},  // 259 characters
      {u"\\" + std::u16string(200, u'a') + u"\\" + std::u16string(58, u'b'), nullptr},  // 260
      {u"\\" + std::u16string(200, u'a') + u"\\" + std::u16string(59, u'b'), nullptr},  // 261
  };
  for (const Case& c : cases) {
    // The label keeps only the low byte of each UTF-16 unit, which is enough to recognise a case
    // in a failure message.
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    const auto host = platform::rapi::DeviceHostPath(m_device, c.path);
    if (c.host == nullptr) {
      EXPECT_FALSE(host.has_value());
    } else if (std::string(c.host) == "long") {
      ASSERT_TRUE(host.has_value());
      // The path is plain ASCII, so each device character becomes one host byte: 1 + 200 + 1 + 57
      // = 259 more than the device folder.
      EXPECT_EQ(host->size(), m_device.size() + 259);
    } else {
      ASSERT_TRUE(host.has_value());
      EXPECT_EQ(*host, m_device + c.host);
    }
  }
  // A link on the way is never followed.
  fs::create_directory_symlink(m_folder.Path() + "/outside", m_device + "/Storage Card/out");
  // "x" does not exist behind the link, so the refusal must come from the link itself and not from
  // a look at the target.
  EXPECT_FALSE(platform::rapi::DeviceHostPath(m_device, u"\\Storage Card\\out\\x").has_value());
  EXPECT_FALSE(platform::rapi::DeviceHostPath("", u"\\Windows").has_value());
}

// Names that differ only in case, as a host tool can leave them: the name as written wins, else the first in byte
// order; the case of the path's other names does not matter.
TEST_F(RapiTest, DevicePathsTakeTheNameAsWrittenFirst) {
  // Three folders whose names differ only in case need a host file system that tells case apart.
  // Only "Karte" holds "db", so a path that resolves to the wrong one of them shows up in the
  // cases below it.
  fs::create_directories(m_device + "/Storage Card/Maps/Karte/db");
  fs::create_directories(m_device + "/Storage Card/Maps/KARTE");
  fs::create_directories(m_device + "/Storage Card/Maps/karte");
  struct Case {
    const char16_t* path;
    const char* host;
  };
  const Case cases[] = {
      {u"\\Storage Card\\Maps\\Karte", "/Storage Card/Maps/Karte"},
      {u"\\Storage Card\\Maps\\KARTE", "/Storage Card/Maps/KARTE"},
      {u"\\Storage Card\\Maps\\karte", "/Storage Card/Maps/karte"},
      {u"\\Storage Card\\Maps\\kArte", "/Storage Card/Maps/KARTE"},  // "KARTE" < "Karte" < "karte" in byte order
      {u"\\STORAGE CARD\\maps\\Karte\\DB", "/Storage Card/Maps/Karte/db"},
      {u"\\storage card\\maps\\Karte\\db\\.City.fsr.partial", "/Storage Card/Maps/Karte/db/.City.fsr.partial"},
      {u"\\storage card\\Neu\\Maps", "/Storage Card/Neu/Maps"},  // below a missing name, taken as written
  };
  // A device folder named through a link of its own takes the slower way, one name at a time, to the same result.
  const std::string linked = m_folder.Path() + "/linked";
  fs::create_directory_symlink(m_device, linked);
  fs::create_directory_symlink(m_folder.Path() + "/outside", m_device + "/Storage Card/out");
  for (const std::string& device : {m_device, linked}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(device + c.host);
      // The expected path starts with the device folder as it was passed in. For the linked folder
      // that means the link's own name stays in front and is not replaced by what it points to.
      EXPECT_EQ(platform::rapi::DeviceHostPath(device, c.path), device + c.host);
    }
    // A link is refused whether its name is written as it is or in another case.
    EXPECT_FALSE(platform::rapi::DeviceHostPath(device, u"\\Storage Card\\out").has_value());
    EXPECT_FALSE(platform::rapi::DeviceHostPath(device, u"\\Storage Card\\OUT\\x").has_value());
    EXPECT_FALSE(platform::rapi::DeviceHostPath(device, u"\\Storage Card\\out\\x").has_value());
  }

  // From here on the same rules are checked through the calls, on the device folder of the
  // fixture's setting.
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(WriteFile(u"\\Storage Card\\Maps\\Karte\\db\\City.fsr", 7));
  CE_FIND_DATA found{};
  // Both spellings lead to the same file, and the record must carry the name as it stands on disk,
  // not as the caller typed it.
  for (const char16_t* name : {u"\\storage card\\maps\\Karte\\DB\\city.FSR",
                               u"\\Storage Card\\Maps\\Karte\\db\\City.fsr"}) {
    HANDLE find = CeFindFirstFile(name, &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(found.cFileName), u"City.fsr");
    EXPECT_EQ(found.nFileSizeLow, 7u);
    EXPECT_TRUE(CeFindClose(find));
  }
  // No folder is called "kARTE", so the first match in byte order is taken, as in the mapping
  // above.
  HANDLE find = CeFindFirstFile(u"\\Storage Card\\Maps\\kARTE", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(found.cFileName), u"KARTE");
  EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(CeFindClose(find));
  // "." names the folder itself, which no find lists.
  EXPECT_EQ(CeFindFirstFile(u"\\Storage Card\\.", &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CeGetLastError(), ERROR_FILE_NOT_FOUND);
  // A move finds its source in another case and refuses a target that exists in another case.
  EXPECT_FALSE(CeMoveFile(u"\\storage card\\MAPS\\Karte\\db\\CITY.FSR", u"\\Storage Card\\Maps\\Karte\\DB\\city.fsr"));
  EXPECT_EQ(CeGetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CeMoveFile(u"\\storage card\\MAPS\\Karte\\db\\CITY.FSR", u"\\Storage Card\\Maps\\Karte\\db\\Town.fsr"));
  EXPECT_TRUE(fs::is_regular_file(m_device + "/Storage Card/Maps/Karte/db/Town.fsr"));
  // The target name is free here, so the error can only come from the missing source.
  EXPECT_FALSE(CeMoveFile(u"\\Storage Card\\Maps\\Karte\\db\\gone", u"\\Storage Card\\Maps\\Karte\\db\\x"));
  EXPECT_EQ(CeGetLastError(), ERROR_FILE_NOT_FOUND);
}

// Each call acts on the entry its path names: a name in another case is found, a link (on the way or as the last
// name) is never followed nor changed, and a missing folder or a file on the way gives the error the host gives.
// The device folder reached through a link of its own takes the slower way, one name at a time, to the same end.
TEST_F(RapiTest, CallsActOnTheEntryThePathNames) {
  // Opens a file and closes it at once without writing. When the open fails, the && skips the
  // close, so the last error is still that of CeCreateFile when the case checks it.
  const auto create = [](const char16_t* path, DWORD creation) {
    HANDLE file = CeCreateFile(path, GENERIC_WRITE, 0, nullptr, creation, 0, nullptr);
    return file != INVALID_HANDLE_VALUE && CeCloseHandle(file);
  };
  // The call is kept as a function so that calls with different parameters fit one table. The
  // cases that use `create` capture it by reference, so it must live as long as the table.
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;           // ERROR_SUCCESS: the call succeeds
    // Both paths start at the temporary folder, not at the device folder, so they carry "device/"
    // or "outside/" in front and a case can look at either side.
    const char* present;   // below the folder of the test afterwards, or ""
    const char* absent;    // the same, gone afterwards, or ""
  };
  // The errors follow a pattern: a missing name, or a missing folder on the way, gives
  // ERROR_FILE_NOT_FOUND; a link, or a file used as a folder, gives ERROR_PATH_NOT_FOUND. The root
  // gives ERROR_ACCESS_DENIED, except when it is to be made, where it already exists. A move looks
  // at its target before its source: moving a missing file onto an existing one reports
  // ERROR_ALREADY_EXISTS. An `absent` name in another case proves that no second entry appeared
  // beside the existing one.
  const Case cases[] = {
      {"delete in another case", [] { return CeDeleteFile(u"\\storage card\\maps\\karte\\DB\\city.fsr"); },
       ERROR_SUCCESS, "", "device/Storage Card/Maps/Karte/db/City.fsr"},
      {"delete a folder", [] { return CeDeleteFile(u"\\Storage Card\\Maps\\Karte"); }, ERROR_ACCESS_DENIED,
       "device/Storage Card/Maps/Karte", ""},
      {"delete a link", [] { return CeDeleteFile(u"\\Storage Card\\file.lnk"); }, ERROR_PATH_NOT_FOUND,
       "device/Storage Card/file.lnk", ""},
      {"delete through a link", [] { return CeDeleteFile(u"\\Storage Card\\OUT\\secret"); }, ERROR_PATH_NOT_FOUND,
       "outside/secret", ""},
      {"delete in a missing folder", [] { return CeDeleteFile(u"\\Storage Card\\Gone\\x"); }, ERROR_FILE_NOT_FOUND,
       "", ""},
      {"delete below a file", [] { return CeDeleteFile(u"\\Storage Card\\Maps\\note.txt\\x"); },
       ERROR_PATH_NOT_FOUND, "device/Storage Card/Maps/note.txt", ""},
      {"delete the root", [] { return CeDeleteFile(u"\\"); }, ERROR_ACCESS_DENIED, "device", ""},
      {"remove in another case", [] { return CeRemoveDirectory(u"\\STORAGE CARD\\MAPS\\EMPTY"); }, ERROR_SUCCESS,
       "", "device/Storage Card/Maps/Empty"},
      {"remove a link", [] { return CeRemoveDirectory(u"\\Storage Card\\out"); }, ERROR_PATH_NOT_FOUND,
       "device/Storage Card/out", ""},
      {"remove a file", [] { return CeRemoveDirectory(u"\\Storage Card\\Maps\\note.txt"); }, ERROR_PATH_NOT_FOUND,
       "device/Storage Card/Maps/note.txt", ""},
      {"remove a full folder", [] { return CeRemoveDirectory(u"\\Storage Card\\Maps"); }, ERROR_DIR_NOT_EMPTY,
       "device/Storage Card/Maps", ""},
      {"remove a missing folder", [] { return CeRemoveDirectory(u"\\Storage Card\\Gone"); }, ERROR_FILE_NOT_FOUND,
       "", ""},
      {"make in another case", [] { return CeCreateDirectory(u"\\storage card\\maps\\Neu", nullptr); },
       ERROR_SUCCESS, "device/Storage Card/Maps/Neu", ""},
      {"make a name there in another case", [] { return CeCreateDirectory(u"\\Storage Card\\MAPS\\karte", nullptr); },
       ERROR_ALREADY_EXISTS, "", "device/Storage Card/Maps/karte"},
      {"make through a link", [] { return CeCreateDirectory(u"\\Storage Card\\out\\x", nullptr); },
       ERROR_PATH_NOT_FOUND, "", "outside/x"},
      {"make in a missing folder", [] { return CeCreateDirectory(u"\\Storage Card\\Gone\\x", nullptr); },
       ERROR_FILE_NOT_FOUND, "", "device/Storage Card/Gone"},
      {"make the root", [] { return CeCreateDirectory(u"\\", nullptr); }, ERROR_ALREADY_EXISTS, "", ""},
      {"create new, there in another case", [&] { return create(u"\\Storage Card\\Maps\\NOTE.TXT", CREATE_NEW); },
       ERROR_FILE_EXISTS, "", "device/Storage Card/Maps/NOTE.TXT"},
      {"create new", [&] { return create(u"\\STORAGE CARD\\Maps\\new.txt", CREATE_NEW); }, ERROR_SUCCESS,
       "device/Storage Card/Maps/new.txt", ""},
      {"create new, a link in another case", [&] { return create(u"\\Storage Card\\FILE.LNK", CREATE_NEW); },
       ERROR_PATH_NOT_FOUND, "", ""},
      {"create always in another case", [&] { return create(u"\\Storage Card\\Maps\\NOTE.TXT", CREATE_ALWAYS); },
       ERROR_SUCCESS, "", "device/Storage Card/Maps/NOTE.TXT"},
      {"create always, a link", [&] { return create(u"\\Storage Card\\file.lnk", CREATE_ALWAYS); },
       ERROR_PATH_NOT_FOUND, "", ""},
      {"create always through a link", [&] { return create(u"\\Storage Card\\out\\secret", CREATE_ALWAYS); },
       ERROR_PATH_NOT_FOUND, "", ""},
      {"open a missing file", [&] { return create(u"\\Storage Card\\Maps\\gone.txt", OPEN_EXISTING); },
       ERROR_FILE_NOT_FOUND, "", "device/Storage Card/Maps/gone.txt"},
      {"create the root", [&] { return create(u"\\", CREATE_ALWAYS); }, ERROR_ACCESS_DENIED, "", ""},
      {"move to another folder in another case",
       [] { return CeMoveFile(u"\\storage card\\maps\\NOTE.txt", u"\\Storage Card\\maps\\karte\\Note2.txt"); },
       ERROR_SUCCESS, "device/Storage Card/Maps/Karte/Note2.txt", "device/Storage Card/Maps/note.txt"},
      {"move within a folder, the source in another case",
       [] { return CeMoveFile(u"\\Storage Card\\Maps\\NOTE.TXT", u"\\Storage Card\\Maps\\other.txt"); },
       ERROR_SUCCESS, "device/Storage Card/Maps/other.txt", "device/Storage Card/Maps/note.txt"},
      {"move within a folder onto a name there in another case",
       [] { return CeMoveFile(u"\\Storage Card\\Maps\\NOTE.TXT", u"\\Storage Card\\Maps\\KARTE"); },
       ERROR_ALREADY_EXISTS, "device/Storage Card/Maps/note.txt", "device/Storage Card/Maps/KARTE"},
      {"move a link", [] { return CeMoveFile(u"\\Storage Card\\file.lnk", u"\\Storage Card\\x"); },
       ERROR_PATH_NOT_FOUND, "device/Storage Card/file.lnk", ""},
      {"move through a link", [] { return CeMoveFile(u"\\Storage Card\\Maps\\note.txt", u"\\Storage Card\\out\\x"); },
       ERROR_PATH_NOT_FOUND, "device/Storage Card/Maps/note.txt", "outside/x"},
      {"move onto a link in another case",
       [] { return CeMoveFile(u"\\Storage Card\\Maps\\note.txt", u"\\Storage Card\\FILE.LNK"); },
       ERROR_PATH_NOT_FOUND, "device/Storage Card/Maps/note.txt", ""},
      {"move a missing file onto an existing one",
       [] { return CeMoveFile(u"\\Storage Card\\Maps\\gone", u"\\Storage Card\\Maps\\NOTE.TXT"); },
       ERROR_ALREADY_EXISTS, "", ""},
      {"move from a missing folder", [] { return CeMoveFile(u"\\Storage Card\\Gone\\x", u"\\Storage Card\\y"); },
       ERROR_FILE_NOT_FOUND, "", ""},
      {"move into a missing folder",
       [] { return CeMoveFile(u"\\Storage Card\\Maps\\note.txt", u"\\Storage Card\\Gone\\y"); },
       ERROR_FILE_NOT_FOUND, "device/Storage Card/Maps/note.txt", ""},
      {"move the root", [] { return CeMoveFile(u"\\", u"\\Storage Card\\Maps\\root"); }, ERROR_ACCESS_DENIED, "",
       "device/Storage Card/Maps/root"},
  };
  const std::string linked = m_folder.Path() + "/linked";
  // The link stands beside the device folder, so it survives the removal of that folder and leads
  // to the new one as soon as the tree is made again.
  fs::create_directory_symlink(m_device, linked);
  // The tree is made again after a call that changed it (a failing call changes nothing, which each case checks).
  bool changed = true;
  // `changed` starts as true, so the first case builds the full tree over the smaller one from
  // SetUp.
  for (const std::string& device : {m_device, linked}) {
    platform::ScopedSetting setting{"rapi.device", device};
    for (const Case& c : cases) {
      SCOPED_TRACE(device + ": " + c.what);
      if (changed) {
        // remove_all deletes a link itself and does not go through it, so "outside" keeps its
        // content here and has to be removed separately.
        fs::remove_all(m_device);
        fs::remove_all(m_folder.Path() + "/outside");
        fs::create_directories(m_device + "/Storage Card/Maps/Karte/db");
        fs::create_directories(m_device + "/Storage Card/Maps/Empty");
        fs::create_directories(m_folder.Path() + "/outside");
        std::ofstream(m_device + "/Storage Card/Maps/Karte/db/City.fsr") << "city";
        std::ofstream(m_device + "/Storage Card/Maps/note.txt") << "note";
        std::ofstream(m_folder.Path() + "/outside/secret") << "secret";
        fs::create_directory_symlink(m_folder.Path() + "/outside", m_device + "/Storage Card/out");
        fs::create_symlink(m_folder.Path() + "/outside/secret", m_device + "/Storage Card/file.lnk");
      }
      // Each case has a connection of its own, closed again at the end of the loop, so no state of
      // the link carries over from one case to the next.
      ASSERT_TRUE(Connect());
      // Clears the last error, so that a code left by an earlier case cannot pass for the one
      // expected now.
      SetLastError(0);
      const BOOL done = c.call();
      changed = done != FALSE || HasFailure();
      EXPECT_EQ(done != FALSE, c.error == ERROR_SUCCESS);
      if (!done) {
        EXPECT_EQ(CeGetLastError(), c.error);
      }
      if (*c.present != 0) {
        // symlink_status looks at the entry itself. A plain exists would follow "file.lnk" or
        // "out" and report on the target, so it could not tell whether the link is still there.
        EXPECT_TRUE(fs::exists(fs::symlink_status(m_folder.Path() + "/" + c.present)));
      }
      if (*c.absent != 0) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_folder.Path() + "/" + c.absent)));
      }
      // Nothing outside the device folder changes.
      EXPECT_EQ(platform::testing::ReadFileBytes(m_folder.Path() + "/outside/secret"), "secret");
      EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path() + "/outside"), fs::directory_iterator()), 1);
      CeRapiUninit();
    }
  }
}

TEST_F(RapiTest, WritesReachTheHostWholeAndBeforeEveryOtherCall) {
  ASSERT_TRUE(Connect());
  // Chunks of several sizes, one larger than any buffer, and bytes that tell each position apart.
  std::vector<uint8_t> data(3 * 1024 * 1024 + 777);
  // The first term repeats every 256 bytes and the second grows by one every 251, so blocks that
  // are swapped, lost or sent twice do not compare equal. Byte 0 is 0, while byte 256 is 33536 +
  // 1, which is 1 in its low eight bits.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + i / 251);
  // The sizes mix tiny, page-sized and very large writes, and the odd ones put later writes at
  // uneven offsets. One round of seven is 1126410 bytes, so the data takes two full rounds and
  // part of a third.
  const DWORD chunks[] = {1, 4096, 4095, 65536, 1024 * 1024 + 3, 7, 4096};
  HANDLE file = CeCreateFile(u"\\Storage Card\\Maps\\.big.partial", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                             nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  size_t done = 0;
  for (size_t i = 0; done < data.size(); ++i) {
    // The last chunk is cut to what is left: after 18 writes 2326548 of the 3146505 bytes are
    // sent, so the nineteenth takes 819957 instead of 1048579.
    const DWORD size = static_cast<DWORD>(std::min<size_t>(chunks[i % std::size(chunks)], data.size() - done));
    DWORD written = 0;
    ASSERT_TRUE(CeWriteFile(file, data.data() + done, size, &written, nullptr));
    ASSERT_EQ(written, size);
    done += size;
    // After the fourth write 1 + 4096 + 4095 + 65536 = 73728 bytes are sent. Some may still wait
    // in the link's buffer, so the find has to pass them to the host before it reads the size.
    if (i == 3) {
      // A find while the file is open sees every byte written so far.
      CE_FIND_DATA found{};
      HANDLE find = CeFindFirstFile(u"\\Storage Card\\Maps\\.big.partial", &found);
      ASSERT_NE(find, INVALID_HANDLE_VALUE);
      EXPECT_EQ(found.nFileSizeLow, done);
      CeFindClose(find);
    }
  }
  // Renamed while open, as a file is on the host: the rest follows it.
  ASSERT_TRUE(CeMoveFile(u"\\Storage Card\\Maps\\.big.partial", u"\\Storage Card\\Maps\\big"));
  // The size is complete although the file is still open, because the move, being no write, first
  // sends what was pending.
  EXPECT_EQ(fs::file_size(m_device + "/Storage Card/Maps/big"), data.size());
  const std::vector<uint8_t> tail(5, 0xEE);
  // The handle still leads to the file after its rename, so these bytes must end up in "big". A
  // null pointer for the count is accepted.
  ASSERT_TRUE(CeWriteFile(file, tail.data(), 5, nullptr, nullptr));
  EXPECT_TRUE(CeCloseHandle(file));
  data.insert(data.end(), tail.begin(), tail.end());
  EXPECT_EQ(platform::testing::ReadFileByteVector(m_device + "/Storage Card/Maps/big"), data);
  // The first close ended the handle, so using it again is an error and not a second success.
  EXPECT_FALSE(CeCloseHandle(file));
  EXPECT_EQ(CeGetLastError(), ERROR_INVALID_HANDLE);

  // A file left open when the link goes down keeps what was written to it.
  file = CeCreateFile(u"\\left", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // The handle is deliberately not closed: taking the link down has to send the five buffered
  // bytes by itself.
  ASSERT_TRUE(CeWriteFile(file, tail.data(), 5, nullptr, nullptr));
  CeRapiUninit();
  EXPECT_EQ(fs::file_size(m_device + "/left"), 5u);
}

// The host takes no more than `bytes` per file while it lives, as a full disk would (SIGXFSZ ignored, so the write
// fails instead of ending the process).
class HostFileLimit {
 public:
  // The signal is ignored before the limit is lowered, because by default SIGXFSZ ends the
  // process. Only the soft limit changes: the hard limit is kept, since an unprivileged process
  // could not raise it again. Both settings hold for the whole process, so any file it writes
  // meanwhile is limited too.
  explicit HostFileLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &m_saved);
    m_handler = signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{bytes, m_saved.rlim_max};
    m_ok = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  // The limit is lifted before the old signal handler returns, so no write can meet the low limit
  // while the signal would end the process.
  ~HostFileLimit() {
    setrlimit(RLIMIT_FSIZE, &m_saved);
    signal(SIGXFSZ, m_handler);
  }
  // A copy would restore the limit and the handler a second time, perhaps in the middle of another
  // test.
  HostFileLimit(const HostFileLimit&) = delete;
  HostFileLimit& operator=(const HostFileLimit&) = delete;
  // A constructor cannot return a failure, so the test asks here. Without the limit in force the
  // failing cases would prove nothing.
  bool Ok() const { return m_ok; }

 private:
  rlimit m_saved{};
  sighandler_t m_handler = SIG_DFL;
  bool m_ok = false;
};

TEST_F(RapiTest, AWriteTheHostRefusesIsNeverReportedAsDone) {
  struct Case {
    const char* name;
    size_t bytes;            // written in 4096-byte chunks below a limit of 100000 bytes
    bool find_in_between;    // another call sends the pending bytes before the close
    size_t first_failing;    // the chunk whose write fails first; none: every write succeeds
  };
  // No chunk has this index, so "no write failed" compares like any other expected value.
  constexpr size_t kNone = SIZE_MAX;
  // Sizes round up to whole chunks: 90000 becomes 22 chunks or 90112 bytes, 150000 becomes 37 or
  // 151552, 400000 becomes 98 or 401408. The value 64 depends on how much the link buffers: 64
  // chunks, 262144 bytes, are accepted before the host refuses any, and the write with index 64 is
  // the first to fail. Another buffer size would change this number and could move the failures of
  // the 150000-byte cases.
  const Case cases[] = {
      {"under the limit", 90000, false, kNone},
      {"over it, still in the buffer: the close fails", 150000, false, kNone},
      {"over it, sent by another call: the close fails", 150000, true, kNone},
      {"over it, sent when the buffer fills: that write fails, and the later ones", 400000, false, 64},
  };
  // All cases share one connection, so a file the host refused must not spoil the files written
  // after it.
  ASSERT_TRUE(Connect());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit lives for one pass of the loop and is lifted after the checks at its end.
    HostFileLimit limit(100000);
    ASSERT_TRUE(limit.Ok());
    HANDLE file = CeCreateFile(u"\\Storage Card\\limited", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> chunk(4096, 0x33);
    size_t first_failing = kNone;
    for (size_t i = 0; i * chunk.size() < c.bytes; ++i) {
      // Starts at 1 so that the check for 0 shows that the failing call set the count.
      DWORD written = 1;
      const bool ok = CeWriteFile(file, chunk.data(), 4096, &written, nullptr);
      if (!ok) {
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(CeGetLastError(), ERROR_DISK_FULL);
        // Only the first failure is recorded. The writes after it must fail too, which the other
        // branch checks.
        if (first_failing == kNone) first_failing = i;
      } else {
        EXPECT_EQ(first_failing, kNone) << "a write after a failed one succeeded";
      }
    }
    EXPECT_EQ(first_failing, c.first_failing);
    // The find forces the buffered bytes out, and the host refuses part of them. That failure is
    // kept for the file's own handle and surfaces at the close, while the find succeeds.
    if (c.find_in_between) {
      CE_FIND_DATA found{};
      HANDLE find = CeFindFirstFile(u"\\Storage Card", &found);
      EXPECT_NE(find, INVALID_HANDLE_VALUE) << "the find itself is not about the file";
      CeFindClose(find);
    }
    const bool under = c.bytes <= 100000;
    // Clears the last error so that ERROR_DISK_FULL below is known to come from the close, not
    // from an earlier write.
    SetLastError(0);
    EXPECT_EQ(CeCloseHandle(file) != FALSE, under);
    if (under) {
      // 22 chunks of 4096 bytes, the whole chunks that cover 90000.
      EXPECT_EQ(fs::file_size(m_device + "/Storage Card/limited"), 90112u);
    } else {
      EXPECT_EQ(CeGetLastError(), ERROR_DISK_FULL);
    }
  }
  // The next file, with room again, is written whole.
  EXPECT_TRUE(WriteFile(u"\\Storage Card\\roomy", 300000));
  EXPECT_EQ(fs::file_size(m_device + "/Storage Card/roomy"), 300000u);
}

TEST_F(RapiTest, CallsNeedAConnection) {
  // No Connect has run yet, so a valid path fails for the lack of a connection alone.
  EXPECT_FALSE(CeCreateDirectory(u"\\Neu", nullptr));
  EXPECT_EQ(CeGetLastError(), ERROR_NOT_CONNECTED);
  // Where a HANDLE takes 8 bytes the structure is 24 bytes long with its padding, so 12 does not
  // match.
  RAPIINIT wrong{12, nullptr, 0};
  EXPECT_EQ(CeRapiInitEx(&wrong), E_INVALIDARG);  // the size of another build's structure
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(CeCreateDirectory(u"\\Neu", nullptr));
  EXPECT_TRUE(fs::is_directory(m_device + "/Neu"));
  EXPECT_FALSE(CeCreateDirectory(u"\\Neu", nullptr));
  EXPECT_EQ(CeGetLastError(), ERROR_ALREADY_EXISTS);
  // The climb would land in the temporary folder, which exists and can be written to, so only the
  // path check stops it.
  EXPECT_FALSE(CeCreateDirectory(u"\\..\\escape", nullptr));
  EXPECT_EQ(CeGetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(fs::exists(m_folder.Path() + "/escape"));
  CeRapiUninit();
  // The folder exists and is empty, so the missing connection is the only reason for this call to
  // fail.
  EXPECT_FALSE(CeRemoveDirectory(u"\\Neu"));
}

TEST_F(RapiTest, FilesMoveWithoutReplacingAndFindsListFolders) {
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(WriteFile(u"\\Storage Card\\Maps\\.a.partial", 100));
  ASSERT_TRUE(WriteFile(u"\\Storage Card\\Maps\\b", 1));
  // "B" names the existing "b": a target in another case counts as taken, so the move cannot leave
  // two names that differ only in case.
  EXPECT_FALSE(CeMoveFile(u"\\Storage Card\\Maps\\.a.partial", u"\\Storage Card\\Maps\\B"));
  EXPECT_EQ(CeGetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CeMoveFile(u"\\Storage Card\\Maps\\.a.partial", u"\\Storage Card\\Maps\\a"));
  EXPECT_EQ(fs::file_size(m_device + "/Storage Card/Maps/a"), 100u);

  CE_FIND_DATA found{};
  HANDLE find = CeFindFirstFile(u"\\Storage Card\\Maps\\A", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(found.nFileSizeLow, 100u);
  EXPECT_EQ(std::u16string(found.cFileName), u"a");
  EXPECT_TRUE(CeFindClose(find));
  // The first close used up the find handle, so a second one is reported as a failure.
  EXPECT_FALSE(CeFindClose(find));
  EXPECT_EQ(CeFindFirstFile(u"\\Storage Card\\Maps\\zzz", &found), INVALID_HANDLE_VALUE);

  fs::create_directories(m_device + "/Storage Card/Maps/Franken");
  // 255 characters is the longest name the mapping takes, and with its terminator it still fits
  // the 260 units of a record.
  fs::create_directories(m_device + "/Storage Card/Maps/" + std::string(255, 'n'));
  DWORD count = 0;
  CE_FIND_DATA* records = nullptr;
  // The files "a" and "b" are in the same folder, so a count of 2 shows that the flag left them
  // out.
  ASSERT_TRUE(CeFindAllFiles(u"\\Storage Card\\Maps\\*", FAF_FOLDERS_ONLY | FAF_NAME, &count, &records));
  ASSERT_EQ(count, 2u);
  // The name sits at byte 40 of each 560-byte record, terminated.
  const auto* bytes = reinterpret_cast<const uint8_t*>(records);
  EXPECT_EQ(offsetof(CE_FIND_DATA, cFileName), 40u);
  // Reads the second record by its raw offset, 560 + 40 bytes, as a program built with its own
  // declaration of the structure would, and compares it with the typed access.
  EXPECT_EQ(reinterpret_cast<const char16_t*>(bytes + 560 + 40), std::u16string(records[1].cFileName));
  EXPECT_EQ(std::u16string(records[0].cFileName), u"Franken");
  EXPECT_EQ(std::u16string(records[1].cFileName).size(), 255u);
  EXPECT_EQ(CeRapiFreeBuffer(records), S_OK);
  int foreign = 0;
  // A pointer that no find handed out is refused instead of being freed.
  EXPECT_EQ(CeRapiFreeBuffer(&foreign), E_INVALIDARG);

  EXPECT_TRUE(CeDeleteFile(u"\\Storage Card\\Maps\\a"));
  EXPECT_FALSE(CeDeleteFile(u"\\Storage Card\\Maps\\Franken"));  // folders are removed, not deleted
  EXPECT_TRUE(CeRemoveDirectory(u"\\Storage Card\\Maps\\Franken"));
  EXPECT_FALSE(CeRemoveDirectory(u"\\Storage Card"));  // not empty
  // The root is refused as well.
  EXPECT_FALSE(CeRemoveDirectory(u"\\"));
}

// A find lists its folder whether the folder is named as written, in another case or by the root, and never
// through a link, nor in a file taken for a folder; the device folder may itself be reached through a link.
TEST_F(RapiTest, FindsListTheFolderItsPathNames) {
  // "Karte/db" holds one file, so a listing of it counts 1, while a listing of any folder above it
  // would show another entry.
  fs::create_directories(m_device + "/Storage Card/Maps/Karte/db");
  std::ofstream(m_device + "/Storage Card/Maps/Karte/db/City.fsr") << "city";
  std::ofstream(m_folder.Path() + "/outside/secret") << "x";
  fs::create_directory_symlink(m_folder.Path() + "/outside", m_device + "/Storage Card/out");
  struct Case {
    const char16_t* pattern;
    int count;  // entries listed; -1: the find fails with ERROR_PATH_NOT_FOUND
  };
  // The root lists 2 because "outside" and "linked" lie beside the device folder. A link counts as
  // an entry of the folder that holds it, but naming it as the folder to list fails. A missing
  // folder gives ERROR_PATH_NOT_FOUND here, unlike the single-entry calls.
  const Case cases[] = {
      {u"\\Storage Card\\Maps\\Karte\\db\\*", 1},
      {u"\\STORAGE CARD\\maps\\KARTE\\DB\\*", 1},
      {u"\\*", 2},                      // Storage Card, Windows
      {u"\\Storage Card\\*", 2},        // Maps, and the link as an entry
      {u"\\Storage Card\\out\\*", -1},  // inside the link
      {u"\\Storage Card\\OUT\\*", -1},
      {u"\\Storage Card\\Maps\\Karte\\db\\City.fsr\\*", -1},
      {u"\\Storage Card\\Gone\\*", -1},
  };
  const std::string linked = m_folder.Path() + "/linked";
  fs::create_directory_symlink(m_device, linked);
  for (const std::string& device : {m_device, linked}) {
    // The setting must be in place before Connect, and the link goes down at the end of the pass,
    // so the second pass connects through the linked folder.
    platform::ScopedSetting setting{"rapi.device", device};
    ASSERT_TRUE(Connect());
    for (const Case& c : cases) {
      SCOPED_TRACE(device + " " + std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)));
      DWORD count = 0;
      // Fresh for each case, so a find that fails leaves no buffer of an earlier case to be freed
      // twice.
      CE_FIND_DATA* records = nullptr;
      const BOOL listed = CeFindAllFiles(c.pattern, FAF_NAME, &count, &records);
      if (c.count < 0) {
        EXPECT_FALSE(listed);
        EXPECT_EQ(CeGetLastError(), ERROR_PATH_NOT_FOUND);
      } else {
        ASSERT_TRUE(listed);
        EXPECT_EQ(count, static_cast<DWORD>(c.count));
      }
      CeRapiFreeBuffer(records);
    }
    CeRapiUninit();
  }
}

// The device's finds match a pattern as the directory search of the layer does: its wildcards, its case mapping
// beyond ASCII and its rule for patterns ending in ".*" or ".", checked against FindFirstFileA on the same folder.
TEST_F(RapiTest, FindsMatchPatternsAsTheDirectorySearchDoes) {
  const std::string folder = m_device + "/Storage Card/Maps/Karte";
  fs::create_directories(folder);
  const char* const names[] = {"City.fsr",        "noext", "a.b.c", "\xC3\x84rger.txt", "\xC3\xA4rger2.TXT",
                               "Stra\xC3\x9F" "e.kwa"};
  for (const char* name : names) std::ofstream(folder + "/" + name) << "x";
  // The expected matches are not listed: the directory search decides them, so a change of its
  // rules changes both sides of the comparison.
  const char16_t* const patterns[] = {u"*",      u"*.*",    u"noext.*",       u"\u00E4*",
                                      u"*.FSR",  u"?ity.*", u"\u00C4RGER?.txt", u"*.",
                                      u"A.B.*",  u"*r*.t?t", u"STRA\u00DFE.*"};
  ASSERT_TRUE(Connect());
  for (const char16_t* pattern : patterns) {
    const std::u16string text(pattern);
    SCOPED_TRACE(platform::Utf16ToUtf8(text));
    std::vector<std::string> device;
    DWORD count = 0;
    CE_FIND_DATA* records = nullptr;
    const std::u16string path = u"\\Storage Card\\Maps\\Karte\\" + text;
    // A find that fails leaves the list empty, which then differs from the search's result and
    // fails the comparison.
    if (CeFindAllFiles(reinterpret_cast<LPCWSTR>(path.c_str()), FAF_NAME, &count, &records)) {
      for (DWORD i = 0; i < count; ++i) {
        device.push_back(platform::Utf16ToUtf8(reinterpret_cast<const char16_t*>(records[i].cFileName)));
      }
      CeRapiFreeBuffer(records);
    }
    std::vector<std::string> search;
    WIN32_FIND_DATAA data;
    // The search takes and returns code page 1252 while the link uses UTF-16, so the pattern is
    // converted on the way in and the names on the way out. Both lists are compared as UTF-8.
    const HANDLE find = FindFirstFileA((folder + "/" + platform::Utf16ToCp1252(text)).c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = platform::Cp1252ToUtf8(data.cFileName);
        // The directory search may report the folder itself and its parent, which the device's
        // finds leave out.
        if (name != "." && name != "..") search.push_back(name);
      } while (FindNextFileA(find, &data));
      FindClose(find);
    }
    // Only the set of names is compared, so both lists are sorted and the order of either search
    // does not matter.
    std::sort(device.begin(), device.end());
    std::sort(search.begin(), search.end());
    // Without this, two searches that both found nothing would pass as agreement.
    EXPECT_FALSE(search.empty()) << "every pattern matches a name";
    EXPECT_EQ(device, search);
  }
}

// Records carry names and attributes, and sizes when asked for; a link is described by what it leads to, which the
// listing alone does not tell.
TEST_F(RapiTest, FindRecordsCarryWhatTheFlagsAskFor) {
  const std::string maps = m_device + "/Storage Card/Maps";
  std::ofstream(maps + "/a") << std::string(100, 'a');
  fs::create_directory(maps + "/Franken");
  std::ofstream(m_folder.Path() + "/outside/secret") << "secret";
  fs::create_symlink(m_folder.Path() + "/outside/secret", maps + "/tofile");
  fs::create_directory_symlink(m_folder.Path() + "/outside", maps + "/tofolder");
  struct Case {
    DWORD flags;
    const char* records;  // name, then "/" for a folder or ":" and the size
  };
  // The text also fixes the order of the records, which is byte order: "F" comes before "a".
  // Either size flag fills the low part of the size. The link "tofile" shows the 6 bytes of
  // "secret", its target, and "tofolder" counts as a folder even when only folders are kept.
  const Case cases[] = {
      {FAF_NAME, "Franken/ a:0 tofile:0 tofolder/"},
      {FAF_NAME | FAF_ATTRIBUTES, "Franken/ a:0 tofile:0 tofolder/"},
      {FAF_NAME | FAF_SIZE_LOW, "Franken/ a:100 tofile:6 tofolder/"},
      {FAF_NAME | FAF_SIZE_HIGH, "Franken/ a:100 tofile:6 tofolder/"},
      {FAF_NAME | FAF_FOLDERS_ONLY, "Franken/ tofolder/"},
      {FAF_NAME | FAF_FOLDERS_ONLY | FAF_SIZE_LOW, "Franken/ tofolder/"},
  };
  ASSERT_TRUE(Connect());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    DWORD count = 0;
    CE_FIND_DATA* records = nullptr;
    ASSERT_TRUE(CeFindAllFiles(u"\\Storage Card\\Maps\\*", c.flags, &count, &records));
    std::string text;
    for (DWORD i = 0; i < count; ++i) {
      const std::u16string name(records[i].cFileName);
      text += (i == 0 ? "" : " ") + std::string(name.begin(), name.end());
      // The attributes are compared for equality, so a folder record with a further attribute
      // would be printed as a file.
      const bool folder = records[i].dwFileAttributes == FILE_ATTRIBUTE_DIRECTORY;
      text += folder ? "/" : ":" + std::to_string(records[i].nFileSizeLow);
    }
    EXPECT_EQ(text, c.records);
    CeRapiFreeBuffer(records);
  }
  // A find of one name always carries its size.
  CE_FIND_DATA found{};
  // No flags can be passed to this call, and the size is there all the same. "A" finds "a" without
  // regard to case, and "?" matches it as the only name of one character.
  for (const char16_t* name : {u"\\Storage Card\\Maps\\A", u"\\Storage Card\\Maps\\?"}) {
    HANDLE find = CeFindFirstFile(name, &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(found.nFileSizeLow, 100u);
    CeFindClose(find);
  }
}

TEST_F(RapiTest, RegistryComesFromTheDeviceFolder) {
  // Each level of quoting halves the backslashes: four in this source are two in the file and one
  // in the value. The file is written before the connection starts.
  ASSERT_TRUE(platform::testing::WriteFileBytes(
      m_device + "/Windows/registry.hklm.txt",
      std::string_view("[Software\\Apps\\Kolvo Ostrel]\n\"InstallDir\"=sz:\"\\\\Storage Card\\\\Kolvo\"\n"
                       "\"Count\"=dword:00000003\n")));
  ASSERT_TRUE(Connect());
  HKEY key = nullptr;
  ASSERT_EQ(CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, u"\\Software\\Apps\\Kolvo Ostrel", 0, 0, &key), ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  // With a null buffer the call only reports the type and size. The value name is given in another
  // case and still found.
  ASSERT_EQ(CeRegQueryValueEx(key, u"installdir", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The size is in bytes and includes the terminator: 19 characters and one terminator, two bytes
  // each, make 40.
  EXPECT_EQ(size, sizeof(u"\\Storage Card\\Kolvo"));
  std::vector<BYTE> small(4);
  DWORD small_size = 4;
  // The short buffer has its own size variable, so `size` still holds 40 for the buffer made next.
  EXPECT_EQ(CeRegQueryValueEx(key, u"InstallDir", nullptr, &type, small.data(), &small_size), ERROR_MORE_DATA);
  std::vector<BYTE> data(size);
  ASSERT_EQ(CeRegQueryValueEx(key, u"InstallDir", nullptr, &type, data.data(), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data.data())), u"\\Storage Card\\Kolvo");
  EXPECT_EQ(CeRegQueryValueEx(key, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CeRegCloseKey(key), ERROR_SUCCESS);
  // Written without the leading backslash, the key path is accepted as well, and the error is
  // about the missing key alone.
  EXPECT_EQ(CeRegOpenKeyEx(HKEY_LOCAL_MACHINE, u"Software\\Apps\\Other", 0, 0, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RapiTest, FaultsAnswerAsTheSettingSays) {
  {
    // Each block sets its fault for its own scope, so the next one starts from the fixture's
    // "none".
    platform::ScopedSetting fault("rapi.fault", "no_answer");
    RAPIINIT init{sizeof(RAPIINIT), nullptr, 0};
    ASSERT_EQ(CeRapiInitEx(&init), S_OK);
    // The init call succeeds and still hands out an event, but the event stays unset. A desktop
    // program has to bring its own timeout.
    EXPECT_EQ(WaitForSingleObject(init.heRapiInit, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(init.heRapiInit);
    EXPECT_FALSE(CeCreateDirectory(u"\\Neu", nullptr));
  }
  // An unknown fault name refuses the connection, so a misspelt setting is noticed instead of
  // running as if it were "none".
  for (const char* refusing : {"refuse", "misspelt"}) {
    platform::ScopedSetting fault("rapi.fault", refusing);
    EXPECT_FALSE(Connect());
  }
  {
    platform::ScopedSetting missing("rapi.device", m_folder.Path() + "/nothing");
    EXPECT_FALSE(Connect());
  }
  {
    // Of 1000 bytes the first file takes 600. The second would need 1200 in all and fails without
    // using up the room left, so 400 more still fit: exactly 1000 is allowed.
    platform::ScopedSetting fault("rapi.fault", "full_after:1000");
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(WriteFile(u"\\one", 600));
    EXPECT_FALSE(WriteFile(u"\\two", 600));
    // The helper has already closed the file, and the error of its write must still be the one
    // reported.
    EXPECT_EQ(CeGetLastError(), ERROR_DISK_FULL);
    EXPECT_TRUE(WriteFile(u"\\three", 400));
  }
}

TEST_F(RapiTest, DroppedLinkAnswersAgainAfterItsLayerTime) {
  // The link's time is the layer's clock, so the test moves it by hand and the five seconds cost
  // no waiting.
  platform::ScopedFakeClock clock(1000000);
  platform::ScopedSetting fault("rapi.fault", "drop_after:8192,back_after:5000");
  ASSERT_TRUE(Connect());
  HANDLE file = CeCreateFile(u"\\big", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::vector<uint8_t> chunk(4096, 1);
  DWORD written = 0;
  EXPECT_TRUE(CeWriteFile(file, chunk.data(), 4096, &written, nullptr));
  // This write brings the total to exactly 8192, which is still within the limit. The next would
  // make it 12288 and drops the link.
  EXPECT_TRUE(CeWriteFile(file, chunk.data(), 4096, &written, nullptr));
  EXPECT_FALSE(CeWriteFile(file, chunk.data(), 4096, &written, nullptr));  // beyond 8192 bytes
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(CeDeleteFile(u"\\big"));  // every later call fails
  EXPECT_EQ(CeGetLastError(), ERROR_NOT_CONNECTED);
  // The file is still open here, and its handle is given up together with the dropped link.
  CeRapiUninit();
  (*clock).Advance(4999);
  // 4999 of the 5000 milliseconds have passed since the drop, so the device still refuses. One
  // more lets it answer.
  EXPECT_FALSE(Connect());
  (*clock).Advance(1);
  ASSERT_TRUE(Connect());
  // The create reached the host before the drop, so a partial file is left that the next
  // connection has to clear away.
  EXPECT_TRUE(CeDeleteFile(u"\\big"));  // the leftover of the dropped copy
  // 20000 bytes are well beyond 8192: after its one drop the link no longer counts towards
  // another.
  EXPECT_TRUE(WriteFile(u"\\again", 20000));  // it dropped once
}

TEST_F(RapiTest, WriteHookRunsBeforeEachWriteOnTheWritingThread) {
  ASSERT_TRUE(Connect());
  std::vector<std::pair<std::u16string, DWORD>> seen;
  const DWORD thread = GetCurrentThreadId();
  // The lambda holds references to locals of this test, which is why TearDown removes the hook
  // before anything else can write.
  platform::rapi::SetWriteHook([&](const std::u16string& path, DWORD bytes) {
    EXPECT_EQ(GetCurrentThreadId(), thread);
    // The hook may call back into the link (a cancel closes the file) without deadlocking.
    EXPECT_TRUE(fs::exists(m_device + "/hooked"));
    seen.emplace_back(path, bytes);
  });
  EXPECT_TRUE(WriteFile(u"\\hooked", 3));
  // One CeWriteFile gives one call of the hook. Creating and closing the file give none.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, u"\\hooked");
  EXPECT_EQ(seen[0].second, 3u);
}

}  // namespace
