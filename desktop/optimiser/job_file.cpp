// Reading the job file through the desktop's private-profile reads.
#include "desktop/optimiser/job_file.h"

#include <cctype>
#include <cstdlib>

#include "foundation/private_profile.h"

namespace {

size_t NameStart(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? 0 : separator + 1;
}

// A path that ends in a separator has no extension, since its name starts past every '.'. A name
// that begins with its only '.' is all extension: for "maps/.tmp" the name and the '.' both start
// at 5, so 5 is returned.
size_t ExtensionStart(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < NameStart(path)) return std::string::npos;
  return dot;
}

}  // namespace

std::string JobPathExtension(const std::string& path) {
  const size_t dot = ExtensionStart(path);
  return dot == std::string::npos ? std::string() : path.substr(dot);
}

// The separator itself is dropped, so "/data.swjob" gives an empty folder just as "data.swjob"
// does.
std::string JobPathFolder(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

// The extension must bring its own '.', as none is added: "a.b/job" with ".map" becomes
// "a.b/job.map".
std::string JobPathWithExtension(const std::string& path, const std::string& extension) {
  const size_t dot = ExtensionStart(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

bool JobTextEquals(const std::string& a, const std::string& b) {
  // Equal lengths are settled first, which keeps b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 go through
    // unsigned char.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string ReadJobString(const std::string& file, const char* section, const char* key) {
  return PrivateProfile::GetString(section, key, file.c_str(), "");
}

int ReadJobInt(const std::string& file, const char* section, const char* key, int default_value) {
  return PrivateProfile::GetInt(section, key, file.c_str(), default_value);
}

void ReadJobSettings(const std::string& file, OptimiserSettings& settings) {
  settings.concatenation_criterion = ReadJobInt(file, "Settings", "Concatcriteria", 3);
  settings.optimisation_on = ReadJobInt(file, "Settings", "Optimization", 1);
  settings.optimisation_size_kb = ReadJobInt(file, "Settings", "Optsize", 128);
  settings.page_size = static_cast<uint16_t>(ReadJobInt(file, "Settings", "Pagesize", 8192));
  settings.minimum_crossings = ReadJobInt(file, "Settings", "Minscalecrossing", 128);
  settings.suppress_messages = ReadJobInt(file, "Settings", "Suppress messages", 0) != 0;
  settings.separated_data = ReadJobInt(file, "Settings", "Separated data", 0) != 0;
}

std::vector<DegreeRect> ReadJobRectangles(const std::string& file) {
  std::vector<DegreeRect> rectangles;
  // Numbering starts at 1 and may not have gaps: without a complete [Rectangle2], a [Rectangle3]
  // is never read.
  for (int n = 1;; ++n) {
    const std::string section = "Rectangle" + std::to_string(n);
    const std::string x1 = ReadJobString(file, section.c_str(), "x1");
    const std::string y1 = ReadJobString(file, section.c_str(), "y1");
    const std::string x2 = ReadJobString(file, section.c_str(), "x2");
    const std::string y2 = ReadJobString(file, section.c_str(), "y2");
    // The texts are tested rather than the numbers, so a coordinate of "0" is kept.
    if (x1.empty() || y1.empty() || x2.empty() || y2.empty()) break;
    // atof gives 0 for text that doesn't start with a number and ignores what follows one, so
    // "12.5abc" is read as 12.5. The corners keep the order of the file; nothing here swaps them
    // into minimum and maximum.
    rectangles.push_back(DegreeRect{static_cast<float>(std::atof(x1.c_str())), static_cast<float>(std::atof(y1.c_str())),
                                    static_cast<float>(std::atof(x2.c_str())), static_cast<float>(std::atof(y2.c_str()))});
  }
  return rectangles;
}
