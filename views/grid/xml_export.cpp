// The grid as an XML for Analysis multidimensional data set.

#include "views/grid/xml_export.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "engine/cube/base/resources.h"
#include "engine/cube/cube.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/axes/visible_axis_nodes.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/rtl/ascii.h"
#include "platform/rtl/call_limits.h"
#include "platform/xml/markup_text.h"
#include "views/grid/pivot_grid.h"

namespace views::grid {

using plat::xml::KindOf;
using plat::xml::MachineText;
using plat::xml::MarkupWriter;
using plat::xml::ValueKind;

namespace {

constexpr std::string_view kRoot =
    "<root xmlns=\"urn:schemas-microsoft-com:xml-analysis:mddataset\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n";

// A name in MDX brackets: "]" doubles.
std::string Bracketed(std::string_view AName) {
  std::string out = "[";
  for (const char c : AName) {
    out += c;
    if (c == ']') out += ']';
  }
  return out + "]";
}

// One level of an axis as a hierarchy.
struct THierarchy {
  std::int16_t Level = 0;  // absolute level of the axis
  bool IsMeasures = false;
  std::string Name;
  // The unique names of the level's members on the axis, by the member's
  // identity (MemberKey).
  std::map<std::string, std::string> UNames;
  // The caption of the All member, one wherever it stands (the grid words
  // a total by its place: "Grand total", "Total", the parent's value).
  std::string AllCaption;
  // The totals over the level by another function (additional totals):
  // unique name and caption by the function.
  std::map<TplxAgrFunc, std::pair<std::string, std::string>> Additional;
};

struct TMember {
  std::string UName, Caption, LName;
  int LNum = 0;
};

class XmlaWriter {
 public:
  XmlaWriter(const PivotGrid& AGrid, plat::Stream& AStream) : FGrid(AGrid), FOut(AStream) {
    TplxSlice& slice = AGrid.Slice();
    FAxes[0] = slice.XAxisContainer();
    FAxes[1] = slice.YAxisContainer();
    // Names unique over both axes (a grouped field has two levels), letter
    // case ignored as a query ignores it. The measures' name is theirs
    // wherever they stand: a field of that caption is numbered instead.
    const std::string measures = slice.MeasuresContainer()->GetCaption();
    std::set<std::string> taken{plat::AsciiLower(measures)};
    for (int a = 0; a < 2; ++a) {
      bool fieldAbove = false;
      for (std::int16_t l = 0; l < FAxes[a]->RealLevelCount(); ++l) {
        const TplxAxisLevelInfo info = FAxes[a]->GetLevelInfo(l);
        THierarchy h;
        h.Level = l;
        h.IsMeasures = info.IsMeasure;
        if (info.IsMeasure) {
          h.Name = measures;
        } else {
          const std::string name = info.RegionField != nullptr ? info.RegionField->Caption() : "";
          std::string unique = name;
          for (int n = 2; !taken.insert(plat::AsciiLower(unique)).second; ++n)
            unique = name + " " + std::to_string(n);
          h.Name = std::move(unique);
          // The All member of the first field of an axis stands only in its
          // grand total; below a field it also totals under each parent.
          h.AllCaption = plxResources().Get(fieldAbove ? "sTotal" : "sGrandTotal");
          fieldAbove = true;
        }
        FHierarchies[a].push_back(std::move(h));
      }
    }
  }

  void Document(const std::string& ACubeName) {
    NameMembers(0, FGrid.ColCount());
    NameMembers(1, FGrid.RowCount());
    FOut << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << kRoot;
    OlapInfo(ACubeName);
    FOut << "<Axes>\n";
    Axis(0, FGrid.ColCount());
    Axis(1, FGrid.RowCount());
    FOut << "</Axes>\n";
    CellData();
    FOut << "</root>\n";
    FOut.Flush();
  }

 private:
  void OlapInfo(const std::string& ACubeName) {
    FOut << "<OlapInfo>\n<CubeInfo>\n<Cube>\n<CubeName>";
    FOut.Text(ACubeName);
    FOut << "</CubeName>\n</Cube>\n</CubeInfo>\n<AxesInfo>\n";
    for (int a = 0; a < 2; ++a) {
      FOut << "<AxisInfo name=\"Axis" << std::to_string(a) << "\">\n";
      for (const THierarchy& h : FHierarchies[a]) {
        const std::string b = Bracketed(h.Name);
        FOut << "<HierarchyInfo name=\"";
        FOut.Text(h.Name);
        FOut << "\">\n";
        for (const auto& [element, property] :
             {std::pair<std::string_view, std::string_view>{"UName", "MEMBER_UNIQUE_NAME"},
              {"Caption", "MEMBER_CAPTION"},
              {"LName", "LEVEL_UNIQUE_NAME"},
              {"LNum", "LEVEL_NUMBER"}}) {
          FOut << "<" << element << " name=\"";
          FOut.Text(b + "." + Bracketed(property));
          FOut << "\"/>\n";
        }
        FOut << "</HierarchyInfo>\n";
      }
      FOut << "</AxisInfo>\n";
    }
    FOut << "<AxisInfo name=\"SlicerAxis\"/>\n</AxesInfo>\n"
            "<CellInfo>\n<Value name=\"VALUE\"/>\n<FmtValue name=\"FORMATTED_VALUE\"/>\n"
            "</CellInfo>\n</OlapInfo>\n";
  }

  // What tells two members of a level apart, their kind and value (not
  // their caption: the NULL member and a text "Null" show the same one),
  // and the value's machine text; an empty key for a total.
  static std::pair<std::string, std::string> MemberKey(const TplxAxisContainer& AAxis,
                                                       const THierarchy& AHierarchy,
                                                       std::int32_t APosition) {
    const _plxSourceTreeNode* node = AAxis.GetDimNode(AHierarchy.Level, APosition);
    if (node == nullptr) return {};
    const TplxAxisLevelInfo info = AAxis.GetLevelInfo(AHierarchy.Level);
    if (node->NodeType != plATNT_SimpleValue || info.RegionField == nullptr ||
        info.RegionField->SliceField() == nullptr)
      return {std::to_string(node->NodeType) + ":" + std::to_string(node->Index),
              AAxis.GetDimCaption(AHierarchy.Level, APosition)};
    const plat::Variant value = info.RegionField->SliceField()->GetUVValue(node->Index);
    if (value.IsNull()) return {"null", ""};
    return {"value:" + std::to_string(node->Index), MachineText(value)};
  }

  // Unique names for the members of every field level of an axis, unique
  // on their level: "[Level].[Caption]" where one value alone shows that
  // caption, else (the NULL member, captions that several values show,
  // and a member captioned like the level's All member) the key form
  // "[Level].&[value]", which no caption form equals.
  void NameMembers(int AAxis, std::int32_t APositions) {
    const TplxAxisContainer& axis = *FAxes[AAxis];
    for (THierarchy& h : FHierarchies[AAxis]) {
      if (h.IsMeasures) {
        NameMeasures(axis, h, APositions);
        continue;
      }
      struct TNamed {
        std::string Key, Text, Caption;
      };
      std::map<std::string, std::set<std::string>> keysOfCaption;
      std::vector<TNamed> members;
      std::set<std::string> seen;
      for (std::int32_t p = 0; p < APositions; ++p) {
        auto [key, text] = MemberKey(axis, h, p);
        if (key.empty() || !seen.insert(key).second) continue;
        std::string caption = axis.GetDimCaption(h.Level, p);
        // The NULL member takes the key form whatever it is captioned.
        if (key != "null") keysOfCaption[caption].insert(key);
        members.push_back({std::move(key), std::move(text), std::move(caption)});
      }
      const std::string level = Bracketed(h.Name);
      std::set<std::string> taken{level + ".[All]"};
      // A total by another function is a member of its own beside All.
      for (std::int32_t p = 0; p < APositions; ++p) {
        const std::optional<TplxAgrFunc> func = AdditionalTotal(axis, h, p);
        if (!func || h.Additional.count(*func) > 0) continue;
        const std::string caption =
            plxResources().Get(sFuncCaptions[static_cast<std::size_t>(*func)]);
        std::string name = level + "." + Bracketed("All " + caption);
        for (int n = 2; taken.count(name) > 0; ++n)
          name = level + "." + Bracketed("All " + caption + " " + std::to_string(n));
        taken.insert(name);
        h.Additional.emplace(*func, std::pair{std::move(name), h.AllCaption + " " + caption});
      }
      for (const TNamed& m : members) {
        std::string name = level + "." + Bracketed(m.Caption);
        if (m.Key == "null" || keysOfCaption[m.Caption].size() > 1 || taken.count(name) > 0) {
          name = level + ".&" + Bracketed(m.Text);
          // Values whose machine texts meet (an empty text beside the NULL
          // member) are told apart by a counter.
          for (int n = 2; taken.count(name) > 0; ++n)
            name = level + ".&" + Bracketed(m.Text + "#" + std::to_string(n));
        }
        taken.insert(name);
        h.UNames.emplace(m.Key, std::move(name));
      }
    }
  }

  // What tells two measures apart: their index among the measures.
  static std::string MeasureKey(const TplxAxisContainer& AAxis, std::int32_t APosition) {
    return "measure:" + std::to_string(AAxis.VisibleAxisNodes()->GetMeasureIndex(APosition));
  }

  // "[Measures].[Caption]" for the first measure of each caption, and for
  // each later one "[Measures].[Caption 2]" with the first number no other
  // measure's name has, as the hierarchies of two fields of one caption are
  // told apart.
  static void NameMeasures(const TplxAxisContainer& AAxis, THierarchy& AHierarchy,
                           std::int32_t APositions) {
    const std::string level = Bracketed(AHierarchy.Name);
    std::set<std::string> taken{level + ".[All]"};
    std::vector<std::pair<std::string, std::string>> later;  // key, caption
    for (std::int32_t p = 0; p < APositions; ++p) {
      std::string key = MeasureKey(AAxis, p);
      if (AHierarchy.UNames.count(key) > 0 ||
          std::any_of(later.begin(), later.end(), [&](const auto& l) { return l.first == key; }))
        continue;
      std::string caption = AAxis.GetDimCaption(AHierarchy.Level, p);
      std::string name = level + "." + Bracketed(caption);
      if (taken.insert(name).second)
        AHierarchy.UNames.emplace(std::move(key), std::move(name));
      else
        later.emplace_back(std::move(key), std::move(caption));
    }
    for (auto& [key, caption] : later) {
      std::string name;
      for (int n = 2; name.empty() || taken.count(name) > 0; ++n)
        name = level + "." + Bracketed(caption + " " + std::to_string(n));
      taken.insert(name);
      AHierarchy.UNames.emplace(std::move(key), std::move(name));
    }
  }

  TMember Member(const TplxAxisContainer& AAxis, const THierarchy& AHierarchy,
                 std::int32_t APosition) const {
    TMember m;
    const std::string h = Bracketed(AHierarchy.Name);
    m.Caption = AAxis.GetDimCaption(AHierarchy.Level, APosition);
    if (AHierarchy.IsMeasures || !AAxis.GetDimValue(AHierarchy.Level, APosition).IsEmpty()) {
      const auto named = AHierarchy.UNames.find(
          AHierarchy.IsMeasures ? MeasureKey(AAxis, APosition)
                                : MemberKey(AAxis, AHierarchy, APosition).first);
      m.UName = named != AHierarchy.UNames.end() ? named->second : h + "." + Bracketed(m.Caption);
      m.LName = h + "." + h;
      m.LNum = AHierarchy.IsMeasures ? 0 : 1;
      return m;
    }
    // A total over this level: the All member, or the member of the
    // additional total's function.
    m.UName = h + ".[All]";
    m.Caption = AHierarchy.AllCaption;
    if (const std::optional<TplxAgrFunc> func = AdditionalTotal(AAxis, AHierarchy, APosition)) {
      const auto& [uname, caption] = AHierarchy.Additional.at(*func);
      m.UName = uname;
      m.Caption = caption;
    }
    m.LName = h + ".[(All)]";
    m.LNum = 0;
    return m;
  }

  // The function of the additional total a position stands for, where the
  // position totals over the hierarchy's level.
  static std::optional<TplxAgrFunc> AdditionalTotal(const TplxAxisContainer& AAxis,
                                                    const THierarchy& AHierarchy,
                                                    std::int32_t APosition) {
    if (AHierarchy.IsMeasures || !AAxis.GetDimValue(AHierarchy.Level, APosition).IsEmpty())
      return std::nullopt;
    const TplxVisibleAxisNodes& list = *AAxis.VisibleAxisNodes();
    const std::int32_t additional = list.GetAdditionalTotalIndex(APosition);
    if (additional < 0) return std::nullopt;
    return AAxis.GetAdditionalTotalFunctionInLevel(list.GetLevelOf(APosition),
                                                   static_cast<std::int16_t>(additional));
  }

  void Axis(int AAxis, std::int32_t APositions) {
    const TplxAxisContainer& axis = *FAxes[AAxis];
    FOut << "<Axis name=\"Axis" << std::to_string(AAxis) << "\">\n<Tuples>\n";
    for (std::int32_t p = 0; p < APositions; ++p) {
      if (p % 256 == 0) plat::CheckCancelled();
      FOut << "<Tuple>";
      for (const THierarchy& h : FHierarchies[AAxis]) {
        const TMember m = Member(axis, h, p);
        FOut << "<Member Hierarchy=\"";
        FOut.Text(h.Name);
        FOut << "\"><UName>";
        FOut.Text(m.UName);
        FOut << "</UName><Caption>";
        FOut.Text(m.Caption);
        FOut << "</Caption><LName>";
        FOut.Text(m.LName);
        FOut << "</LName><LNum>" << std::to_string(m.LNum) << "</LNum></Member>";
      }
      FOut << "</Tuple>\n";
    }
    FOut << "</Tuples>\n</Axis>\n";
  }

  static std::string_view XsdType(ValueKind AKind) {
    switch (AKind) {
      case ValueKind::Integer:
        return "xsd:long";
      case ValueKind::Float:
        return "xsd:double";
      case ValueKind::Boolean:
        return "xsd:boolean";
      case ValueKind::Date:
        return "xsd:dateTime";
      default:
        return "xsd:string";
    }
  }

  void CellData() {
    FOut << "<CellData>\n";
    const std::int64_t cols = FGrid.ColCount();
    for (std::int32_t r = 0; r < FGrid.RowCount(); ++r) {
      if (r % 256 == 0) plat::CheckCancelled();
      for (std::int32_t c = 0; c < FGrid.ColCount(); ++c) {
        const TplxMeasureCell cell = FGrid.DataCell(c, r);
        const ValueKind kind = KindOf(cell.Value);
        if (kind == ValueKind::None) continue;
        FOut << "<Cell CellOrdinal=\"" << std::to_string(c + r * cols) << "\"><Value xsi:type=\""
             << XsdType(kind) << "\">";
        FOut.Text(MachineText(cell.Value));
        FOut << "</Value><FmtValue>";
        FOut.Text(cell.StrValue);
        FOut << "</FmtValue></Cell>\n";
      }
    }
    FOut << "</CellData>\n";
  }

  const PivotGrid& FGrid;
  MarkupWriter FOut;
  const TplxAxisContainer* FAxes[2] = {};
  std::vector<THierarchy> FHierarchies[2];
};

}  // namespace

void XmlExporter::Export(const PivotGrid& AGrid, plat::Stream& AStream) const {
  std::string name = FCubeName;
  if (name.empty() && AGrid.Slice().Cube() != nullptr) name = AGrid.Slice().Cube()->Caption();
  XmlaWriter(AGrid, AStream).Document(name);
}

}  // namespace views::grid
