#pragma once
// The file names of a cube's cache file and filter file in the cube cache
// folder, as both programs name them. A cube's name (CubeID) becomes a file
// name only through CacheFileNamePart, so no name leaves the cache folder and
// two cubes share a file only when their names are the same bytes.

#include <string>
#include <string_view>

// The extension of a cube's filter file beside its cache file.
inline constexpr std::string_view FilterExtension = ".flt";

// The name as a file name of its own: ordinary names stay as they are; '/',
// '\\', '%', the control characters (bytes below 0x20 and 0x7F) and a
// leading '.' become '%' and two upper-case hexadecimal digits. Every
// encoded name decodes back to exactly one name.
std::string CacheFileNamePart(std::string_view Name);

// CacheFolder + the encoded CubeID + ".cube". A relative folder counts from
// the program folder, so the name is absolute; no folder is the program
// folder's "Cache/".
std::string GetCubeCacheFilename(const std::string& CacheFolder, const std::string& CubeID);
// The same in the process's cube cache folder (CubeCachePath).
std::string GetCubeCacheFilename(const std::string& CubeID);
// As the cache file, with ".flt".
std::string GetCubeFilterFilename(const std::string& CacheFolder, const std::string& CubeID);
std::string GetCubeFilterFilename(const std::string& CubeID);
