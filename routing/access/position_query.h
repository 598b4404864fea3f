// Position queries: the starts, destinations and intermediate points of route requests, each located on a road
// element of the map through the retrieval engine (a point projected onto the element's shape, the element's first
// vertex and the metres along the shape to the point). Also the nearest-element search and the flat distance the
// route access layer shares; the measures along a shape are polyline_geometry.h's.
//
// All coordinates are float degrees (x longitude, y latitude); distances are metres on kEarthRadiusMetres.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "BasicComp/RetrievalEngine/Code/polyline_geometry.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "foundation/refcnt.h"
#include "routing/network/network_types.h"

using RouteEnginePtr = six::IntfPtr<RetrievalEngine::IRetrievalEngine>;

// The map matcher's matched vehicle position: the raw position (both 0 when the matcher has none), the matched
// point on the road, the matched shape segment in the direction of travel and the matched element's object id
// (-1 when none). The routing module recalculates from it; the map matcher fills it.
struct MatchedPosition {
  GeoPoint position;
  GeoPoint matched_point;
  GeoPoint segment_start;
  GeoPoint segment_end;
  int32_t element_id = -1;
};

// How a query's last record was located.
enum class PositionKind : int32_t {
  kNothing = 0,      // nothing located (the query holds no record)
  kOnShape = 1,      // projected onto a known element's shape
  kNearest = 2,      // by the nearest-element search from a point
  kVehicle = 3,      // a matched vehicle position
  kPointObject = 4,  // from a point object's reference point
  kAddress = 5,      // an address without a house number
  kHouseNumber = 6,  // a house-number position
};

// The address object a caller hands to RoutingModule::CreatePositionQueryForAddress: one street (or place) that
// answers where a house number lies.
class IAddressObject {
 public:
  virtual ~IAddressObject() = default;
  // The element and the point of `house_number`; false when the address cannot place it.
  virtual bool HouseNumberPosition(int32_t house_number, int32_t& element_id, GeoPoint& point) = 0;
};
using AddressObjectPtr = six::RefCntPtr<IAddressObject>;

// An iterator over element ids (a street's pieces, a list the user picked).
class IElementIterator {
 public:
  virtual ~IElementIterator() = default;
  virtual void Next() = 0;
  virtual int32_t CurrentElementId() const = 0;
  virtual bool IsValid() const = 0;
};

// The element-list object of RoutingModule::CreatePositionQueryForElements; the query deletes it (and the
// iterator it made) once it has read it.
class IElementList {
 public:
  virtual ~IElementList() = default;
  // A new iterator at the first element; null when none can be made.
  virtual std::unique_ptr<IElementIterator> CreateIterator() = 0;
};

// One or more located positions, made once by its constructor and never changed after. Each record is
// {point on the element, the element's first vertex (in the direction of travel for a vehicle), element id (-1:
// none), metres along the shape from that vertex}; a point located on no element gives {point, point, -1, 0}.
// A point with a non-finite coordinate, or outside -180..180 / -90..90, is located nowhere: no record.
class PositionQuery {
 public:
  explicit PositionQuery(RouteEnginePtr engine);
  virtual ~PositionQuery();
  PositionQuery(const PositionQuery&) = delete;
  PositionQuery& operator=(const PositionQuery&) = delete;

  // The kind of the last record located (PositionKind as an integer).
  virtual int32_t GetKind() const;
  // The element id of the only record; -1 with no record or several.
  virtual int32_t SingleElementId() const;
  // The point of the only record; (0, 0) with no record or several.
  virtual GeoPoint GetPosition() const;
  virtual const RoutePosition* GetRecords() const;
  virtual const RoutePosition* GetRecordsEnd() const;
  virtual int32_t GetCount() const;

  const std::vector<RoutePosition>& Records() const { return m_records; }

  // The constructors' steps, one per routing-module factory; each adds at most one record per element.
  // At the middle vertex (index count / 2) of the element's shape; nothing when the engine does not know it.
  void AddElementMiddle(int32_t element_id);
  // The point on the element (or on the nearest element when the id is -1).
  void AddPoint(GeoPoint point, int32_t element_id);
  // One record per element the engine knows, at its middle vertex; the list is deleted afterwards.
  void AddElements(std::unique_ptr<IElementList> list);
  // The house number's position on the address; kind 6 for a house number other than 0 and -1, else 5.
  void AddAddress(IAddressObject& address, int32_t house_number);
  // The vehicle's matched position: on the matched element in the direction of travel, kind 3; falls back to the
  // nearest-element search (kind 2) when the matcher has no element or no raw position.
  void AddVehicle(const MatchedPosition& vehicle);

  // Locates `point` on element `id` (-1: the nearest element), setting the kind.
  RoutePosition Locate(int32_t id, GeoPoint point);
  // Locates `point` on the nearest element ({point, point, -1, 0} when there is none).
  RoutePosition LocateNearest(GeoPoint point);

 private:
  // The element's shape from the engine; false when the engine, the object or its shape is missing.
  bool ElementShape(int32_t id, std::vector<GeoPoint>& shape, std::vector<GeoPoint>* reference = nullptr) const;

  std::vector<RoutePosition> m_records;
  int32_t m_kind = 0;
  RouteEnginePtr m_engine;
};
using PositionQueryPtr = six::RefCntPtr<PositionQuery>;

// True for a point with finite coordinates inside -180..180 / -90..90.
bool IsLocatablePoint(GeoPoint point);

// The object id of the street element nearest to `point` (street types, kStreetTypes, whose attribute word marks
// them as roads, type 1005 always, never 1007), or -1: searched in a square of 0.0002 degree around the point, then in
// rings of growing size until one yields an element or lies wholly outside the engine's bounds. -1 without an
// engine or for a point outside its bounds.
int32_t NearestElement(RetrievalEngine::IRetrievalEngine* engine, GeoPoint point);

// The flat distance of position queries and route shapes (FlatDistanceSingleCosine of geodesy.h), a to b.
inline double RouteFlatDistance(GeoPoint a, GeoPoint b) { return FlatDistanceSingleCosine(a, b.x, b.y); }

