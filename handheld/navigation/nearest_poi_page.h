// The nearest points of interest: a category and a radius are chosen, and the points of that category around the
// current position are listed with their place, name and distance, in the engine's order. OK takes one: its city
// (and the city's country) is found by the name of the point's area, and the address entry page copies country,
// city and point into the destination. The entry page runs the page modally and deletes it when it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/geo_molecule.h"
#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "handheld/navigation/list_page.h"
#include "handheld/navigation/poi_category.h"
#include "handheld/onboard/onboard_server.h"
#include "handheld/positioning/gps_data.h"
#include "platform/gdi/gdi_types.h"

class NearestPOIPage : public ListPage {
 public:
  static constexpr int kTitleId = 1229;
  static constexpr int kTypeBoxId = 201;
  static constexpr int kRadiusBoxId = 202;
  static constexpr int kListId = 200;
  static constexpr int kCancelId = 320;
  static constexpr int kOkId = 1047;
  // A second command that takes the selection, as OK does.
  static constexpr int kSelectId = 360;
  // Box entries beyond this record number are not offered.
  static constexpr size_t kLastRecordNumber = 999;

  // The type list is copied for its records; `position` (the controller's current position) is read at each
  // search and must outlive the page.
  NearestPOIPage(Onboard::IOnboardServerPtr server, const PoiTypeList& types, const GpsData* position);
  ~NearestPOIPage() override;

  int GetTitleId() const override { return kTitleId; }

  // A result is present when both the city and the point are set.
  bool HasResult() const { return m_city && m_poi; }
  const CountryRecordPtr& ResultCountry() const { return m_country; }
  const CityRecordPtr& ResultCity() const { return m_city; }
  const GeoMoleculePtr& ResultPoi() const { return m_poi; }

  // The radii offered, in metres: 5, 10 and 15 km, or 3, 6 and 9 miles.
  static std::vector<int32_t> Radii(bool miles);

 private:
  void OnCreate(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSize(WPARAM, LPARAM, LRESULT*, bool*);
  void OnCommand(WPARAM, LPARAM, LRESULT*, bool*);
  void OnKeyDown(WPARAM, LPARAM, LRESULT*, bool*);
  void OnSetFocus(WPARAM, LPARAM, LRESULT*, bool*);
  void OnActivate(WPARAM, LPARAM, LRESULT*, bool*);

  void FillTypeBox();
  void FillRadiusBox();
  void Search();
  // The great-circle distance from the position to the object's first point.
  double DistanceMetres(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& poi, const GpsData& position);
  // The list entry of one point: its place line, its name and its distance.
  std::u16string EntryText(RetrievalEngine::IRetrievalEngine& engine, GeoMolecule& poi, double metres);
  void TakeSelection();
  void EnableOk();

  Onboard::IOnboardServerPtr m_server;
  std::vector<PoiTypeRecord> m_records;
  const GpsData* m_position;
  HWND m_type_box = nullptr;
  HWND m_radius_box = nullptr;
  std::vector<int32_t> m_radii;
  std::vector<GeoMoleculePtr> m_pois;
  bool m_miles;
  CountryRecordPtr m_country;
  CityRecordPtr m_city;
  GeoMoleculePtr m_poi;
};
