// The process-wide importer list.
#include "desktop/optimiser/network_importer.h"

namespace {
NetworkImporter* g_first_importer = nullptr;
}

NetworkImporter* NetworkImporter::First() { return g_first_importer; }

void NetworkImporter::Link(NetworkImporter& importer) {
  importer.m_next = g_first_importer;
  g_first_importer = &importer;
}

void NetworkImporter::Unlink(NetworkImporter& importer) {
  // slot is the pointer that leads to the current importer, the list head included, so the first
  // entry needs no special case; an importer not listed changes nothing.
  for (NetworkImporter** slot = &g_first_importer; *slot != nullptr; slot = &(*slot)->m_next) {
    if (*slot == &importer) {
      *slot = importer.m_next;
      importer.m_next = nullptr;
      return;
    }
  }
}
