# The folder of the viewer's real-window comparison: two copies of the grid extract in "maps" and the settings file
# naming them by a relative path (each run works in its own copy of this folder, as "copy").
# -DEXTRACT=... -DOUT=...
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/maps")
foreach(name bindlach bindlach-bayreuth)
  file(COPY "${EXTRACT}/" DESTINATION "${OUT}/maps/${name}")
endforeach()
file(WRITE "${OUT}/hkcu.txt"
     "[Software\\Quorvil\\Dorvane]\n\"CustomMaps\"=sz:\"copy/maps\"\n\"LastMap\"=sz:\"bindlach\"\n")
