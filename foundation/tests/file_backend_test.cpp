// The file backend contract for the backends over plain host files: the C library, the Win32 functions and a
// whole file in memory, each with 8-bit and UTF-16 paths.

#include "foundation/tests/file_backend_contract.h"

namespace file_backend_contract {
namespace {

using PlainBackends = ::testing::Types<BackendCase<StdioFileBackend, PlainFiles<char>>,
                                       BackendCase<WideStdioFileBackend, PlainFiles<WCHAR>>,
                                       BackendCase<Win32FileBackend, PlainFiles<char>>,
                                       BackendCase<WideWin32FileBackend, PlainFiles<WCHAR>>,
                                       BackendCase<MemoryFileBackend, PlainFiles<char>>,
                                       BackendCase<WideMemoryFileBackend, PlainFiles<WCHAR>>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Plain, FileBackendContract, PlainBackends);

}  // namespace
}  // namespace file_backend_contract
