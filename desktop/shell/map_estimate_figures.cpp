// Reading the size-estimate figures of a base map (map_estimate_figures.h).
#include "desktop/shell/map_estimate_figures.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/kernel/files.h"

namespace {

// A whole line as one finite number >= 0, or the default.
double FigureOrDefault(std::string_view line, double default_value) {
  if (line.size() > MapEstimateFigures::kMaxLineLength) line = line.substr(0, MapEstimateFigures::kMaxLineLength);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  if (!line.empty() && line.front() == '+') line.remove_prefix(1);
  if (line.empty()) return default_value;
  double value = 0.0;
  // from_chars never looks at the locale: "0,65" is refused whatever the host's settings say.
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (error != std::errc() || end != line.data() + line.size()) return default_value;
  if (!std::isfinite(value) || value < 0.0) return default_value;
  return value;
}

}  // namespace

MapEstimateFigures ParseMapEstimateFigures(std::string_view bytes) {
  MapEstimateFigures figures;
  double* const targets[3] = {&figures.first, &figures.second, &figures.fixed_mb};
  for (double* target : targets) {
    if (bytes.empty()) break;
    const size_t end = bytes.find('\n');
    const std::string_view line = bytes.substr(0, end);
    *target = FigureOrDefault(line, *target);
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
  }
  return figures;
}

bool ReadMapEstimateFigures(const std::string& path, MapEstimateFigures& figures) {
  figures = MapEstimateFigures();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The file is three short lines; reading is bounded so that a wrong file named so costs little. Lines cut off
  // by the bound give their defaults.
  constexpr DWORD kMostRead = 64 * 1024;
  std::string bytes(kMostRead, '\0');
  DWORD read = 0;
  const BOOL ok = ReadFile(file, bytes.data(), kMostRead, &read, nullptr);
  CloseHandle(file);
  if (!ok) return false;
  bytes.resize(read);
  figures = ParseMapEstimateFigures(bytes);
  return true;
}
