# The viewer's real-map extracts, made once per test run: lzexport's "bindlach" and "bindlach-bayreuth" of the
# converted north-bayreuth extract, and in the second a data.ini with two map-specific destinations as the export
# tool writes them (kind 2: longitude and latitude with five decimals, six texts, an empty last field).
# -DLZEXPORT=... -DBASE=... -DOUT=...
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
foreach(extract "bindlach;11.57;49.96;11.64;50.00" "bindlach-bayreuth;11.59;49.95;11.64;49.99")
  list(GET extract 0 name)
  list(SUBLIST extract 1 4 rect)
  execute_process(COMMAND "${LZEXPORT}" --base "${BASE}" --target "${OUT}" --name ${name} --rect ${rect}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lzexport ${name} failed (${result}): ${output}")
  endif()
endforeach()
file(WRITE "${OUT}/bindlach-bayreuth/data.ini"
     "[MapSpecific]\r\n"
     "0=2|11.61500|49.98500|Bindlach|Bayreuther Strasse|Bindlach|Bindlach|Bindlach|95463||\r\n"
     "1=2|11.59500|49.97500|Bayreuth|Bindlacher Strasse 12|Bayreuth|Bayreuth|Bayreuth|95445||\r\n")
