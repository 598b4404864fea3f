// mapsearch's commands: the address searches and lookups of a map as the engine answers them (cities by prefix,
// postal codes, the streets of a city, the house numbers of a street, an object's area, the named objects around a
// point, the geometry of a molecule), printed one result a line. The program and its test share them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_retrieval_engine.h"

namespace mapsearch {

struct Options {
  std::string map;
  std::string command;                 // cities, postal, streets, numbers, area, around, molecule
  std::string text;                    // the command's argument (UTF-8)
  std::optional<uint16_t> country;     // --country CODE
  std::string city;                    // --city NAME (numbers)
  double x = 0;                        // around: the point in degrees
  double y = 0;
  uint32_t radius = 0;                 // --radius METRES (around)
  QueryOptions types;                  // --types LOW-HIGH or CODE,CODE,... (around)
  std::string name;                    // --name TEXT (around): names that begin with or contain it
};

// `args` without the program name: MAP COMMAND ARGUMENT [--country CODE] [--city NAME] [--radius M]
// [--types LOW-HIGH|CODE,...] [--name TEXT]. False with the reason in `error` for an unknown command, a missing
// argument, an unknown, repeated or malformed option, or an option the command does not take.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string* error);

// Runs the command on an open engine and prints its results to `out`. Returns the exit status: 0 when something
// was found, 1 when nothing was (with a line on `err`).
int Run(MapRetrievalEngine& engine, const Options& options, std::FILE* out, std::FILE* err);

// The usage text.
extern const char kUsage[];

}  // namespace mapsearch
