// The resource bundle file: a module made of resources only (a language's texts, accelerators, pictures and
// dialogs). LoadLibrary loads one as a module (module.h); the build and the tests write them with
// WriteResourceBundle.
//
// File name rule: the module "LangEngCE.dll" is the bundle "LangEngCE.res" in the program folder, matched without
// regard to case; a name with another extension keeps it ("x.drv" -> "x.drv.res"). A shared object of the same
// module name ("libLangEngCE.so") is preferred when both exist.
//
// Layout, version 1, all numbers little-endian:
//   header     "TVXRES" (6 bytes), u16 version (1), u32 entry count
//   directory  entry count times: key type, key name, u32 data offset, u32 data size
//   key        u8 kind (0: integer id, 1: name), u16 value: the id, or the name's byte length (1..255) followed
//              by that many bytes of UTF-8 (no NUL; names compare without regard to case, "#12" is the id 12)
//   data       the resource bytes; each offset+size lies within the file, after the directory
// The reader refuses a wrong magic or version, a truncated directory, a key of another kind, an empty or overlong
// name, data outside the file or overlapping the directory, and a (type, name) given twice.
//
// Resource contents follow the Win32 layouts, so the loaders read them as they would a linked-in resource:
// RT_STRING blocks of 16 counted UTF-16 strings (block id = string id / 16 + 1, see StringTableResources),
// RT_ACCELERATOR arrays of 8-byte entries (fVirt | 0x80 on the last, key, command, padding), RT_BITMAP DIBs
// without file header, RT_DIALOG in-memory dialog templates. RT_ICON and RT_CURSOR hold a DIB like RT_BITMAP (a
// bitmap-backed icon; LoadIcon / LoadCursor of the windowing half read them).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/module.h"

namespace platform {

constexpr uint16_t kResourceBundleVersion = 1;

struct BundleResource {
  ResourceName type = WORD{0};
  ResourceName name = WORD{0};
  std::vector<uint8_t> bytes;
};

// The file's bytes for these resources. Names longer than 255 bytes or given twice make it fail (nullopt).
std::optional<std::vector<uint8_t>> EncodeResourceBundle(const std::vector<BundleResource>& resources);
// The resources of a bundle file's bytes, or nullopt with `error` saying what is wrong.
std::optional<std::vector<BundleResource>> DecodeResourceBundle(const uint8_t* data, size_t size,
                                                                std::string& error);
// Writes the bundle to `host_path` through a temporary file renamed on success; false with the last error set.
bool WriteResourceBundle(const std::string& host_path, const std::vector<BundleResource>& resources);

// The RT_STRING blocks holding these texts (UTF-16, by string id), one resource per block of 16 ids.
std::vector<BundleResource> StringTableResources(const std::map<WORD, std::u16string>& texts);

}  // namespace platform
