// The place search dialog's resources: its template, its texts and the two pictures beside the house number that
// tell whether the typed number exists in the chosen street.
#pragma once

#include <cstdint>
#include <vector>

#include "desktop/resources/resource_catalog.h"

namespace desktop_resources {

constexpr WORD kIddPlaceSearch = 140;

// Controls of the template.
constexpr WORD kIdcSearchCountryLabel = 1092;
constexpr WORD kIdcSearchCountry = 1007;
constexpr WORD kIdcSearchTownLabel = 1089;
constexpr WORD kIdcSearchTown = 1008;
constexpr WORD kIdcSearchDetailsLabel = 1115;
constexpr WORD kIdcSearchStreetMode = 1012;
constexpr WORD kIdcSearchStreet = 1014;
constexpr WORD kIdcSearchNumberLabel = 1091;
constexpr WORD kIdcSearchNumberPicture = 1104;
constexpr WORD kIdcSearchNumber = 1017;
constexpr WORD kIdcSearchPoiMode = 1095;
constexpr WORD kIdcSearchCategoryLabel = 1100;
constexpr WORD kIdcSearchCategory = 1010;
constexpr WORD kIdcSearchNameLabel = 1102;
constexpr WORD kIdcSearchPoiName = 1009;
constexpr WORD kIdcSearchShow = 1086;
constexpr WORD kIdcSearchRoutePoint = 1087;
constexpr WORD kIdcSearchClose = 1088;
// Kept in the template, always hidden and disabled: the cross street and the house-number choice.
constexpr WORD kIdcSearchCrossStreetMode = 1013;
constexpr WORD kIdcSearchCrossStreet = 1015;
constexpr WORD kIdcSearchHouseNumberMode = 1016;

// Pictures beside the house number, 15 x 15.
constexpr WORD kIdbNumberNotFound = 274;
constexpr WORD kIdbNumberFound = 275;
constexpr int kNumberPictureSize = 15;

// Texts (the window title is the toolbar's 61228).
constexpr WORD kIdsSearchDetails = 61245;
constexpr WORD kIdsSearchDistrict = 61246;
constexpr WORD kIdsSearchTown = 61247;
constexpr WORD kIdsSearchCounty = 61248;
constexpr WORD kIdsSearchState = 61249;
constexpr WORD kIdsSearchCountry = 61250;
constexpr WORD kIdsSearchTarget = 61251;
constexpr WORD kIdsSearchStreet = 61252;
constexpr WORD kIdsSearchShow = 61254;
constexpr WORD kIdsSearchRoutePoint = 61255;
constexpr WORD kIdsSearchClose = 61257;
constexpr WORD kIdsSearchPoi = 61347;
constexpr WORD kIdsSearchCategory = 61348;
constexpr WORD kIdsSearchDestination = 61354;
constexpr WORD kIdsSearchName = 61361;
constexpr WORD kIdsSearchNumber = 1063;

void AddPlaceSearchResources(ResourceCatalog& catalog);

// The two pictures as drawn, top-down 0x00RRGGBB.
std::vector<uint32_t> DrawNumberPicture(bool found);

}  // namespace desktop_resources
