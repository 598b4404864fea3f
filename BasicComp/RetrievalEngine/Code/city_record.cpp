// The handheld's UTF-16 forms of the texts of found places and postal codes.
#include "BasicComp/RetrievalEngine/Code/city_record.h"

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "platform/kernel/codepage.h"

namespace {

std::u16string WideCapitalised(const std::string& text) {
  std::u16string wide = platform::Cp1252ToUtf16(text);
  CapitaliseName(wide);
  return wide;
}

}  // namespace

std::u16string CityRecord::WideName() const { return WideCapitalised(m_name); }
std::u16string CityRecord::WideSecondText() const { return WideCapitalised(m_second_text); }
std::u16string PostalCodeRecord::WideText() const { return WideCapitalised(m_text); }
