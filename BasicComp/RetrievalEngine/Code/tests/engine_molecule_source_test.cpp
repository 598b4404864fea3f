// Tests of the per-map engine as the source of its geometry objects: molecules of ids and keys, the lookups
// answered from the engine's own members and tables, members gathered by the crawler within the object's level-2
// area, and the street operations running on a written map.
#include "BasicComp/RetrievalEngine/Code/engine_molecule_source.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "BasicComp/RetrievalEngine/Code/gauss_krueger_resampler.h"
#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"
#include "BasicComp/RetrievalEngine/Code/tests/crawler_streets_fixture.h"

namespace {

using namespace crawler_streets;

class EngineMoleculeSourceTest : public ::testing::Test {
 protected:
  uint32_t Id(size_t index) const { return m_streets.Id(index); }
  GeoMoleculePtr Street(size_t index, const std::string& name) {
    return m_source.MoleculeByKey(static_cast<int32_t>(Id(index)), name, -1);
  }

  CrawlerStreets m_streets;
  EngineMoleculeSource m_source{m_streets.Engine().Map()};
};

TEST_F(EngineMoleculeSourceTest, MoleculesOfIdsAndKeys) {
  for (uint32_t none : {0u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(m_source.Molecule(none, 0xFFFF)) << none;
    EXPECT_FALSE(m_source.MoleculeByKey(static_cast<int32_t>(none), "Lindenweg", -1)) << none;
  }
  const GeoMoleculePtr second = m_source.Molecule(Id(kLindenAlt) | (1u << 28), 0x1FFFF);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Id(), Id(kLindenAlt) | (1u << 28));  // the top bits stay
  EXPECT_EQ(second->NameKind(), 0xFFFF);                 // the low 16 bits of the kind
  EXPECT_EQ(second->Name(), "Lindenweg");
  const struct {
    size_t object;
    const char* text;
    uint32_t component;
    const char* name;
  } cases[] = {
      {kLindenAlt, "linden", 1, "Lindenweg"}, {kLindenAlt, "", 0, "B 7"},     {kLindenAlt, "B", 0, "B 7"},
      {kLinden1, "LINDENWEG", 0, "Lindenweg"}, {kFountain, "Lind", 1, "Lindenweg"},
  };
  for (const auto& c : cases) {
    const GeoMoleculePtr molecule = Street(c.object, c.text);
    ASSERT_TRUE(molecule) << c.text;
    EXPECT_EQ(molecule->Id(), Id(c.object) | (c.component << 28)) << c.text;
    EXPECT_EQ(molecule->Name(), c.name) << c.text;
  }
}

TEST_F(EngineMoleculeSourceTest, LookupsComeFromTheEnginesObjectsAndTables) {
  MoleculeSource::Entry entry;
  ASSERT_TRUE(m_source.ObjectEntry(Id(kCross), entry));
  EXPECT_EQ(entry.type_code, kCrossType);
  EXPECT_EQ(entry.type_letter, m_streets.Model()[kCross].letter);
  std::string text;
  ASSERT_TRUE(m_source.NameText(entry.name_offset, text));
  EXPECT_EQ(text, "Querweg");
  EXPECT_FALSE(m_source.ObjectEntry(0, entry));
  EXPECT_FALSE(m_source.NameText(0xFFFFFFFF, text));

  EXPECT_EQ(m_source.AreaIdOf(Id(kVillage0)), kOldTown);
  EXPECT_EQ(m_source.AreaIdOf(Id(kVillage1)), kNewTown);
  EXPECT_EQ(m_source.AncestorArea(kNewTown, 2), kNewTown);
  EXPECT_EQ(m_source.AncestorArea(kNewTown, 10), kCountry);
  EXPECT_EQ(m_source.AncestorArea(kNewTown, 5), -1);
  EXPECT_EQ(m_source.TypeName(kStreetType), "Strasse");
  EXPECT_EQ(m_source.TypeName(kCrossType), "");
  PostalCode code = PostalCode::From("X");
  EXPECT_FALSE(m_source.PostalCodeOf(Id(kLinden0), code));  // the map has no postal-code table
  HouseNumberInfo info;
  info.scheme = 9;
  EXPECT_FALSE(m_source.HouseNumbers(Id(kLinden0), info));

  std::vector<IntPoint> shape{IntPoint{1, 1}};
  ASSERT_TRUE(m_source.Shape(Id(kPark), shape));
  EXPECT_EQ(shape, m_streets.Model()[kPark].points);
  EXPECT_FALSE(m_source.Shape(0, shape));
  EXPECT_TRUE(shape.empty());

  std::vector<uint32_t> at = m_source.ObjectsAt(At(1000, 0));
  std::sort(at.begin(), at.end());
  EXPECT_EQ(at, m_streets.Ids({kLinden0, kLinden1, kCross}));
  EXPECT_NE(dynamic_cast<GaussKruegerResampler*>(m_source.MakeResampler().get()), nullptr);
}

TEST_F(EngineMoleculeSourceTest, MembersAreGatheredWithinTheObjectsLevelTwoArea) {
  const struct {
    size_t object;
    const char* name;
    std::vector<size_t> members;
  } cases[] = {
      {kLinden2, "Lindenweg", {kLinden0, kLinden1, kLinden2, kLinden3, kLindenAlt}},
      {kLindenAlt, "Lindenweg", {kLinden0, kLinden1, kLinden2, kLinden3, kLindenAlt}},
      {kLindenAlt, "B 7", {kLindenAlt}},
      {kVillage0, "Dorfstrasse", {kVillage0}},
      {kVillage2, "Dorfstrasse", {kVillage1, kVillage2}},
      {kFountain, "Lindenweg", {kFountain}},
  };
  for (const auto& c : cases) {
    const GeoMoleculePtr molecule = Street(c.object, c.name);
    ASSERT_TRUE(molecule) << c.name;
    EXPECT_EQ(molecule->MemberIds(), m_streets.Ids(c.members)) << c.object << " " << c.name;
  }
  // The engine's own molecule slots make their molecules on its source.
  const GeoMoleculePtr from_engine = m_streets.Engine().GetGeoMoleculeByKey(static_cast<int32_t>(Id(kLindenAlt)),
                                                                           "linden", -1);
  ASSERT_TRUE(from_engine);
  EXPECT_EQ(from_engine->Id(), Id(kLindenAlt) | (1u << 28));
  EXPECT_EQ(from_engine->MemberIds(), m_streets.Ids({kLinden0, kLinden1, kLinden2, kLinden3, kLindenAlt}));
  EXPECT_EQ(m_streets.Engine().GetGeoMolecule(Id(kVillage2), 0xFFFF)->MemberIds(),
            m_streets.Ids({kVillage1, kVillage2}));
  // A molecule whose component names nothing gathers nothing.
  const GeoMoleculePtr none = m_source.Molecule(Id(kLinden1) | (3u << 28), 0xFFFF);
  EXPECT_TRUE(none->MemberIds().empty());
}

TEST_F(EngineMoleculeSourceTest, StreetOperationsRunOnTheWrittenMap) {
  const GeoMoleculePtr linden = Street(kLinden1, "Lindenweg");
  const GeoMoleculePtr cross = Street(kCross, "Querweg");
  ASSERT_TRUE(linden && cross);
  // The streets that start or end at an end point of a member, by name: the prefix-named street at the start and
  // the cross street; not the same name on the other layer. The member under the alternative name meets the street
  // under its own first name ("B 7"), so each of the two lists the other.
  EXPECT_EQ(linden->CrossStreets(),
            (std::vector<uint32_t>{Id(kLindenAlt), Id(kLinden3), Id(kLindenRing), Id(kCross)}));
  // Both segments at the node meet the cross street there: the first member in id order gives the junction.
  const MoleculePosition junction = linden->FindJunction(cross->Id());
  EXPECT_EQ(junction.cookie, static_cast<int32_t>(std::min(Id(kLinden0), Id(kLinden1))));
  EXPECT_FLOAT_EQ(junction.x, static_cast<float>(At(1000, 0).x * 0.00001));
  EXPECT_FLOAT_EQ(junction.y, static_cast<float>(At(1000, 0).y * 0.00001));
  EXPECT_EQ(cross->FindJunction(Street(kGap0, "Lueckenweg")->Id()), MoleculePosition{});
  // No house numbers on this map: the member nearest to the street's centroid, at its middle point.
  const MoleculePosition middle = linden->LocateHouseNumber(HouseNumber{7, 0});
  EXPECT_EQ(middle.cookie, static_cast<int32_t>(Id(kLinden2)));
  EXPECT_FALSE(linden->HasHouseNumbers());
}

}  // namespace
