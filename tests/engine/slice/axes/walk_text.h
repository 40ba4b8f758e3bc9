#pragma once
// A text renderer for the header walk: one line per header cell
// (rectangle, caption, properties), the visible list of an axis, and the
// golden texts of tests/fixtures/engine/slice/walks (written again with
// PLX_UPDATE_GOLDEN=1 in the environment).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/slice.h"

namespace plx_walk_test {

inline const std::string kWalks = std::string(PLX_FIXTURES) + "/engine/slice/walks/";

inline std::string Props(TplxPropertiesOfCellAxis AProps) {
  std::string text;
  for (int p = 0; p < EnumCount<TplxPropertyOfCellAxis>(); ++p) {
    const auto prop = static_cast<TplxPropertyOfCellAxis>(p);
    if (!AProps.Contains(prop)) continue;
    if (!text.empty()) text += ",";
    text += EnumToName(prop).substr(4);
  }
  return "{" + text + "}";
}

// The visible list: cell, /measure when the entry has one, +additional total.
inline std::string VisibleText(const TplxAxisContainer& AAxis) {
  const TplxVisibleAxisNodes& list = *AAxis.VisibleAxisNodes();
  const bool measures = AAxis.Slice()->MeasuresContainer()->Container() == &AAxis;
  std::string text = "visible:";
  for (std::int32_t i = 0; i < list.Count(); ++i) {
    text += " " + std::to_string(list.GetIndex(i));
    if (measures) text += "/" + std::to_string(list.GetMeasureIndex(i));
    if (list.GetAdditionalTotalIndex(i) >= 0)
      text += "+" + std::to_string(list.GetAdditionalTotalIndex(i));
  }
  return text + "\n";
}

inline std::string CellText(const TplxSliceDrawHeader& ARec) {
  std::ostringstream line;
  line << "r" << ARec.TreeRect.Level << "+" << ARec.TreeRect.SizeLevel << " c" << ARec.TreeRect.Cell
       << "+" << ARec.TreeRect.SizeCell << " \"" << ARec.Text << "\" "
       << Props(ARec.CellProperties);
  if (ARec.MeasureIndex >= 0) line << " m" << ARec.MeasureIndex;
  if (ARec.TotalIndex >= 0) line << " t" << ARec.TotalIndex;
  line << "\n";
  return line.str();
}

// The walk from visible position AStart; the renderer asks to stop after
// AStopAfter cells (never when negative).
inline std::string WalkText(TplxAxisContainer& AAxis, std::int32_t AStart = 0,
                            std::int32_t AStopAfter = -1) {
  std::string text;
  std::int32_t calls = 0;
  AAxis.TraverseAxis(0, static_cast<std::int16_t>(AAxis.RealLevelCount() - 1), AStart,
                     [&](TplxAxisContainer* ASender, const TplxSliceDrawHeader& ARec) {
                       EXPECT_EQ(ASender, &AAxis);
                       text += CellText(ARec);
                       return ++calls == AStopAfter;
                     });
  return text;
}

inline void ExpectGolden(const std::string& AName, const std::string& AText) {
  const std::string path = kWalks + AName + ".txt";
  if (std::getenv("PLX_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << AText;
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path;
  std::stringstream golden;
  golden << file.rdbuf();
  EXPECT_EQ(AText, golden.str()) << AName;
}

}  // namespace plx_walk_test
