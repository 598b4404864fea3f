// The settings of an optimiser job, as the job file's [Settings] section gives them.
#pragma once

#include <cstdint>
#include <string>

#include "routing/network/network_record.h"

struct OptimiserSettings {
  int32_t concatenation_criterion = 2;  // the job file's default is 3 (node numbers must be equal)
  int32_t optimisation_on = 1;          // street optimisation of the upper levels
  int32_t optimisation_size_kb = 128;   // levels smaller than this are not street-optimised
  std::string fsr_manager;              // carried only
  std::string job_file;                 // carried only
  uint16_t page_size = 8192;            // bytes per page of the network files the job creates
  int32_t minimum_crossings = 128;      // records an upper level needs to be written
  bool suppress_messages = false;       // carried only: messages never block here
  bool separated_data = false;          // separated network parts in the clip
  // Above 0 the description gives each level a read budget ([Cache] "Read n") of the level's size in KB, at most
  // this many, so that a reader on the desktop holds every level within it whole. 0 writes no budget: the readers'
  // defaults hold.
  uint32_t read_budget_cap_kb = 0;
};

// The page sizes a build takes, within those of every network file: the node order table of the finishing pass
// keeps one page's records in groups of 2049 slots (a record is at least 16 bytes), which hold a page of up to
// 32768 bytes.
constexpr uint32_t kMinBuildPageSize = 64;
constexpr uint32_t kMaxBuildPageSize = 32768;
constexpr bool IsBuildPageSize(uint32_t size) {
  return IsValidNetworkPageSize(size) && size >= kMinBuildPageSize && size <= kMaxBuildPageSize;
}
