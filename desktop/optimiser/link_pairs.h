// Link pairs: how a street enters a level of the network being built. Each street becomes two one-link crossing
// records, one at each end, each link pointing at the other record; the finishing pass later merges the records of
// one place into crossings. The import writes streets from their values (AddLink), the clip copies links of a
// source network (CopyLink). Every record's position goes to the level's coordinates file.
#pragma once

#include <cstdint>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "desktop/optimiser/coordinate_files.h"
#include "desktop/optimiser/network_loader.h"
#include "desktop/optimiser/optimiser_messages.h"
#include "routing/network/network_record.h"

// The level a link pair goes into: its page file as the writer needs it (the build's NetworkFile in the product,
// pages in memory in tests).
class LinkPairLevel {
 public:
  virtual ~LinkPairLevel() = default;
  virtual uint32_t PageSize() const = 0;
  // The append address: where the next record may start.
  virtual ElementId AppendAddress() const = 0;
  virtual void SetAppendAddress(ElementId address) = 0;
  virtual uint32_t CrossingCount() const = 0;
  virtual void SetCrossingCount(uint32_t count) = 0;
  virtual bool HasAdditionalAttributes() const = 0;
  // The writable bytes of the page at `at`, from its offset to the page end; null when the page cannot be had.
  virtual uint8_t* WritableRecord(ElementId at) = 0;
  // Whether the level has a separated part: then every record also gets its 12-byte separated record.
  virtual bool HasSeparatedPart() const = 0;
  // The writable separated record of a crossing number; null when the level has no separated part or its page
  // cannot be had.
  virtual uint8_t* SeparatedRecord(uint32_t crossing_number) = 0;
};

// A link of a source network as the clip copies it: the positions, separated values and node numbers of its two
// crossings, and the link's own values (attribute word: class bits 0-4, toll 5, service road 6, roundabout 7,
// parking 8, parallel road 9, slip road 10).
struct CopiedLink {
  GeoPoint a;
  GeoPoint b;
  int32_t value_a = 0;
  int32_t value_b = 0;
  int32_t node_a = 0;
  int32_t node_b = 0;
  float length = 0.0f;
  uint32_t attribute_word = 0;
  int32_t street_id = 0;  // already through the job's id filter
  int32_t direction = 0;  // network coding, seen from A
};

// Bytes of a one-link record: header, link entry, link id.
constexpr uint32_t kLinkPairRecordBytes = kRecordHeaderBytes + kLinkEntryBytes + kLinkIdBytes;

// Writes one street into `level` (number `level_number`, for its coordinates file). False, with the message, when
// the level would need a page past 65535 ("Adressing Overflow"), when a page cannot be had or the coordinates file
// fails. A direction code other than 0 to 3 is written as 0 at both ends after "Direction error".
bool AddLink(LinkPairLevel& level, int level_number, const LinkValues& link, CoordinateFiles& coordinates,
             OptimiserMessages& messages);

// Copies one link of a source network. The second record takes the link's direction with 1 and 3 exchanged. With
// additional street attributes the toll bit and the attribute code come from the attribute word (roundabout before
// service road, parking, parallel road and slip road); without, every link carries the toll bit and no code.
bool CopyLink(LinkPairLevel& level, int level_number, const CopiedLink& link, CoordinateFiles& coordinates,
              OptimiserMessages& messages);

// The attribute code a copied link gets from its source attribute word.
uint32_t CopiedAttributeCode(uint32_t attribute_word);
