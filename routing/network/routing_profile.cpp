#include "routing/network/routing_profile.h"

#include <cstring>

RoutingProfile::RoutingProfile() { SetDefaults(); }

void RoutingProfile::SetDefaults() {}
void RoutingProfile::BuildSpeedTable() {}
void RoutingProfile::SetClassSpeed(int, float) {}
void RoutingProfile::SetAttributeFactor(int, float) {}
void RoutingProfile::SetCostWeight(int, float) {}
void RoutingProfile::SetTypeAttribute(int, int32_t) {}
void RoutingProfile::SetCostMultiplier(int, float) {}
void RoutingProfile::SetQuality(int32_t) {}
uint32_t RoutingProfile::Word(int) const { return 0; }
bool operator==(const RoutingProfile& a, const RoutingProfile& b) {
  return std::memcmp(&a.m_record, &b.m_record, sizeof(a.m_record)) == 0;
}
bool RoutingProfile::Load(const NetworkChar*) { return false; }
bool RoutingProfile::Save(const NetworkChar*) { return false; }
bool RoutingProfile::ReadBinary(const NetworkChar*) { return false; }
bool RoutingProfile::WriteBinary(const NetworkChar*) { return false; }
bool RoutingProfile::ReadIni(const NetworkChar*) { return false; }
bool RoutingProfile::WriteIni(const NetworkChar*) const { return false; }
bool RoutingProfile::ReadOptions(const NetworkChar*) { return false; }
bool RoutingProfile::WriteOptions(const NetworkChar*) const { return false; }
