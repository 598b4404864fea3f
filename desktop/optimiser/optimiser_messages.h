// The optimiser's messages: fixed English texts (kept as the network tools have always spelt them) shown through
// the non-blocking message sink with the title "Error", and counted per text so that the tools can print how often
// each one came.
#pragma once

#include <array>
#include <cstddef>
#include <string>

enum class OptimiserMessage {
  kAddressingOverflow,
  kTooManyRoads,
  kUnrecognizedType,
  kTooFewForced,
  kTooFewProhibited,
  kDirectionError,
  kInvalidPageSize,
  kBadStreet,
  kBadNodeNumber,
  kCoordinateFile,
  kLevelFile,
  kCannotRemoveDescription,
  kCannotWriteDescription,
  kFsrIdWrong,
  kIdTables,
  kImportAddressOverflow,
  kOrderAddressNotFound,
  kNotFound,
  kCannotFindBackStreet,
  kSaveVertexError,
  kTreeMakingFailure,
  kForcedUnitsExceeded,
  kExtendedProhibitionsExceeded,
  kSortCatch,
  kFillNewOrderFailed,
  kSplitReaddressFailed,
  kReaddressCompoundRulesFailed,
  kCompoundRulesReaddressing,
  kCannotRemoveMap,
  kCannotRemoveSeparatedMap,
  kCannotRenameMap,
  kCannotRenameSeparatedMap,
  kClipOverSource,
  kCount
};

constexpr size_t kOptimiserMessageCount = static_cast<size_t>(OptimiserMessage::kCount);

// The text of a message; "%d" stands for its number argument where it has one.
const char* OptimiserMessageText(OptimiserMessage message);

class OptimiserMessages {
 public:
  // Shows the message (its number formatted into the text) and counts it.
  void Show(OptimiserMessage message, long long number = 0);
  // Shows a message whose text names a file: the text, ": " and the path.
  void ShowFile(OptimiserMessage message, const std::string& path);
  size_t Count(OptimiserMessage message) const { return m_counts[static_cast<size_t>(message)]; }
  size_t Total() const;

 private:
  std::array<size_t, kOptimiserMessageCount> m_counts{};
};
