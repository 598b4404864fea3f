# Checks every quoted #include of the product's sources against the layers of the tree:
#   cmake -DROOT=<tree> -P cmake/check_layers.cmake
# A file includes only headers of its own layer or of layers below it; two layers of one rank are siblings and
# include neither each other. A test folder (any path with a tests/ component) may include the test support of its
# own or lower layers (the tests/ folders and the shared support in platform/testing/ and handheld/testing/);
# product code never includes test support. The storage layers include only the platform's
# kernel. A quoted include names its header from the top of the tree, or a file beside the including one. Tests
# may also include the writers they make their data with, and the level engine they open their maps with. Prints
# every violation as file:line and exits non-zero when there is one.
cmake_minimum_required(VERSION 3.25)

# The layers, bottom up: "<rank> <name> <folder>". Equal ranks are siblings.
set(TRAVONIX_LAYERS
  "0 platform platform/"
  "1 foundation foundation/"
  "2 archive archive/"
  "3 retrieval BasicComp/RetrievalEngine/Code/"
  "4 display display/"
  "4 routing routing/"
  "6 handheld handheld/"
  "6 desktop desktop/"
  "7 tools tools/"
  "8 bench bench/")

# Inside a layer, a second table orders its folders, bottom up: "<rank> <folder>". The longest folder that begins a
# path names its place; a file of a folder the table does not name is checked by the layers alone. Equal ranks are
# siblings, as above. Guidance stands above positioning: it reads the matched positions positioning emits. The
# handheld's window toolkit knows nothing of the domain (it shows a GPS reading, not a position record), so it stands
# beside positioning, right above the frame; the handheld's pages build on it and on the domain, the program on the
# pages. On the desktop the map builders, the control kit and the resources it draws lie at the bottom; the progress
# window draws with the kit, the export job runs the compiler, and the shell pieces both programs share sit below the
# programs, neither of which includes the other.
set(TRAVONIX_FOLDERS
  "0 routing/network/"
  "1 routing/calculation/"
  "2 routing/access/"
  "0 handheld/storage/"
  "0 handheld/devices/"
  "0 handheld/frame/"
  "1 handheld/positioning/"
  "1 handheld/address/"
  "1 handheld/traffic/"
  "1 handheld/toolkit/"
  "2 handheld/guidance/"
  "3 handheld/onboard/"
  "4 handheld/mapviews/"
  "5 handheld/navigation/"
  "6 handheld/app/"
  "0 desktop/indexgen/"
  "0 desktop/optimiser/"
  "0 desktop/controls/"
  "0 desktop/resources/"
  "1 desktop/compiler/"
  "1 desktop/progress/"
  "2 desktop/export/"
  "3 desktop/shell/"
  "4 desktop/loxbridgezed/"
  "4 desktop/dorvane/")

# The storage layers see only the kernel of the platform: no drawing, window, shell, control or host types.
set(TRAVONIX_KERNEL_ONLY_LAYERS foundation archive retrieval)

# Test data is made at test time with the project's own writers, so a test of any layer may include these
# writers' headers (and only a test).
set(TRAVONIX_TEST_WRITERS
  "desktop/compiler/"
  "desktop/indexgen/"
  "desktop/resources/gif_writer.h"
  "tools/basemap/"
  "tools/tmc/")

# Routing reaches the map through the engine's interface (retrieval) and never draws, so it sits beside display.
# Its tests still open real maps, and the display's level engine is the one implementation of that interface: a test
# of any layer may include its header (and only a test, and only that header of the display).
set(TRAVONIX_TEST_ENGINES
  "display/level_engine.h")

# The desktop's base-map folder checks are the 8-bit forms of the handheld's data-folder checks: their tests run one
# table of cases against both (and only a test includes the handheld's header).
set(TRAVONIX_TEST_PEERS
  "handheld/frame/data_folders.h")

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "check_layers: pass the tree to check as -DROOT=<folder>")
endif()
get_filename_component(root "${ROOT}" ABSOLUTE)

# Sets <out_rank> and <out_name> to the layer of the tree-relative path, or to empty when it lies in none.
function(layer_of path out_rank out_name)
  set(rank "")
  set(name "")
  foreach(entry IN LISTS TRAVONIX_LAYERS)
    string(REPLACE " " ";" fields "${entry}")
    list(GET fields 0 entry_rank)
    list(GET fields 1 entry_name)
    list(GET fields 2 entry_folder)
    string(FIND "${path}" "${entry_folder}" at)
    if(at EQUAL 0)
      set(rank "${entry_rank}")
      set(name "${entry_name}")
      break()
    endif()
  endforeach()
  set(${out_rank} "${rank}" PARENT_SCOPE)
  set(${out_name} "${name}" PARENT_SCOPE)
endfunction()

# Sets <out_rank> and <out_folder> to the folder of the inner table that holds the path (the longest match), or to
# empty when none does.
function(folder_of path out_rank out_folder)
  set(rank "")
  set(folder "")
  string(LENGTH "" best)
  foreach(entry IN LISTS TRAVONIX_FOLDERS)
    string(REPLACE " " ";" fields "${entry}")
    list(GET fields 0 entry_rank)
    list(GET fields 1 entry_folder)
    string(FIND "${path}" "${entry_folder}" at)
    string(LENGTH "${entry_folder}" length)
    if(at EQUAL 0 AND length GREATER best)
      set(rank "${entry_rank}")
      set(folder "${entry_folder}")
      set(best ${length})
    endif()
  endforeach()
  set(${out_rank} "${rank}" PARENT_SCOPE)
  set(${out_folder} "${folder}" PARENT_SCOPE)
endfunction()

# Test code: the tests/ folders, the shared test support every layer's tests use (platform/testing), and the device
# tree the tests of the handheld and of the layers above it lay out (handheld/testing).
function(is_test_path path out)
  if(path MATCHES "(^|/)tests/" OR path MATCHES "^(platform|handheld)/testing/")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

set(globs "")
foreach(entry IN LISTS TRAVONIX_LAYERS)
  string(REPLACE " " ";" fields "${entry}")
  list(GET fields 2 folder)
  foreach(ext h hpp c cc cpp)
    list(APPEND globs "${root}/${folder}*.${ext}")
  endforeach()
endforeach()
file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${root}" ${globs})
list(SORT sources)

set(violations 0)
foreach(source IN LISTS sources)
  # Build folders inside the tree are not sources.
  if(source MATCHES "(^|/)build[^/]*/")
    continue()
  endif()
  layer_of("${source}" from_rank from_name)
  is_test_path("${source}" from_test)
  get_filename_component(source_dir "${source}" DIRECTORY)
  file(STRINGS "${root}/${source}" lines)
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    set(target "${header}")
    layer_of("${target}" to_rank to_name)
    if(to_name STREQUAL "" AND EXISTS "${root}/${source_dir}/${header}")
      set(target "${source_dir}/${header}")
      layer_of("${target}" to_rank to_name)
    endif()
    set(problem "")
    set(test_writer FALSE)
    if(from_test)
      foreach(writer IN LISTS TRAVONIX_TEST_WRITERS)
        string(FIND "${target}" "${writer}" at)
        if(at EQUAL 0)
          set(test_writer TRUE)
        endif()
      endforeach()
      if(target IN_LIST TRAVONIX_TEST_ENGINES OR target IN_LIST TRAVONIX_TEST_PEERS)
        set(test_writer TRUE)
      endif()
    endif()
    if(test_writer)
      # Allowed: a test making its data with a writer of a higher layer, or opening its maps with the level engine.
    elseif(to_name STREQUAL "")
      set(problem "includes \"${header}\", which lies in no layer")
    elseif(NOT to_name STREQUAL from_name)
      if(to_rank EQUAL from_rank)
        set(problem "${from_name} includes its sibling ${to_name} (\"${header}\")")
      elseif(to_rank GREATER from_rank)
        set(problem "${from_name} includes the higher layer ${to_name} (\"${header}\")")
      endif()
    endif()
    if(problem STREQUAL "" AND NOT test_writer AND to_name STREQUAL from_name)
      folder_of("${source}" from_folder_rank from_folder)
      folder_of("${target}" to_folder_rank to_folder)
      if(NOT from_folder STREQUAL "" AND NOT to_folder STREQUAL "" AND NOT from_folder STREQUAL to_folder)
        if(to_folder_rank EQUAL from_folder_rank)
          set(problem "${from_folder} includes its sibling ${to_folder} (\"${header}\")")
        elseif(to_folder_rank GREATER from_folder_rank)
          set(problem "${from_folder} includes the higher folder ${to_folder} (\"${header}\")")
        endif()
      endif()
    endif()
    if(problem STREQUAL "" AND to_name STREQUAL "platform" AND NOT target MATCHES "^platform/kernel/")
      is_test_path("${target}" to_test_support)
      if(from_name IN_LIST TRAVONIX_KERNEL_ONLY_LAYERS AND NOT (from_test AND to_test_support))
        set(problem "${from_name} includes platform headers beyond the kernel (\"${header}\")")
      endif()
    endif()
    if(problem STREQUAL "")
      is_test_path("${target}" to_test)
      if(to_test AND NOT from_test)
        set(problem "product code includes test support (\"${header}\")")
      endif()
    endif()
    if(NOT problem STREQUAL "")
      message("${source}:${line_number}: ${problem}")
      math(EXPR violations "${violations} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH sources checked)
if(violations GREATER 0)
  message(FATAL_ERROR "check_layers: ${violations} include(s) break the layering (${checked} files checked)")
endif()
message("check_layers: ${checked} files keep the layering")
