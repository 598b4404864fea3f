// Where the handheld program keeps its settings and user files. Every such path is built here; the rest of the
// program asks for the location and never composes it. Paths are UTF-16 device paths in the program folder
// (ProgramFolder(), data_folders.h) unless a setting names another place.
//
// A path a setting names (TX.ini [Perix] ConfFile, [PersonalDest] Path, [Logbook] Path and Path_Pellaton,
// [Tabulant] Path) is used only when it is a device path (IsDevicePath): a relative or drive path would name a host
// file outside the device, so it counts as not set.
#pragma once

#include <string>

// The program's own settings: program folder + "TX.ini".
std::u16string SettingsIniPath();
// The receiver settings: program folder + "SPGPS.ini".
std::u16string SpgpsIniPath();
// The tour's points: program folder + "Routenpunkte.ini".
std::u16string TourPointsIniPath();

// The screen description of the language NavServer.ini [Properties] Language names (1 English, 2 German, 3-6 the
// other languages, anything else German): program folder + "ScreenDesc<code>CE.dat". When that file does not exist
// the German one is taken (the only descriptions shipped are English and German). TX.ini [Perix] ConfFile, when set,
// replaces the whole path. Computed on the first call and kept for the process.
std::u16string ScreenDescriptionFile();
// The folder of the pictures the screen descriptions name: program folder + "Bitmaps\". Kept for the process.
std::u16string ImageFolder();
// Forgets the kept screen description and picture folder, for tests that change the device between cases.
void ResetFileLocationsForTesting();

// The personal destinations: [PersonalDest] Path + "\Personal.ini" when that folder exists, else program folder +
// "Personal.ini".
std::u16string PersonalIniPath();
// The last position: the "My Documents" folder + "\TXPosition.txt".
std::u16string PositionFilePath();
// The trip logbook (add-on false): TX.ini [Logbook] Path, or program folder + the language's logbook name
// ("Log.txt", "Fahrtenbuch.txt", ...). Its copy for the export add-on (add-on true): [Logbook] Path_Pellaton, or
// program folder + "Qeldra.dll" (a plain text file of that name; nothing loads it).
std::u16string LogbookFilePath(bool add_on);
// The logbook converter program: TX.ini [Tabulant] Path, or program folder + "Tbn.exe".
std::u16string ConverterPath();
