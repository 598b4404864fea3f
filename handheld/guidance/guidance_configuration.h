// The process-wide guidance configuration: where the guidance files are (a folder, or an archive mounted at its
// folder), and the three keyed tables read from them: General ("General.properties"), Sentences ("SOA.csv",
// "SpokenDistances.csv", "RouteNumbers.csv" as one table) and Distances ("SOD.csv"). The decision tables are read
// into a DecisionTableSet.
//
// No lock: every advisor call comes under its caller's lock (in the program the onboard server's), and the tests
// and tools call from one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/guidance/decision_table.h"
#include "handheld/guidance/guidance_files.h"
#include "handheld/storage/archive_access.h"

namespace guidance {

// Integer reading of the guidance files, in the "C" locale: leading blanks and a sign, then digits up to the
// first other character; 0 without digits; values beyond the range saturate.
int32_t ParseInteger(std::u16string_view text);
// Real reading: the C library's decimal conversion with '.' as the decimal point; 0 without a number.
double ParseReal(std::u16string_view text);
// The decimal text of a value, as the guidance writes numbers into keys, fields and sentences.
std::u16string IntegerText(int64_t value);

class GuidanceConfiguration {
 public:
  // The default location's folder and archive.
  static constexpr std::u16string_view kDefaultFolder = u"\\CONFIGFILES\\";
  static constexpr std::u16string_view kDefaultArchive = u"\\CONFIGFILES\\ADVISOR.VXA";

  // The one configuration of the process (made on first use, not before main).
  static GuidanceConfiguration& Instance();

  GuidanceConfiguration() = default;
  ~GuidanceConfiguration() = default;
  GuidanceConfiguration(const GuidanceConfiguration&) = delete;
  GuidanceConfiguration& operator=(const GuidanceConfiguration&) = delete;

  // Sets folder and archive from a location. A location other than empty or "\" is upper-cased; when it holds
  // ".VXA" it names the archive and the folder is its folder part with a final '\'; otherwise it is the folder.
  // Empty or "\" selects the default folder and archive. An archive not mounted yet is mounted; a failed mount
  // leaves the plain files. Always true.
  bool SetLocation(std::u16string location);
  // Unmounts, clears the archive path and the three tables, and empties the decision tables that were loaded
  // (a reload after a change of data set must answer with the new tables, not the first ones). Always true.
  bool Reset();
  // The folder of the running program file, without a final separator.
  static std::u16string ModuleFolder();

  // Reads "General.properties" into the General table (not cleared first). True when the file was found.
  bool LoadGeneralProperties();
  // Clears the Sentences table, then reads the three sentence files with the given column. Always true.
  bool LoadSentenceTables(int column);
  // When "SOD.csv" is found, clears the Distances table and reads it with the given column.
  bool LoadDistanceTable(int column);
  // Appends the tables of "DecisionTables.csv" to `set` and remembers the set. True when the file was found.
  bool LoadDecisionTables(DecisionTableSet& set);
  // What the loads since the last Reset found wrong, one line a file: "SOA.csv is missing in \CONFIGFILES\",
  // "DecisionTables.csv is empty" (a file without one row of its table). Without SOA.csv the sentences speak their
  // keys, without decision tables no junction earns an advice: the advisor reports these once.
  const std::vector<std::u16string>& Problems() const { return m_problems; }

  const std::u16string& Folder() const { return m_folder; }
  const std::u16string& ArchivePath() const { return m_archive_path; }
  const KeyedTable& General() const { return m_general; }
  const KeyedTable& Sentences() const { return m_sentences; }
  const KeyedTable& Distances() const { return m_distances; }
  DecisionTableSet* DecisionTables() const { return m_decision_tables; }

  // General settings by key: the text (empty when missing), an integer and a real with their defaults.
  std::u16string GeneralText(std::u16string_view key) const { return Lookup(m_general, key); }
  int32_t GeneralInteger(std::u16string_view key, int32_t fallback) const;
  double GeneralReal(std::u16string_view key, double fallback) const;

 private:
  // Reads a file of the folder whole; false (with one log line) when it is found neither plain nor archived.
  bool ReadFile(std::u16string_view name, std::vector<uint8_t>& bytes) const;
  // Records a table file that is missing (`found` false) or holds no row, once.
  void NoteProblem(std::u16string_view name, bool found);

  std::u16string m_folder = std::u16string(kDefaultFolder);
  std::u16string m_archive_path;
  server::ArchiveSession m_session;
  KeyedTable m_general;
  KeyedTable m_sentences;
  KeyedTable m_distances;
  DecisionTableSet* m_decision_tables = nullptr;
  std::vector<std::u16string> m_problems;
};

}  // namespace guidance
