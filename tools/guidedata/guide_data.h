// The rule tables of the project's guidance data set and the files made from them: the decision tables (one row
// for every combination of the values the junction analysis serves), the announcement distances, the spoken
// distances, the digit patterns of road numbers and the advice codes. Also the vocabulary of a data set (every word
// a voice archive needs a clip for) and its completeness check.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace guidedata {

// File name -> contents (Windows-1252, CR LF).
std::map<std::string, std::string> GeneratedFiles();

// The words of sentence column `column` of the data set in `config` (a folder), sorted without duplicates.
std::vector<std::string> Vocabulary(const std::string& config, int column);

// Missing keys, rows and sentences of the data set in `config`; empty when complete.
std::vector<std::string> CheckDataSet(const std::string& config);

}  // namespace guidedata
