#pragma once
// Where the time of a cube load goes, in milliseconds of the tick counter.

#include <cstdint>

class TplxCubeTimeStat {
 public:
  void Clear() { *this = TplxCubeTimeStat(); }

  std::uint32_t FullTime = 0;       // the whole load or append
  std::uint32_t DBOpenTime = 0;     // the data sets' own opening
  std::uint32_t OpenTime = 0;       // the rest of the data source's Open
  std::uint32_t DBCloseTime = 0;    // closing the data source
  std::uint32_t DBMoveTime = 0;     // First, Next and Eof
  std::uint32_t DBGetDataTime = 0;  // reading values from the data set
  std::uint32_t ConvertTime = 0;    // converting read values to the cube's type
  std::uint32_t SortTime = 0;       // sorting dictionaries
};
