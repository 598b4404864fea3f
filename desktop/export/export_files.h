// File-set helpers of the export: the files of one folder that match a pattern, in a repeatable order, and their
// deletion or copy. They never look below the folder and never change the working directory.
#pragma once

#include <string>
#include <vector>

// The names (without folder) of the plain files of `folder` that match `pattern` ("*.rd"), sorted byte by byte, so
// that "the first one found" is the same on every file system.
std::vector<std::string> MatchingFiles(const std::string& folder, const std::string& pattern);

// Deletes every file of `folder` that matches `pattern`; failed deletions are ignored. The folder must be absolute:
// the export's clean-ups never act on the working directory.
void DeleteMatchingFiles(const std::string& folder, const std::string& pattern);

// Copies the files a pattern selects from one folder into another, each under its own name or, when `new_name` is
// set, all under that one name (each copy replacing the one before, so the last in name order wins).
struct FileCopySet {
  std::string source_folder;
  std::string target_folder;
  std::string new_name;
};
// Copies every match; replaces existing targets; failures are ignored. Answers the number of files copied.
int CopyMatchingFiles(const FileCopySet& set, const std::string& pattern);

// A plain file name: not empty, not "." or "..", no separator, no control character, no white space, at most
// `max_length` bytes. Names the export writes into its lists and descriptions must be such names.
bool IsPlainFileName(const std::string& name, size_t max_length = 255);
