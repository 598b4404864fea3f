// The optimiser's job file (an ini file, usually "data.swjob") and the path rules of the job: which document, which
// order, which rectangles and which settings.
//
// [Data] "Document"; [Orders] "1" ("import", "clip" or "directionsexport"); [Rectangle1], [Rectangle2], ... with
// "x1", "y1", "x2", "y2" in degrees; [Output] "Document" and "Directions"; [Settings] with the keys of
// OptimiserSettings. Missing keys take the job file's defaults.
#pragma once

#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "desktop/optimiser/optimiser_settings.h"

// A file's extension with its '.', from the last '.' of the file name (a '.' in a folder name does not count);
// empty when the name has none.
std::string JobPathExtension(const std::string& path);
// The folder of a path: the text before its last '\' or '/'; empty when it has neither.
std::string JobPathFolder(const std::string& path);
// The path up to the last '.' of its file name (the whole path when it has none) followed by `extension`.
std::string JobPathWithExtension(const std::string& path, const std::string& extension);

// Case-insensitive comparison of two ASCII texts (extensions and orders).
bool JobTextEquals(const std::string& a, const std::string& b);

std::string ReadJobString(const std::string& file, const char* section, const char* key);
int ReadJobInt(const std::string& file, const char* section, const char* key, int default_value);

// Reads the integer keys of [Settings] into `settings` with the job file's defaults: "Concatcriteria" 3,
// "Optimization" 1, "Optsize" 128, "Pagesize" 8192 (its low 16 bits: 65536 becomes 0), "Minscalecrossing" 128,
// "Suppress messages" and "Separated data" 0 (any nonzero value is true).
void ReadJobSettings(const std::string& file, OptimiserSettings& settings);

// The rectangles [Rectangle1], [Rectangle2], ... up to the first section in which one of the four values is empty.
std::vector<DegreeRect> ReadJobRectangles(const std::string& file);
