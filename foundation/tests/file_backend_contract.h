// The contract every file backend keeps for the stores that read through it, as one typed suite: a missing file does
// not open, an open file reads back byte for byte in pieces of any size, a read succeeds only when it got every byte
// asked for, absolute and relative seeks move the next read, writes to a file opened for reading fail, and a
// closed backend reads nothing. What differs between backends (creation modes, delete on close, the memory
// backend's end-relative seek, the archive's position reports) is tested beside each backend.
//
// A case is BackendCase<Backend, Store>: Store puts named files where the backend reads them (Add), makes them
// readable (Seal: a plain folder has nothing to do; an archive is written and mounted) and names them (PathOf).
// The plain-file instantiations live in the foundation tests; the archive's where the archive library links.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file_backend.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace file_backend_contract {

template <class Char>
std::basic_string<Char> HostPath(const std::string& utf8);
template <>
inline std::string HostPath<char>(const std::string& utf8) {
  return utf8;
}
template <>
inline std::u16string HostPath<WCHAR>(const std::string& utf8) {
  return platform::Utf8ToUtf16(utf8);
}

// Files in a temporary folder of the host, for the backends over the C library, the Win32 functions and memory.
template <class Char>
class PlainFiles {
 public:
  bool Add(const std::string& name, const std::vector<uint8_t>& bytes) {
    return !m_folder.Path().empty() && platform::testing::WriteFileBytes(m_folder.Path() + "/" + name, bytes);
  }
  bool Seal() { return true; }
  std::basic_string<Char> PathOf(const std::string& name) const {
    return HostPath<Char>(m_folder.Path() + "/" + name);
  }

 private:
  platform::testing::TempFolder m_folder{"file_backend_contract"};
};

template <class BackendType, class StoreType>
struct BackendCase {
  using Backend = BackendType;
  using Store = StoreType;
};

// Bytes that tell every offset apart within 251 bytes, so a read from the wrong place shows.
inline std::vector<uint8_t> Content(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) % 251);
  return bytes;
}

template <class Case>
class FileBackendContract : public ::testing::Test {
 protected:
  using Backend = typename Case::Backend;

  // Adds the files, seals the store and opens `name` for reading.
  void OpenWith(Backend& backend, const std::string& name,
                const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    for (const auto& [file, bytes] : files) ASSERT_TRUE(m_store.Add(file, bytes)) << file;
    ASSERT_TRUE(m_store.Seal());
    ASSERT_TRUE(backend.Open(m_store.PathOf(name).c_str(), 0)) << name;
    ASSERT_TRUE(backend.IsOpen());
  }

  typename Case::Store m_store;
};

TYPED_TEST_SUITE_P(FileBackendContract);

TYPED_TEST_P(FileBackendContract, MissingFileDoesNotOpenAndReadsNothing) {
  ASSERT_TRUE(this->m_store.Add("present.dat", Content(10)));
  ASSERT_TRUE(this->m_store.Seal());
  typename TestFixture::Backend backend;
  EXPECT_FALSE(backend.Open(this->m_store.PathOf("absent.dat").c_str(), 0));
  EXPECT_FALSE(backend.IsOpen());
  uint8_t byte = 0;
  EXPECT_FALSE(backend.Read(&byte, 1));
}

TYPED_TEST_P(FileBackendContract, ReadsBackByteForByteInPiecesOfAnySize) {
  // Sizes around the buffer and block sizes the backends use, and a file of one byte.
  const size_t sizes[] = {1, 4095, 4097, 70000};
  const auto name_of = [](size_t size) { return "file" + std::to_string(size) + ".dat"; };
  for (const size_t size : sizes) ASSERT_TRUE(this->m_store.Add(name_of(size), Content(size)));
  ASSERT_TRUE(this->m_store.Seal());
  for (const size_t size : sizes) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::vector<uint8_t> content = Content(size);
    typename TestFixture::Backend backend;
    ASSERT_TRUE(backend.Open(this->m_store.PathOf(name_of(size)).c_str(), 0));
    std::vector<uint8_t> read;
    size_t piece = 1;
    while (read.size() < size) {
      const size_t count = std::min(piece, size - read.size());
      std::vector<uint8_t> buffer(count);
      ASSERT_TRUE(backend.Read(buffer.data(), static_cast<uint32_t>(count))) << "at " << read.size();
      read.insert(read.end(), buffer.begin(), buffer.end());
      piece = piece * 3 + 1;  // 1, 4, 13, 40, ... pieces that start at uneven offsets
    }
    EXPECT_EQ(read, content);
    uint8_t byte = 0;
    EXPECT_FALSE(backend.Read(&byte, 1)) << "read past the end";
    EXPECT_TRUE(backend.Close());
  }
}

TYPED_TEST_P(FileBackendContract, ReadSucceedsOnlyWithEveryByteAskedFor) {
  const std::vector<uint8_t> content = Content(100);
  typename TestFixture::Backend backend;
  this->OpenWith(backend, "short.dat", {{"short.dat", content}});
  if (this->HasFatalFailure()) return;
  std::vector<uint8_t> buffer(101);
  EXPECT_FALSE(backend.Read(buffer.data(), 101));
  // What was there still arrived.
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 100), content);
}

TYPED_TEST_P(FileBackendContract, AbsoluteAndRelativeSeeksMoveTheNextRead) {
  const std::vector<uint8_t> content = Content(5000);
  typename TestFixture::Backend backend;
  this->OpenWith(backend, "seek.dat", {{"seek.dat", content}});
  if (this->HasFatalFailure()) return;
  // Forwards, backwards, to the last byte and back to the start after reading to the end.
  for (const long offset : {4000L, 17L, 4999L, 0L, 2500L}) {
    backend.Seek(offset, 0);
    uint8_t first = 0;
    ASSERT_TRUE(backend.Read(&first, 1)) << "at " << offset;
    EXPECT_EQ(first, content[offset]) << "at " << offset;
  }
  // After the read at 2500 the position is 2501: a relative seek goes on from there, either way.
  backend.Seek(99, 1);
  uint8_t byte = 0;
  ASSERT_TRUE(backend.Read(&byte, 1));
  EXPECT_EQ(byte, content[2600]);
  backend.Seek(-101, 1);
  ASSERT_TRUE(backend.Read(&byte, 1));
  EXPECT_EQ(byte, content[2500]);
}

TYPED_TEST_P(FileBackendContract, EmptyFileOpensAndReadsNothing) {
  typename TestFixture::Backend backend;
  this->OpenWith(backend, "empty.dat", {{"empty.dat", {}}});
  if (this->HasFatalFailure()) return;
  uint8_t byte = 0;
  EXPECT_FALSE(backend.Read(&byte, 1));
}

TYPED_TEST_P(FileBackendContract, WritesToAFileOpenedForReadingFail) {
  const std::vector<uint8_t> content = Content(64);
  {
    typename TestFixture::Backend backend;
    this->OpenWith(backend, "read_only.dat", {{"read_only.dat", content}});
    if (this->HasFatalFailure()) return;
    EXPECT_FALSE(backend.Write("x", 1));
  }
  // The file is as it was.
  typename TestFixture::Backend again;
  ASSERT_TRUE(again.Open(this->m_store.PathOf("read_only.dat").c_str(), 0));
  std::vector<uint8_t> read(content.size());
  ASSERT_TRUE(again.Read(read.data(), static_cast<uint32_t>(read.size())));
  EXPECT_EQ(read, content);
}

TYPED_TEST_P(FileBackendContract, ClosedBackendReadsNothingAndClosesAgain) {
  typename TestFixture::Backend backend;
  this->OpenWith(backend, "closed.dat", {{"closed.dat", Content(10)}});
  if (this->HasFatalFailure()) return;
  EXPECT_TRUE(backend.Close());
  EXPECT_FALSE(backend.IsOpen());
  uint8_t byte = 0;
  EXPECT_FALSE(backend.Read(&byte, 1));
  EXPECT_TRUE(backend.Close());
  // A closed backend opens again.
  ASSERT_TRUE(backend.Open(this->m_store.PathOf("closed.dat").c_str(), 0));
  EXPECT_TRUE(backend.Read(&byte, 1));
  EXPECT_EQ(byte, Content(10)[0]);
}

REGISTER_TYPED_TEST_SUITE_P(FileBackendContract, MissingFileDoesNotOpenAndReadsNothing,
                            ReadsBackByteForByteInPiecesOfAnySize, ReadSucceedsOnlyWithEveryByteAskedFor,
                            AbsoluteAndRelativeSeeksMoveTheNextRead, EmptyFileOpensAndReadsNothing,
                            WritesToAFileOpenedForReadingFail, ClosedBackendReadsNothingAndClosesAgain);

}  // namespace file_backend_contract
