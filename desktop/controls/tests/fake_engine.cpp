// The table-made map engine of the kit's tests (fake_engine.h).
#include "fake_engine.h"

namespace kittest {
namespace {

// Stands on the first city from the start, so a caller reads Current before calling Next. With two
// cities Next answers true once, then false. An empty list is invalid at once, and Current past
// the end is a null pointer.
class VectorCities final : public CityIterator {
 public:
  explicit VectorCities(std::vector<CityRecordPtr> cities) : m_cities(std::move(cities)) {}
  bool Next() override { return ++m_at < m_cities.size(); }
  CityRecordPtr Current() override { return IsValid() ? m_cities[m_at] : CityRecordPtr{}; }
  bool IsValid() const override { return m_at < m_cities.size(); }

 private:
  std::vector<CityRecordPtr> m_cities;
  size_t m_at = 0;
};

class VectorNames final : public NameIterator {
 public:
  explicit VectorNames(std::vector<PostalCodeRecordPtr> names) : m_names(std::move(names)) {}
  bool Next() override { return ++m_at < m_names.size(); }
  PostalCodeRecordPtr Current() override { return IsValid() ? m_names[m_at] : PostalCodeRecordPtr{}; }
  bool IsValid() const override { return m_at < m_names.size(); }

 private:
  std::vector<PostalCodeRecordPtr> m_names;
  size_t m_at = 0;
};

// Current builds a new molecule from a copy of the row at each call, so two calls at one position
// give two separate objects.
class VectorResults final : public ResultSet {
 public:
  explicit VectorResults(std::vector<FakeObject> objects) : m_objects(std::move(objects)) {}
  bool Next() override { return ++m_at < m_objects.size(); }
  GeoMoleculePtr Current() override {
    return IsValid() ? GeoMoleculePtr(new FakeMolecule(m_objects[m_at])) : GeoMoleculePtr{};
  }
  bool IsValid() override { return m_at < m_objects.size(); }

 private:
  std::vector<FakeObject> m_objects;
  size_t m_at = 0;
};

}  // namespace

// The matching rows are copied, so later changes to the table do not reach a result set already
// handed out. The predicate runs only during this call, which lets callers capture their arguments
// by reference.
ResultSetPtr FakeEngine::Results(const std::function<bool(const FakeObject&)>& pick) {
  std::vector<FakeObject> found;
  for (const FakeObject& o : objects) {
    if (pick(o)) found.push_back(o);
  }
  return ResultSetPtr(new VectorResults(std::move(found)));
}

CityIteratorPtr FakeEngine::FindCities(const std::string& prefix, int32_t scope) {
  std::vector<CityRecordPtr> found;
  const float bounds[4] = {11.0f, 49.0f, 11.1f, 49.1f};
  for (const Town& t : towns) {
    // The prefix is case-sensitive and an empty one matches every town. Scope 0 takes all
    // countries; any other value must equal the town's country code.
    if (t.name.compare(0, prefix.size(), prefix) != 0 || (scope != 0 && scope != t.country)) continue;
    found.push_back(CityRecordPtr(new CityRecord(t.name, "", t.country, t.object, t.area, PostalCode{}, bounds)));
  }
  return CityIteratorPtr(new VectorCities(std::move(found)));
}

// The second argument has no effect: a text of "90" finds each code starting with 90, whatever
// kind is asked for.
NameIteratorPtr FakeEngine::FindNames(const std::string& text, int) {
  std::vector<PostalCodeRecordPtr> found;
  const float bounds[4] = {10.0f, 48.0f, 12.0f, 50.0f};
  for (const std::string& code : postal_codes) {
    if (code.compare(0, text.size(), text) == 0) found.push_back(PostalCodeRecordPtr(new PostalCodeRecord(code, bounds)));
  }
  return NameIteratorPtr(new VectorNames(std::move(found)));
}

// The argument is ignored; the countries come back in table order.
std::vector<CountryRecordPtr> FakeEngine::ListCountries(uint16_t) {
  std::vector<CountryRecordPtr> list;
  for (const auto& [name, code] : countries) {
    list.push_back(CountryRecordPtr(new CountryRecord(nullptr, name, "", code, 0)));
  }
  return list;
}

}  // namespace kittest
