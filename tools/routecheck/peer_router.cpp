/*
 * Runs the Routino library as a second opinion on routes, or stands in for it with calls that fail
 * when the build lacks it. Build must come first: it filters the map data, has the external
 * splitter turn it into a database, and loads that together with the shared profile and
 * translation tables. Route and RouteBetween then hand two waypoints to the library and copy its
 * linked list of points into a PeerRoute. Whatever a router holds between calls sits in State,
 * whose destructor gives it back.
 */
#include "tools/routecheck/peer_router.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#if ROUTECHECK_HAVE_PEER
#include <routino.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace routecheck {

namespace {

constexpr const char* kSplitter = "/usr/bin/planetsplitter";
constexpr const char* kShareFolder = "/usr/share/routino";
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

}  // namespace

#if ROUTECHECK_HAVE_PEER

namespace {

// The peer's library keeps some allocations of its routing (caches it never frees): not leaks of ours. Everything
// we own of its results (waypoints, route lists, the database) is freed explicitly.
class PeerCall {
 public:
  PeerCall() {
#if defined(__SANITIZE_ADDRESS__)
    // Allocations this thread makes from here to the matching __lsan_enable are left out of the
    // leak report, so the scope is kept to the library call alone.
    __lsan_disable();
#endif
  }
  ~PeerCall() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
  }
  // A copy would enable the leak check twice for one disable, and the two calls must pair.
  PeerCall(const PeerCall&) = delete;
  PeerCall& operator=(const PeerCall&) = delete;
};

// The peer keeps its profiles and translations in process-wide tables: they are read once for every router alive
// and freed with the last one (a second read would replace the tables under the first router's feet).
int g_tables_users = 0;

// Each success adds one user and must be matched by one ReleaseTables; a failure leaves the count
// as it was.
bool LoadTables(std::string& error) {
  if (g_tables_users > 0) {
    ++g_tables_users;
    return true;
  }
  const std::string share = kShareFolder;
  if (Routino_ParseXMLProfiles((share + "/profiles.xml").c_str()) != 0) {
    error = "the peer cannot read its profiles (error " + std::to_string(Routino_errno) + ")";
    return false;
  }
  if (Routino_ParseXMLTranslations((share + "/translations.xml").c_str()) != 0) {
    // The profiles were read just before; they are given back so that a failure leaves no
    // half-loaded tables behind.
    Routino_FreeXMLProfiles();
    error = "the peer cannot read its translations (error " + std::to_string(Routino_errno) + ")";
    return false;
  }
  g_tables_users = 1;
  return true;
}

void ReleaseTables() {
  // With two routers alive the first release takes the count from 2 to 1 and returns; the second
  // reaches 0 and frees the tables.
  if (g_tables_users == 0 || --g_tables_users > 0) return;
  Routino_FreeXMLProfiles();
  Routino_FreeXMLTranslations();
}

}  // namespace

// The profile and translation pointers are obtained from the shared tables and are not freed one
// by one; the waypoints and the database belong to this router.
struct PeerRouter::State {
  Routino_Database* database = nullptr;
  Routino_Profile* profile = nullptr;
  Routino_Translation* translation = nullptr;
  bool tables = false;
  std::vector<Routino_Waypoint*> waypoints;
  ~State() {
    for (Routino_Waypoint* waypoint : waypoints) std::free(waypoint);
    if (database != nullptr) Routino_UnloadDatabase(database);
    // Only a router that was counted by LoadTables may release, or it would take the tables from
    // another one.
    if (tables) ReleaseTables();
  }
};

PeerRouter::PeerRouter() : m_state(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares it.
PeerRouter::~PeerRouter() = default;

// Only the splitter program is looked up at run time; the library's presence was settled when this
// branch was compiled.
bool PeerRouter::Available() { return std::filesystem::exists(kSplitter); }

bool PeerRouter::Build(const std::string& osm_file, const std::string& folder, std::string& error) {
  const std::string share = kShareFolder;
  std::filesystem::create_directories(folder);
  // The peer's reader refuses the header lines some exports carry (<note>, <meta>); it reads a copy without them.
  const std::string input = folder + "/input.osm";
  // The name decides, not the content: "a.osm.gz" is unpacked, anything else is read as plain
  // text.
  const bool gzip = osm_file.size() > 3 && osm_file.compare(osm_file.size() - 3, 3, ".gz") == 0;
  const std::string copy = std::string(gzip ? "gzip -dc" : "cat") + " \"" + osm_file +
                           "\" | grep -v -e '^ *<note' -e '^ *<meta' > \"" + input + "\"";
  // The shell reports the status of grep, the last command of the pipe. It is not 0 when no line
  // passes, so an empty or missing source ends here.
  if (std::system(copy.c_str()) != 0) {
    error = "cannot copy " + osm_file + " for the peer: " + copy;
    return false;
  }
  const std::string command = std::string(kSplitter) + " --dir=\"" + folder + "\" --tagging=" + share +
                              "/tagging.xml --prune-none --loggable \"" + input + "\" > \"" + folder +
                              "/splitter.log\" 2>&1";
  const int status = std::system(command.c_str());
  // The filtered copy is removed whether or not the splitter succeeded; the log stays for the
  // error text below.
  std::filesystem::remove(input);
  if (status != 0) {
    error = "the peer's splitter failed (see " + folder + "/splitter.log): " + command;
    return false;
  }
  if (Routino_CheckAPIVersion() != ROUTINO_ERROR_NONE) {
    error = "the peer's library has another interface version";
    return false;
  }
  m_state->database = Routino_LoadDatabase(folder.c_str(), nullptr);
  if (m_state->database == nullptr) {
    error = "the peer cannot load its database in " + folder + " (error " + std::to_string(Routino_errno) + ")";
    return false;
  }
  if (!LoadTables(error)) return false;
  // Set only after LoadTables succeeded, so that the destructor releases exactly what was counted.
  m_state->tables = true;
  m_state->profile = Routino_GetProfile("motorcar");
  // Validation needs both the loaded database and the profile from the tables, hence its place
  // after the two loads.
  if (m_state->profile == nullptr || Routino_ValidateProfile(m_state->database, m_state->profile) != 0) {
    error = "the peer's motorcar profile does not fit its database (error " + std::to_string(Routino_errno) + ")";
    return false;
  }
  m_state->translation = Routino_GetTranslation("");
  if (m_state->translation == nullptr) {
    error = "the peer has no default translation";
    return false;
  }
  return true;
}

PeerRoute PeerRouter::Route(GeoPoint from, GeoPoint to, bool shortest) const {
  PeerRoute route;
  // Without a loaded database the result has found false and error 0, so error alone does not tell
  // success.
  if (m_state->database == nullptr) return route;
  Routino_Waypoint* waypoints[2] = {
      Routino_FindWaypoint(m_state->database, m_state->profile, from.y, from.x),
      Routino_FindWaypoint(m_state->database, m_state->profile, to.y, to.x)};
  if (waypoints[0] == nullptr || waypoints[1] == nullptr) {
    route.error = Routino_errno;
    // One of the two may have been found; free accepts the null one.
    std::free(waypoints[0]);
    std::free(waypoints[1]);
    return route;
  }
  const int options = (shortest ? ROUTINO_ROUTE_SHORTEST : ROUTINO_ROUTE_QUICKEST) | ROUTINO_ROUTE_LIST_TEXT_ALL;
  Routino_Output* output = nullptr;
  {
    const PeerCall call;
    output = Routino_CalculateRoute(m_state->database, m_state->profile, m_state->translation, waypoints, 2, options,
                                    nullptr);
  }
  std::free(waypoints[0]);
  std::free(waypoints[1]);
  if (output == nullptr) {
    route.error = Routino_errno;
    return route;
  }
  for (const Routino_Output* point = output; point != nullptr; point = point->next) {
    route.points.push_back(GeoPoint{static_cast<float>(point->lon * kDegreesPerRadian),
                                    static_cast<float>(point->lat * kDegreesPerRadian)});
    // The distance runs up along the list in kilometres, so the last point leaves the total: 12.5
    // becomes 12500 m.
    route.length_m = point->dist * 1000.0;
    route.time_s = point->time;
  }
  Routino_DeleteRoute(output);
  route.found = true;
  return route;
}

int PeerRouter::PlaceWaypoint(GeoPoint point) {
  if (m_state->database == nullptr) return -1;
  Routino_Waypoint* waypoint = Routino_FindWaypoint(m_state->database, m_state->profile, point.y, point.x);
  if (waypoint == nullptr) return -1;
  // State owns the waypoint from here on. Waypoints are not removed singly, so an index stays
  // valid for the router's life.
  m_state->waypoints.push_back(waypoint);
  return static_cast<int>(m_state->waypoints.size()) - 1;
}

PeerRoute PeerRouter::RouteBetween(int from, int to, bool shortest, bool points) const {
  PeerRoute route;
  const int count = static_cast<int>(m_state->waypoints.size());
  // Also catches the -1 of a failed PlaceWaypoint, and every index while no waypoint has been
  // placed.
  if (from < 0 || to < 0 || from >= count || to >= count) return route;
  Routino_Waypoint* waypoints[2] = {m_state->waypoints[static_cast<size_t>(from)],
                                    m_state->waypoints[static_cast<size_t>(to)]};
  // The list of every point: the peer's shorter list crashes in its library on some routes.
  const int options = (shortest ? ROUTINO_ROUTE_SHORTEST : ROUTINO_ROUTE_QUICKEST) | ROUTINO_ROUTE_LIST_TEXT_ALL;
  Routino_Output* output = nullptr;
  {
    const PeerCall call;
    output = Routino_CalculateRoute(m_state->database, m_state->profile, m_state->translation, waypoints, 2, options,
                                    nullptr);
  }
  if (output == nullptr) {
    route.error = Routino_errno;
    return route;
  }
  for (const Routino_Output* point = output; point != nullptr; point = point->next) {
    // The list is walked to its end even without points, because the totals are taken from its
    // last entry.
    if (points) {
      route.points.push_back(GeoPoint{static_cast<float>(point->lon * kDegreesPerRadian),
                                      static_cast<float>(point->lat * kDegreesPerRadian)});
    }
    route.length_m = point->dist * 1000.0;
    route.time_s = point->time;
  }
  Routino_DeleteRoute(output);
  route.found = true;
  return route;
}

#else

// Empty, but it must be a complete type for make_unique and the destructor.
struct PeerRouter::State {};

int PeerRouter::PlaceWaypoint(GeoPoint) { return -1; }

PeerRoute PeerRouter::RouteBetween(int, int, bool, bool) const { return PeerRoute{}; }

PeerRouter::PeerRouter() : m_state(std::make_unique<State>()) {}
PeerRouter::~PeerRouter() = default;

bool PeerRouter::Available() { return false; }

bool PeerRouter::Build(const std::string&, const std::string&, std::string& error) {
  error = kPeerMissingText;
  return false;
}

PeerRoute PeerRouter::Route(GeoPoint, GeoPoint, bool) const { return PeerRoute{}; }

#endif

}  // namespace routecheck
