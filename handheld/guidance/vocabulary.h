// The fixed texts the guidance code shares with its decision tables: junction kinds (which are also table names),
// condition names and the values the junction analysis computes, result markers and icon suffixes. The tables are
// data; these names are the contract between them and the code, and every comparison with them is exact.
#pragma once

#include <string_view>

namespace guidance::words {

// Directions and junction kinds.
inline constexpr std::u16string_view kLeft = u"Left";
// The views point at string literals, which live as long as the program, so a view may be stored
// or returned freely. TurnAngle gives "Left" as the side of a negative angle and "Right" for a
// positive one, and GeneralDirection answers with the same two words.
inline constexpr std::u16string_view kRight = u"Right";
// A prefix, not a whole direction: ClassifySector joins it straight to the side, so "Slight" and
// "Left" make "SlightLeft". A trailing space or underscore here would change each joined word.
inline constexpr std::u16string_view kSlight = u"Slight";
inline constexpr std::u16string_view kHard = u"Hard";
// Comes from two different tests: the configured sector in ClassifySector, and the fixed range of
// -5 to 5 degrees in GeneralDirection. One turn can therefore be straight ahead by one and not by
// the other.
inline constexpr std::u16string_view kStraightAhead = u"StraightAhead";
// Reached through the Return sector, or through a hard sector when uturn_hint is set.
inline constexpr std::u16string_view kUTurn = u"UTurn";
inline constexpr std::u16string_view kDeadEnd = u"Dead_End";
// Written with an underscore, while the angle setting that TStreetSide is given is spelled
// "T-Street_Angle" with a hyphen; the two are separate keys.
inline constexpr std::u16string_view kTStreet = u"T_Street";
inline constexpr std::u16string_view kBifurcation = u"Bifurcation";
inline constexpr std::u16string_view kHighwayCrossings1 = u"HighwayCrossings1";
inline constexpr std::u16string_view kHighwayCrossings2 = u"HighwayCrossings2";
inline constexpr std::u16string_view kLeavingHighway = u"LeavingHighway";
// Contains the text of kBifurcation, so a substring search would confuse the two kinds; only
// whole-text comparison keeps them apart.
inline constexpr std::u16string_view kLookLikeBifurcation = u"Look_Like_Bifurcation";
// Begins in lower case, as do driverRequest and status below. Comparison is exact, so evening out
// the capitals would stop the match.
inline constexpr std::u16string_view kIdleTime = u"idleTime";
inline constexpr std::u16string_view kRoundabouts = u"Roundabouts";
inline constexpr std::u16string_view kGeometricSetting1 = u"Geometric_Setting_1";
inline constexpr std::u16string_view kGeometricSetting2 = u"Geometric_Setting_2";
inline constexpr std::u16string_view kGeometricSetting3 = u"Geometric_Setting_3";
inline constexpr std::u16string_view kDriverRequest = u"driverRequest";
inline constexpr std::u16string_view kPriorityManoeuvre = u"Priority_Manoeuvre";
inline constexpr std::u16string_view kDestination = u"Destination";
inline constexpr std::u16string_view kIgnoreJunction = u"IgnoreJunction";
// The result that means "no advice here".
inline constexpr std::u16string_view kNoAdvice = u"NoAdvice";

// Conditions and their values.
inline constexpr std::u16string_view kStreetType = u"StreetType";
inline constexpr std::u16string_view kSiOfTsComparedToOtherStreets = u"SI_Of_TS_Compared_To_Other_Streets";
inline constexpr std::u16string_view kRelativeDirectionOfTs = u"Relative_Direction_Of_TS";
inline constexpr std::u16string_view kGeneralDirectionOfTs = u"General_Direction_Of_TS";
inline constexpr std::u16string_view kRnChanges = u"RN_Changes";
// The literal stands on its own line only for its length; it is one text without a break in it.
inline constexpr std::u16string_view kAbsoluteDirectionOfTsIsStraightAhead =
    u"Absolute_Direction_Of_TS_Is_StraightAhead";
inline constexpr std::u16string_view kForkType = u"ForkType";
inline constexpr std::u16string_view kDrivingSideOfFork = u"DrivingSideOfFork";
inline constexpr std::u16string_view kKindOfApproachingDestination = u"Kind_Of_Approaching_Destination";
inline constexpr std::u16string_view kLastItemOfRouteResult = u"Last_Item_Of_Route_Result";
// The text tells "IS" from "Is" by case alone, which the constant's name does not show. Copy the
// literal, not the name, when a table needs it.
inline constexpr std::u16string_view kIsIsPartOfDs = u"IS_Is_Part_Of_DS";
inline constexpr std::u16string_view kTsIsPartOfRoundabout = u"TS_Is_Part_Of_Roundabout";
inline constexpr std::u16string_view kOtherOsPartOfDs = u"Other_OS_Part_Of_DS";
inline constexpr std::u16string_view kApproaching = u"Approaching";
// Has no underscores, unlike most of its neighbours; the spelling must stay as the tables have it.
inline constexpr std::u16string_view kIsDistanceMoreThanRange = u"IsDistanceMoreThanRange";
// Differs from the next text in one digit. Swapping the two constants still compiles and simply
// tests the other range.
inline constexpr std::u16string_view kAngleOfTsIsWithinGs1Range = u"Angle_Of_TS_Is_Within_GS1Range";
inline constexpr std::u16string_view kAngleOfTsIsWithinGs2Range = u"Angle_Of_TS_Is_Within_GS2Range";
inline constexpr std::u16string_view kKindOfTs = u"Kind_Of_TS";
inline constexpr std::u16string_view kStatus = u"status";
inline constexpr std::u16string_view kTsHasBiggerAngleToSad = u"TS_Has_Bigger_Angle_To_SAD";
inline constexpr std::u16string_view kTsIsPriorityStreet = u"TS_Is_PriorityStreet";
inline constexpr std::u16string_view kMoreThan4Exits = u"More_Than_4Exits";
// Mixes both spellings, "DrivingSide" joined and the rest with underscores, whereas
// DrivingSideOfFork has none.
inline constexpr std::u16string_view kDrivingSideOfRoad = u"DrivingSide_Of_Road";
inline constexpr std::u16string_view kTsIsDeadEndStreet = u"TS_Is_DeadEndStreet";

// Icon suffixes of sentence results.
inline constexpr std::u16string_view kHighwayBifurcationLeft = u"highway_bifurcation_left";
inline constexpr std::u16string_view kHighwayBifurcationRight = u"highway_bifurcation_right";
// The order of the words carries the meaning: "left_not_straight_ahead" and
// "straight_ahead_not_left" use the same words but are different suffixes.
inline constexpr std::u16string_view kLeftNotStraightAhead = u"left_not_straight_ahead";
inline constexpr std::u16string_view kRightNotStraightAhead = u"right_not_straight_ahead";
inline constexpr std::u16string_view kStraightAheadNotLeft = u"straight_ahead_not_left";
inline constexpr std::u16string_view kStraightAheadNotRight = u"straight_ahead_not_right";
inline constexpr std::u16string_view kSlightLeftNotSlightRight = u"slight_left_not_slight_right";
inline constexpr std::u16string_view kSlightRightNotSlightLeft = u"slight_right_not_slight_left";
inline constexpr std::u16string_view kApproachingDestination = u"approaching_destination";
// The one suffix in capitals, so a lower-case conversion of suffixes would lose it.
inline constexpr std::u16string_view kReplacement = u"REPLACEMENT";

// Degrees to radians as the guidance geometry computes it.
inline constexpr double kDegreesToRadians = 3.14159265359 / 180.0;

}  // namespace guidance::words
