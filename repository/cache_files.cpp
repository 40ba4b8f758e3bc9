/*
 * Builds the paths of a cube's cache and filter files. All four public functions end in InFolder,
 * which settles the folder and adds the encoded name and extension.
 */
#include "repository/cache_files.h"

#include "platform/rtl/paths.h"
#include "repository/global.h"

namespace {

std::string InFolder(const std::string& folder, const std::string& CubeID,
                     std::string_view extension) {
  // As the settings do it: no folder is the program's "Cache/", never "/".
  std::string path = folder.empty() ? "Cache/" : folder;
  // path cannot be empty here, so front() is valid.
  if (path.front() != '/') path = plat::ProgramFolder() + path;
  return plat::JoinPath(path, CacheFileNamePart(CubeID) + std::string(extension));
}

}  // namespace

std::string CacheFileNamePart(std::string_view Name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(Name.size());
  for (std::size_t i = 0; i < Name.size(); ++i) {
    const auto c = static_cast<unsigned char>(Name[i]);
    // Escaping '%' itself keeps names apart: "a/b" becomes "a%2Fb", while a cube really named
    // "a%2Fb" becomes "a%252Fb". A leading dot is escaped so that ".." becomes "%2E." and cannot
    // mean the parent folder.
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '%' || (c == '.' && i == 0)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string GetCubeCacheFilename(const std::string& CacheFolder, const std::string& CubeID) {
  return InFolder(CacheFolder, CubeID, CubeExtension);
}

std::string GetCubeCacheFilename(const std::string& CubeID) {
  return GetCubeCacheFilename(Global().CubeCachePath, CubeID);
}

std::string GetCubeFilterFilename(const std::string& CacheFolder, const std::string& CubeID) {
  return InFolder(CacheFolder, CubeID, FilterExtension);
}

std::string GetCubeFilterFilename(const std::string& CubeID) {
  return GetCubeFilterFilename(Global().CubeCachePath, CubeID);
}
