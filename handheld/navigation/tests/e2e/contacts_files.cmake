# The contacts store of the contacts flow (cmake -P with WORK and CONTACTS, the store osm2base --contacts wrote):
# the extract's contacts and two more, one in a town the map lacks ("Atlantis") and one in "Heinersreuth" without a
# postal code at a street neither town of that name has, placed on the flow's device after it was made.
set(store ${WORK}/device/Windows/Contacts.tsv)
file(READ ${CONTACTS} contacts)
set(tab "\t")
set(eight "${tab}${tab}${tab}${tab}${tab}${tab}${tab}${tab}")
set(six "${tab}${tab}${tab}${tab}${tab}${tab}")
string(APPEND contacts "${tab}Atlantis Bar${eight}${tab}Atlantis Bar${tab}Hauptstraße 1${tab}${tab}Atlantis${six}\n")
string(APPEND contacts "${tab}Waldhaus${eight}${tab}Waldhaus${tab}Nirgendweg 1${tab}${tab}Heinersreuth${six}\n")
file(WRITE ${store} "${contacts}")
