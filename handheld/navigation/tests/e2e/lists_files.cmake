# The stored lists of the lists flow, filed on the flow's device after it was made (cmake -P with WORK, BASE_MAP,
# NAVSERVER_CLI, MAPSEARCH and DESTLIST):
#   Personal.ini [Personal]: Bindlach Hauptstraße 12 labelled "Zuhause", the same address without a label, and the
#     point of interest "Zum Bahnhof" as picked on the map;
#   TX.ini [Recent]: Bahnhofstraße 20 and Hauptstraße 9 of Bindlach, and a restaurant of Neudrossenfeld;
#   the dataset's data.ini [MapSpecific]: two restaurants of Bindlach.
# The addresses' points come from the server of the device, the points of interest's from the map. The descriptors
# are also written to WORK/lists/<list>.txt, one a line in key order, for the flow's checks.
set(device ${WORK}/device)
set(out ${WORK}/lists)
file(REMOVE_RECURSE ${out})
file(MAKE_DIRECTORY ${out})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}: exit ${code}\n${out}\n${err}")
  endif()
  string(STRIP "${out}" out)
  set(RUN_OUTPUT "${out}" PARENT_SCOPE)
endfunction()

# The points of the addresses (field 5 of each "dest" line, in the order asked).
run(${NAVSERVER_CLI} --device ${device} --timeout 300 -e open -e "dest address Bindlach Hauptstraße 12"
    -e "dest address Bindlach Bahnhofstraße 20" -e "dest address Bindlach Hauptstraße 9")
string(REGEX MATCHALL "dest\t[^\n]*" dest_lines "${RUN_OUTPUT}")
set(points)
foreach(line IN LISTS dest_lines)
  string(REPLACE "\t" ";" fields "${line}")
  list(GET fields 4 point)
  list(APPEND points ${point})
endforeach()
list(LENGTH points count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "navserver-cli found ${count} of 3 addresses:\n${RUN_OUTPUT}")
endif()

# The point of a point of interest of the map by its name.
function(poi_point name result)
  run(${MAPSEARCH} ${BASE_MAP}/maps around 11.55,49.99 --radius 20000 --types 300-399)
  string(REGEX MATCH "(^|\n)([0-9]+) ${name}, type" found "${RUN_OUTPUT}")
  if(NOT found)
    message(FATAL_ERROR "no point of interest '${name}' on the map:\n${RUN_OUTPUT}")
  endif()
  run(${MAPSEARCH} ${BASE_MAP}/maps molecule ${CMAKE_MATCH_2})
  string(REGEX MATCH "object [0-9]+: ([-0-9.]+),([-0-9.]+)" found "${RUN_OUTPUT}")
  if(NOT found)
    message(FATAL_ERROR "no point for '${name}':\n${RUN_OUTPUT}")
  endif()
  set(${result} "${CMAKE_MATCH_1};${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# A descriptor (destlist build ARGS) at LON;LAT.
function(descriptor point result)
  list(GET point 0 x)
  list(GET point 1 y)
  run(${DESTLIST} build --x ${x} --y ${y} ${ARGN})
  set(${result} "${RUN_OUTPUT}" PARENT_SCOPE)
endfunction()

# Files the descriptors in the order given (destlist adds at the top, so they go in from the last).
function(file_list ini section name)
  set(values ${ARGN})
  list(REVERSE values)
  foreach(value IN LISTS values)
    run(${DESTLIST} add ${ini} ${section} "${value}")
  endforeach()
  list(REVERSE values)
  list(JOIN values "\n" text)
  file(WRITE ${out}/${name}.txt "${text}\n")
endfunction()

list(GET points 0 home)
string(REPLACE "," ";" home "${home}")
list(GET points 1 station)
string(REPLACE "," ";" station "${station}")
list(GET points 2 nine)
string(REPLACE "," ";" nine "${nine}")
poi_point("Zum Bahnhof" bahnhof)
poi_point("Cafeteria Sonngard" cafeteria)
poi_point("Piroska Csárda" piroska)

descriptor("${home}" labelled --name Bindlach --street Hauptstraße --number 12 --label Zuhause)
descriptor("${home}" plain --name Bindlach --street Hauptstraße --number 12)
descriptor("${bahnhof}" picked --name Bindlach --street "Zum Bahnhof" --udd)
file_list(${device}/Travonix/Personal.ini Personal personal "${labelled}" "${plain}" "${picked}")

descriptor("${station}" recent0 --name Bindlach --street Bahnhofstraße --number 20)
descriptor("${nine}" recent1 --name Bindlach --street Hauptstraße --number 9)
descriptor("${piroska}" recent2 --name Neudrossenfeld --street "Piroska Csárda")
file_list(${device}/Travonix/TX.ini Recent recent "${recent0}" "${recent1}" "${recent2}")

descriptor("${bahnhof}" map0 --name Bindlach --street "Zum Bahnhof")
descriptor("${cafeteria}" map1 --name Bindlach --street "Cafeteria Sonngard")
file_list("${device}/Storage Card/Maps/NorthBayreuth/data.ini" MapSpecific mapspecific "${map0}" "${map1}")
