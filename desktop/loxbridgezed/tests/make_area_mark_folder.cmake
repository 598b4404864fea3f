# The folder of the area marking's real-window comparison: a copy of the grid map, an empty custom-maps folder and
# the settings file naming both by a relative path (each run works in its own copy of this folder, as "copy").
# -DGRID_MAP=... -DOUT=...
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/custom")
file(COPY "${GRID_MAP}/" DESTINATION "${OUT}/grid")
# The size figures the session tests give the grid map, so no notice about missing ones opens.
file(WRITE "${OUT}/grid/maps/exportdata.ini" "0.000061469866\n0.0022\n0.65\n")
file(WRITE "${OUT}/hkcu.txt"
     "[Software\\Quorvil\\Dorvane]\n\"BaseMap\"=sz:\"copy/grid\"\n\"CustomMaps\"=sz:\"copy/custom\"\n")
