// File mapping: CreateFileMapping / MapViewOfFile / UnmapViewOfFile over mmap, and the Windows CE
// CreateFileForMappingW form. The pooled mapped files and the archive library's mapped read mode rely on it.
//
// Semantics kept from Win32:
// - The mapping object holds the file open: the file handle may be closed right after CreateFileMapping.
// - A view stays valid after the mapping handle is closed, until UnmapViewOfFile.
// - Size 0 means the file's size; an empty file cannot be mapped (ERROR_FILE_INVALID). A read-only mapping larger
//   than the file is refused; a read-write one extends the file.
// - View offsets are multiples of the allocation granularity (kAllocationGranularity, else
//   ERROR_MAPPED_ALIGNMENT); 0 bytes maps to the end of the mapping.
// - Windows CE rule: a file opened with CreateFileForMappingW is taken over by the first mapping made of it, and
//   closing that mapping handle also closes the file handle if the caller has not closed it already.
//
// Deliberate differences: mapping names are ignored (each call creates a new, process-local mapping); a
// mapping of INVALID_HANDLE_VALUE is anonymous memory of the given size, shared by its views but not by other
// processes. A file truncated by someone else while mapped makes the lost pages unreadable, as on any mmap.
#pragma once

#include "platform/kernel/errors.h"
#include "platform/kernel/types.h"

constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;

constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximum_size_high,
                          DWORD maximum_size_low, LPCSTR name);
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximum_size_high,
                          DWORD maximum_size_low, LPCWSTR name);
// Returns the view's address, or NULL with the last error set.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desired_access, DWORD offset_high, DWORD offset_low, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID base_address);
// Opens a file for mapping (arguments as CreateFileW). Returns a file handle or INVALID_HANDLE_VALUE.
HANDLE CreateFileForMappingW(LPCWSTR name, DWORD desired_access, DWORD share_mode, LPSECURITY_ATTRIBUTES attributes,
                             DWORD creation_disposition, DWORD flags_and_attributes, HANDLE template_file);

namespace platform {

// Offsets of views are multiples of this, as on Windows (larger than the host page size on purpose, so code
// that works here works there).
constexpr DWORD kAllocationGranularity = 65536;

// Number of views mapped and not yet unmapped (tests check that nothing leaks).
size_t MappedViewCount();

}  // namespace platform
