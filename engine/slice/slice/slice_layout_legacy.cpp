// The legacy layout forms: the binary stream with a 16-bit version in front
// and the "slice" document without a version above 1. Both are mapped onto
// the current model through the slice's ordinary operations: fields are
// inserted into the regions, measures added, formula procedures written into
// the script and value filters set.

#include "engine/slice/slice/slice_layout_legacy.h"

#include <algorithm>
#include <limits>

#include "engine/cube/base/formats.h"
#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/filters/field_filters.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/cube/values/stream_primitives.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/highlights.h"
#include "engine/slice/slice/axis_field.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_field.h"
#include "platform/rtl/error.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/text.h"

namespace {

// Brings saved layouts of two legacy forms into a slice. The binary form is decoded completely
// into a plain TplxOldLayout record, and that record is then replayed on the slice; the document
// form is replayed straight from its item tree, child by child in document order. Both replays run
// through TplxOldLayoutReader and share its Place, SetState and SetSelection steps as well as
// AddOldMeasure, which adds the measure and writes its script procedures. Value filters are reset
// before anything is replayed, because the filter steps build on a state with nothing excluded.
constexpr const char* cplMeasuresFieldName = "#MEASURES";

// ---------------------------------------------------------------- reading the binary form

// The text ends at its first zero byte.
std::string ReadOldText(plat::Stream& S) {
  std::string text = ReadOldString(S);
  if (const std::size_t zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return text;
}

// An ordinal of E; outside the enumeration the default stays.
template <class E>
E ReadOrdinal(plat::Stream& S, E ADefault) {
  // The byte is consumed whatever its value, so an ordinal outside the enumeration does not shift
  // the reads that follow.
  const std::uint8_t b = ReadByte(S);
  return b < EnumCount<E>() ? static_cast<E>(b) : ADefault;
}

// The fewest bytes one entry of a list takes in version V: the count check
// refuses a count the rest of the stream cannot hold.
std::int64_t AxisFieldBytes(std::uint16_t V) {
  // Two texts at 2 bytes each, a flag, a 4-byte order and a flag, then one alignment byte from
  // version 7: 10 bytes in version 6, 11 in version 7. The sum has to follow the reads in
  // ReadFields; a figure too high would refuse valid streams.
  return 2 + 2 + 1 + 4 + 1 + (V >= 7 ? 1 : 0);
}

// Mirrors the reads of ReadMeasure at their shortest: empty texts, no ranges, and neither formula
// nor filter, since a plain measure without a name stores neither. Version 3 gives 7 + 2 = 9
// bytes, version 12 gives 1 + 7 + 4 + 4 + 1 = 17.
std::int64_t MeasureBytes(std::uint16_t V) {
  std::int64_t n = (V >= 9 ? 1 : 0) + 2 + 2 + 3;
  if (V == 3 || V == 4) n += 2;
  if (V >= 5) n += 4;
  if (V >= 4) n += 4;
  if (V >= 7) n += 1;
  return n;
}

// Page entries hold just a name and a caption, hence the minimum of 4 bytes; their other members
// keep the record's defaults. The order of the reads is the stream format and cannot be
// rearranged.
std::vector<TplxOldLayoutField> ReadFields(plat::Stream& S, std::uint16_t V, bool AAxis) {
  const std::int32_t n = plxReadCheckedCount(S, AAxis ? AxisFieldBytes(V) : 4);
  std::vector<TplxOldLayoutField> fields;
  for (std::int32_t i = 0; i < n; ++i) {
    TplxOldLayoutField f;
    f.Name = ReadOldText(S);
    f.Caption = ReadOldText(S);
    if (AAxis) {
      f.MakeTotal = ReadBoolean(S);
      f.Order = ReadInteger(S);
      f.Expanded = ReadBoolean(S);
      if (V >= 7) f.Alignment = ReadOrdinal(S, taLeftJustify);
    }
    fields.push_back(std::move(f));
  }
  return fields;
}

// Reads one entry whose shape depends on the version and on its own contents: the Calculated flag,
// read first, decides what stands at the end. A member the version does not store keeps the
// record's default.
TplxOldLayoutMeasure ReadMeasure(plat::Stream& S, std::uint16_t V) {
  TplxOldLayoutMeasure m;
  if (V >= 9) m.Calculated = ReadBoolean(S);
  m.Name = ReadOldText(S);
  m.Caption = ReadOldText(S);
  // This text and the integer after it are read and dropped: nothing in the layout takes them, but
  // skipping the reads would misplace everything behind them.
  if (V == 3 || V == 4) ReadOldText(S);
  if (V >= 5) ReadInteger(S);
  m.AgrFunc = ReadOrdinal(S, af_None);
  m.DisplayAs = ReadOrdinal(S, da_Value);
  m.Visible = ReadBoolean(S);
  if (V >= 4) {
    // A range is two 8-byte doubles and a 4-byte text colour, 20 bytes, and 24 with the fill
    // colour added in version 10.
    const std::int32_t n = plxReadCheckedCount(S, V >= 10 ? 24 : 20);
    for (std::int32_t i = 0; i < n; ++i) {
      TplxOldLayoutRange r;
      r.Low = ReadDouble(S);
      r.High = ReadDouble(S);
      r.TextColor = ReadInteger(S);
      if (V >= 10) r.FillColor = ReadInteger(S);
      m.Ranges.push_back(r);
    }
  }
  if (V >= 7) m.Alignment = ReadOrdinal(S, taRightJustify);
  // The tail differs by kind. A calculated measure has formula, order and, from version 12, a
  // filter; a plain one has a filter from version 12 if it is named, and an unnamed one has no
  // tail at all.
  if (m.Calculated) {
    m.Formula = ReadOldText(S);
    m.CalculationOrder = ReadInteger(S);
    if (V >= 12) m.Filter = ReadOldText(S);
  } else if (!m.Name.empty() && V >= 12) {
    m.Filter = ReadOldText(S);
  }
  return m;
}

// ---------------------------------------------------------------- helpers of both forms

// The formula with its first "end." (any letter case) closing a procedure.
std::string ProcedureBody(const std::string& AText) {
  if (AText.empty()) return "begin end;";
  std::string body = AText;
  // The search runs on a lowercased copy while the replacement is made in the original, so the
  // rest of the formula keeps its letter case: "Result := 1; End." becomes "Result := 1; end;". A
  // text without a match is returned unchanged.
  const std::size_t at = plat::AsciiLower(body).find("end.");
  if (at != std::string::npos) body.replace(at, 4, "end;");
  return body;
}

// A procedure of the old formula form at the top of the script: its heading,
// then the body.
void InsertOldProcedure(plat::StringList& AScript, const std::string& AName,
                        const std::string& AText) {
  // The string list splits the body into lines, so that each becomes a script line of its own.
  plat::StringList body;
  body.SetText(ProcedureBody(AText));
  AScript.Insert(0, "procedure " + AName + "(var Result: Variant);");
  for (int i = 0; i < body.Count(); ++i) AScript.Insert(1 + i, body[i]);
}

// What a legacy measure entry says, in either form.
struct TOldMeasure {
  bool Calculated = false;
  // Null when the measure has no field behind it, as with a count of the binary form or a
  // calculated measure. The slice's own field otherwise, not owned here.
  TplxSliceField* Field = nullptr;
  std::string Name;
  std::string Caption;
  // For a calculated measure this is the aggregate of its totals, as the measure itself is added
  // with af_Formula.
  TplxAgrFunc AgrFunc = af_None;
  std::string Formula;
  std::int32_t CalculationOrder = 0;
  std::string Filter;
};

// Adds the measure with its script functions; -1 when none was added.
std::int16_t AddOldMeasure(TplxSlice& ASlice, const TOldMeasure& AMeasure) {
  // The container hands out the index first, because the script function names are built from it:
  // measure 3 gets "func_3" for its formula and "func_f3" for its filter. The extra "f" keeps the
  // two apart when a measure has both.
  TplxMeasuresContainer& measures = *ASlice.MeasuresContainer();
  const std::int16_t i = measures.AddMeasure(AMeasure.Field, AMeasure.Name, AMeasure.Caption,
                                             AMeasure.Calculated ? af_Formula : AMeasure.AgrFunc);
  // Callers use the returned index with GetMeasure without a further range check, so an index
  // outside the container must not leave this function.
  if (i < 0 || i >= measures.GetCount()) return -1;
  TplxMeasureField& m = *measures.GetMeasure(i);
  plat::StringList& script = *ASlice.GetScript();
  if (AMeasure.Calculated) {
    const std::string function = "func_" + std::to_string(i);
    m.SetScriptFunction(function);
    m.SetScriptOrder(AMeasure.CalculationOrder);
    // An aggregate other than af_Formula would be lost otherwise, since the measure was added as a
    // formula; it is kept as the separate function for totals.
    if (AMeasure.AgrFunc != af_Formula) {
      m.SetUseDifferentAggForTotals(true);
      m.SetAgrFuncForTotals(AMeasure.AgrFunc);
    }
    InsertOldProcedure(script, function, AMeasure.Formula);
  }
  if (!AMeasure.Filter.empty()) {
    const std::string function = "func_f" + std::to_string(i);
    m.SetFilterScriptFunction(function);
    InsertOldProcedure(script, function, AMeasure.Filter);
  }
  return i;
}

// The ranges as range rules of the measure, through a fresh collection.
void SetOldRanges(TplxMeasureField& AMeasure, const std::vector<TplxOldLayoutRange>& ARanges) {
  // One rule is added per range, in list order. An empty list still hands an empty collection to
  // the measure.
  TplxCustomHighlights rules(nullptr);
  for (const TplxOldLayoutRange& r : ARanges)
    rules.AddByName("TplxRangeHighlight")->LoadRange({r.Low, r.High, r.TextColor, r.FillColor});
  AMeasure.SetHighlights(rules);
}

// Both axes as the old forms knew them: standard, without additional grand totals.
void StandardAxis(TplxAxisContainer& AAxis) {
  AAxis.SetAxisType(at_Standard);
  AAxis.SetAdditionalGrandTotalFunctions({});
}

// The place of the measures level as an entry's index in its list: past
// what a level number holds is past every field, the end.
std::int16_t MeasuresPlace(std::size_t AIndex) {
  // The clamp comes before the cast: index 40000 becomes 32767, while a bare cast to 16 bits would
  // turn it into -25536, a place before the first field.
  return static_cast<std::int16_t>(
      std::min<std::size_t>(AIndex, std::numeric_limits<std::int16_t>::max()));
}

// A flag the document does not have keeps the value a new field has.
bool FlagProp(const TplxXMLItem& AItem, std::string_view AName, bool ADefault) {
  // Asking for existence first separates a missing flag from one stored as false; "make_total",
  // "expanded" and "visible" all count as true when missing.
  return AItem.PropExists(AName) ? AItem.BoolProp(AName) : ADefault;
}

}  // namespace

// ---------------------------------------------------------------- the binary form

TplxOldLayout plxReadOldLayout(std::uint16_t AVersion, plat::Stream& AStream) {
  // An unknown version throws here, as the size and order of the reads below depend on it.
  // LoadFromOldStream tests the same condition beforehand and answers false instead.
  if (!plxOldLayoutVersionKnown(AVersion)) throw plat::EStreamError("Stream read error");
  const std::uint16_t V = AVersion;
  plat::Stream& S = AStream;
  TplxOldLayout layout;
  layout.Version = V;
  ReadDouble(S);  // the date it was saved
  // Older streams have no selection. HasSelection tells the replay whether there is one to set, so
  // the slice's selection is not overwritten with default numbers.
  if (V >= 7) {
    layout.HasSelection = true;
    layout.SelectedMeasure = ReadInteger(S);
    layout.SelectedCol = ReadInteger(S);
    layout.SelectedRow = ReadInteger(S);
  }
  layout.PageFields = ReadFields(S, V, false);
  layout.XFields = ReadFields(S, V, true);
  layout.YFields = ReadFields(S, V, true);
  const std::int32_t measures = plxReadCheckedCount(S, MeasureBytes(V));
  for (std::int32_t i = 0; i < measures; ++i) layout.Measures.push_back(ReadMeasure(S, V));
  const bool byIndex = plxOldLayoutFiltersByIndex(V);
  // The 4 bytes are the entry's own value count, which is present even when the entry lists
  // nothing.
  const std::int32_t filters = plxReadCheckedCount(S, 4);
  for (std::int32_t k = 0; k < filters; ++k) {
    TplxOldLayoutFilter f;
    // An index takes 4 bytes; a text takes at least 2. The version settles which of the two lists
    // is filled, the other stays empty.
    const std::int32_t n = plxReadCheckedCount(S, byIndex ? 4 : 2);
    for (std::int32_t i = 0; i < n; ++i) {
      if (byIndex)
        f.Indexes.push_back(ReadInteger(S));
      else
        f.Texts.push_back(ReadOldText(S));
    }
    // Entries without values are stored too: the position in this list identifies the field in
    // ApplyFilters, so dropping one would shift all later filters to the wrong field.
    layout.Filters.push_back(std::move(f));
  }
  layout.HideColZeros = ReadBoolean(S);
  layout.HideRowZeros = ReadBoolean(S);
  if (V >= 2) {
    layout.HasDefaultSorts = true;
    layout.XDefaultSort = ReadOrdinal(S, md_tsa_ByAxisValue);
    layout.YDefaultSort = ReadOrdinal(S, md_tsa_ByAxisValue);
  }
  return layout;
}

// Applies a legacy layout to a slice, inside the slice's open load bracket.
class TplxOldLayoutReader {
 public:
  explicit TplxOldLayoutReader(TplxSlice& ASlice) : S(ASlice) {}

  void Apply(const TplxOldLayout& ALayout);
  void Apply(const TplxXMLItem& ARoot);

 private:
  // Places one field entry at the end of AContainer; "#MEASURES" puts the
  // measures level at AMeasuresPosition, and the fields listed after it stay
  // after it. Returns the axis field placed, none otherwise.
  TplxAxisField* Place(TplxFieldsContainer& AContainer, const std::string& AFieldName,
                       const std::string& AName, const std::string& ACaption,
                       std::int16_t AMeasuresPosition, bool& AAfterMeasures);
  static void SetState(TplxAxisField& AField, bool AMakeTotal, std::int32_t AOrder, bool AExpanded,
                       TAlignment AAlignment);
  void SetSelection(std::int32_t AMeasure, std::int32_t ACol, std::int32_t ARow);
  void ResetFilters();
  void ApplyFilters(const std::vector<TplxOldLayoutFilter>& AFilters);
  void XMLFields(TplxFieldsContainer& AContainer, const TplxXMLItem& AItem);
  void XMLMeasure(const TplxXMLItem& AItem);
  void XMLSliceField(const TplxXMLItem& AItem);

  // Held by reference, so the slice has to outlive the reader. Both entry points create the reader
  // as a temporary for a single Apply call.
  TplxSlice& S;
};

// Returns false for an unknown version before anything is read from the stream. A damaged stream
// of a known version ends in an exception instead.
bool TplxSlice::LoadFromOldStream(std::uint16_t AVersion, plat::Stream& AStream) {
  if (!plxOldLayoutVersionKnown(AVersion)) return false;
  // Read whole first: a damaged stream fails before the slice is touched.
  const TplxOldLayout layout = plxReadOldLayout(AVersion, AStream);
  LoadGuarded({plxiss_Filters}, [&] {
    FSortSelectionLoaded = false;
    // The replay appends fields and measures to what is there, so the old contents have to go
    // first.
    Clear();
    TplxOldLayoutReader(*this).Apply(layout);
  });
  return true;
}

// Unlike the stream entry, this neither clears the slice nor opens the load bracket; both are up
// to the caller.
void TplxSlice::LoadFromOldXML(const TplxXMLItem& ARoot) {
  TplxOldLayoutReader(*this).Apply(ARoot);
}

// Fields are appended in list order, and AAfterMeasures carries the state between calls for one
// container. With the entries A, "#MEASURES", B, field A is inserted with the flag true, the
// measures level goes to place 1, and B is appended with the flag false, which keeps it behind the
// measures. The caller starts each container with AAfterMeasures false.
TplxAxisField* TplxOldLayoutReader::Place(TplxFieldsContainer& AContainer,
                                          const std::string& AFieldName, const std::string& AName,
                                          const std::string& ACaption,
                                          std::int16_t AMeasuresPosition, bool& AAfterMeasures) {
  if (AFieldName == cplMeasuresFieldName) {
    AContainer.InsertMeasuresField(AMeasuresPosition);
    AAfterMeasures = true;
    return nullptr;
  }
  // Fields are looked up only when there is a cube. A name the slice does not know yields none,
  // and the entry is dropped without an error.
  TplxSliceField* field = S.Cube() != nullptr ? S.SliceFieldByName(AFieldName) : nullptr;
  if (field == nullptr) return nullptr;
  AContainer.InsertField(field, AContainer.Fields()->Count(), AName, ACaption, !AAfterMeasures);
  // The axis field is found again through its slice field; if the container did not take it, the
  // search gives a negative index and the caller gets none.
  const std::int32_t at = AContainer.Fields()->FindSliceField(field);
  return at >= 0 ? AContainer.Fields()->Items(at) : nullptr;
}

void TplxOldLayoutReader::SetState(TplxAxisField& AField, bool AMakeTotal, std::int32_t AOrder,
                                   bool AExpanded, TAlignment AAlignment) {
  // Order 1 means ascending and any other number descending, including 0 and the -1 passed for
  // page fields.
  AField.SetTotalPosition(AMakeTotal ? pltp_After : pltp_Hide);
  AField.SetAlignment(AAlignment);
  AField.SetSortDirection(AOrder == 1 ? plsd_Asc : plsd_Desc);
  // The flag only: the levels are expanded or collapsed when the axes are built.
  if (AField.SliceField() != nullptr) AField.SliceField()->FCollapsed = !AExpanded;
}

void TplxOldLayoutReader::SetSelection(std::int32_t AMeasure, std::int32_t ACol,
                                       std::int32_t ARow) {
  S.FSelectedMeasure = AMeasure;
  S.FSelectedCol = ACol;
  S.FSelectedRow = ARow;
  // Neither legacy form stores an additional total for the selection, so both are set to -1 rather
  // than left over from the previous state.
  S.FSelectedColAdditionalTotal = -1;
  S.FSelectedRowAdditionalTotal = -1;
}

void TplxOldLayoutReader::ResetFilters() {
  if (S.FilterManager() != nullptr) S.FilterManager()->ResetAllFilters();
}

// ---------------------------------------------------------------- applying the binary form

void TplxOldLayoutReader::Apply(const TplxOldLayout& ALayout) {
  // Needed before ApplyFilters, which just switches values off: a value excluded earlier would
  // otherwise stay excluded.
  ResetFilters();
  if (ALayout.HasSelection)
    SetSelection(ALayout.SelectedMeasure, ALayout.SelectedCol, ALayout.SelectedRow);

  auto place = [this](TplxFieldsContainer& AContainer,
                      const std::vector<TplxOldLayoutField>& AFields, bool AAxis) {
    // Starts afresh for each container, so a measures level on one axis does not affect the fields
    // of the next.
    bool afterMeasures = false;
    for (std::size_t i = 0; i < AFields.size(); ++i) {
      const TplxOldLayoutField& f = AFields[i];
      if (f.Name.empty() || S.Cube() == nullptr) continue;
      TplxAxisField* placed =
          Place(AContainer, f.Name, f.Name, f.Caption, MeasuresPlace(i), afterMeasures);
      if (placed == nullptr) continue;
      // Page entries store no state, so a placed page field gets a fixed one: total after,
      // descending, expanded and left aligned.
      if (AAxis)
        SetState(*placed, f.MakeTotal, f.Order, f.Expanded, f.Alignment);
      else
        SetState(*placed, true, -1, true, taLeftJustify);
    }
  };
  place(*S.PageContainer(), ALayout.PageFields, false);
  place(*S.XAxisContainer(), ALayout.XFields, true);
  place(*S.YAxisContainer(), ALayout.YFields, true);

  for (const TplxOldLayoutMeasure& entry : ALayout.Measures) {
    TOldMeasure m;
    m.Calculated = entry.Calculated;
    // The entry's Name is the name of the source field, so the caption serves as the name of the
    // measure as well.
    m.Name = entry.Caption;
    m.Caption = entry.Caption;
    m.AgrFunc = entry.AgrFunc;
    m.Formula = entry.Formula;
    m.CalculationOrder = entry.CalculationOrder;
    m.Filter = entry.Filter;
    // A plain measure needs the cube and, when it names a field, that field; otherwise it is
    // skipped. Without a name it becomes a count with no field, whatever aggregate was stored.
    // Calculated measures bypass these checks.
    if (!entry.Calculated) {
      if (S.Cube() == nullptr) continue;
      if (!entry.Name.empty()) {
        m.Field = S.SliceFieldByName(entry.Name);
        if (m.Field == nullptr) continue;
      } else {
        m.AgrFunc = af_Count;
      }
    }
    const std::int16_t i = AddOldMeasure(S, m);
    // Without a cube a calculated measure is still added along with its script procedures, but the
    // display settings below are left out.
    if (i < 0 || S.Cube() == nullptr) continue;
    TplxMeasureField& measure = *S.MeasuresContainer()->GetMeasure(i);
    measure.SetCaption(entry.Caption);
    measure.SetDisplayAs(entry.DisplayAs);
    measure.SetVisible(entry.Visible);
    measure.SetAlignment(entry.Alignment);
    SetOldRanges(measure, entry.Ranges);
  }

  ApplyFilters(ALayout.Filters);
  S.SetHideColZeros(ALayout.HideColZeros);
  S.SetHideRowZeros(ALayout.HideRowZeros);
  if (ALayout.HasDefaultSorts) {
    S.XAxisContainer()->SetDefaultTypeSort(ALayout.XDefaultSort);
    S.YAxisContainer()->SetDefaultTypeSort(ALayout.YDefaultSort);
  }
  StandardAxis(*S.XAxisContainer());
  StandardAxis(*S.YAxisContainer());
}

// Switches off the listed values field by field, each field inside its own update bracket. Does
// nothing without a cube or a filter manager.
void TplxOldLayoutReader::ApplyFilters(const std::vector<TplxOldLayoutFilter>& AFilters) {
  TplxFilterManager* manager = S.FilterManager();
  if (S.Cube() == nullptr || manager == nullptr) return;
  // Entry k is the k-th field of the legacy cube file the cube was read from.
  const std::vector<TplxCommonField*>& fields = S.Cube()->OldLoadedFields();
  for (std::size_t k = 0; k < AFilters.size(); ++k) {
    const TplxOldLayoutFilter& entry = AFilters[k];
    // An empty entry excludes nothing, so its field is left alone and no update is opened for it.
    if (entry.Indexes.empty() && entry.Texts.empty()) continue;
    // The layout may list more fields than the cube has, and a place in the cube's list may be
    // null; such entries are passed over while k goes on counting.
    if (k >= fields.size() || fields[k] == nullptr) continue;
    TplxCubeFieldFilter* filter =
        manager->GetUVFilter()->CubeFieldFilter(plxCubeFieldOf(fields[k]));
    if (filter == nullptr) continue;
    filter->BeginUpdateField();
    try {
      // Indexes outside the field's values are ignored: with 5 values, 0 to 4 are applied and 5 is
      // not.
      for (const std::int32_t index : entry.Indexes)
        if (index >= 0 && index < filter->UVCount()) filter->SetFilter(index, false);
      for (const std::string& text : entry.Texts)
        filter->SetFilterByValue(plat::Variant(text), false);
    } catch (...) {
      // Closes the bracket when a value fails, then passes the error on. Fields handled earlier
      // have already ended their updates and are not rolled back here.
      filter->RollBackField();
      throw;
    }
    filter->EndUpdateField();
  }
}

// ---------------------------------------------------------------- the legacy document

void TplxOldLayoutReader::Apply(const TplxXMLItem& ARoot) {
  // The value filters of the "fields" element start from a clean state.
  ResetFilters();
  for (std::int32_t i = 0; i < ARoot.Count(); ++i) {
    const TplxXMLItem& item = *ARoot.Items(i);
    const std::string& name = item.Name();
    if (name == "selection") {
      SetSelection(item.IntProp("measure"), item.IntProp("col"), item.IntProp("row"));
    } else if (name == "page_fields") {
      XMLFields(*S.PageContainer(), item);
    } else if (name == "xaxis_fields") {
      XMLFields(*S.XAxisContainer(), item);
      // Done per element: an axis whose element is missing from the document is not touched here.
      StandardAxis(*S.XAxisContainer());
    } else if (name == "yaxis_fields") {
      XMLFields(*S.YAxisContainer(), item);
      StandardAxis(*S.YAxisContainer());
    } else if (name == "measure_fields") {
      for (std::int32_t k = 0; k < item.Count(); ++k) XMLMeasure(*item.Items(k));
    } else if (name == "fields") {
      for (std::int32_t k = 0; k < item.Count(); ++k)
        if (item.Items(k)->Name() == "field") XMLSliceField(*item.Items(k));
    } else if (name == "options") {
      // A name that matches no sort type leaves the axis with the sort it has.
      if (const auto sort = NameToEnum<TplxTypeSortAxis>(item.Prop("sort_x")))
        S.XAxisContainer()->SetDefaultTypeSort(*sort);
      if (const auto sort = NameToEnum<TplxTypeSortAxis>(item.Prop("sort_y")))
        S.YAxisContainer()->SetDefaultTypeSort(*sort);
      S.SetHideColZeros(item.BoolProp("hide_col_zeros"));
      S.SetHideRowZeros(item.BoolProp("hide_row_zeros"));
    } else if (name == "charts") {
      S.ChartsManager()->LoadFromXMLItem(item);
    }
    // "sizes" is not read.
  }
}

void TplxOldLayoutReader::XMLFields(TplxFieldsContainer& AContainer, const TplxXMLItem& AItem) {
  // Page fields are placed but get no state from the document, so the alignment, order and flags
  // of their entries are not read.
  const bool axis = AContainer.Region() != rf_Page;
  bool afterMeasures = false;
  for (std::int32_t k = 0; k < AItem.Count(); ++k) {
    const TplxXMLItem& child = *AItem.Items(k);
    const std::string fieldName = child.Prop("field_name");
    if (fieldName == cplMeasuresFieldName) {
      // Name and caption are passed empty because Place does not use them for the measures level.
      Place(AContainer, fieldName, {}, {}, MeasuresPlace(static_cast<std::size_t>(k)),
            afterMeasures);
      // The measures level has no axis field to carry its alignment, so it goes to the measures
      // container.
      if (const auto alignment = NameToEnum<TAlignment>(child.Prop("alignment")))
        S.MeasuresContainer()->SetAlignment(*alignment);
      continue;
    }
    const std::string caption = child.Prop("caption");
    const std::string rfName = child.Prop("rfname");
    // The name comes from "rfname" and falls back to the caption when that is empty.
    TplxAxisField* placed = Place(AContainer, fieldName, rfName.empty() ? caption : rfName, caption,
                                  MeasuresPlace(static_cast<std::size_t>(k)), afterMeasures);
    if (placed == nullptr || !axis) continue;
    SetState(*placed, FlagProp(child, "make_total", true), child.IntProp("order"),
             FlagProp(child, "expanded", true),
             NameToEnum<TAlignment>(child.Prop("alignment"), placed->Alignment()));
  }
}

void TplxOldLayoutReader::XMLMeasure(const TplxXMLItem& AItem) {
  TOldMeasure m;
  m.Calculated = AItem.BoolProp("calculated");
  const auto aggregate = NameToEnum<TplxAgrFunc>(AItem.Prop("aggregate"));
  // Without a formula or an aggregate there is nothing to compute.
  if (!m.Calculated && !aggregate) return;
  // A calculated measure without a readable aggregate gets af_Formula, and AddOldMeasure then sets
  // no separate function for its totals.
  m.AgrFunc = aggregate.value_or(af_Formula);
  const std::string fieldName = AItem.Prop("field_name");
  if (!m.Calculated && S.Cube() == nullptr) return;
  if (!fieldName.empty() && S.Cube() != nullptr) m.Field = S.SliceFieldByName(fieldName);
  // A measure over a field the cube does not have is skipped.
  if (!m.Calculated && !fieldName.empty() && m.Field == nullptr) return;
  m.Caption = AItem.Prop("caption");
  m.Name = AItem.Prop("rfname");
  if (m.Name.empty()) m.Name = m.Caption;
  m.Formula = AItem.Prop("formula");
  m.CalculationOrder = AItem.IntProp("calculation_order");
  m.Filter = AItem.Prop("filter");
  const std::int16_t i = AddOldMeasure(S, m);
  if (i < 0) return;
  TplxMeasureField& measure = *S.MeasuresContainer()->GetMeasure(i);
  // The measure's current value is the fallback, so a missing or unknown name leaves the setting
  // as AddMeasure made it.
  measure.SetDisplayAs(NameToEnum<TplxDisplayAs>(AItem.Prop("display"), measure.DisplayAs()));
  measure.SetVisible(FlagProp(AItem, "visible", true));
  measure.SetAlignment(NameToEnum<TAlignment>(AItem.Prop("alignment"), measure.Alignment()));
  for (std::int32_t k = 0; k < AItem.Count(); ++k) {
    const TplxXMLItem& child = *AItem.Items(k);
    if (child.Name() == "display_format") {
      TplxFormat format;
      format.FromXML(child);
      measure.SetDisplayFormat(format);
    }
    if (child.Name() == "ranges") measure.Highlights()->LoadRangeXML(child);
  }
}

void TplxOldLayoutReader::XMLSliceField(const TplxXMLItem& AItem) {
  const std::string name = AItem.Prop("name");
  TplxSliceField* field = name.empty() ? nullptr : S.SliceFieldByName(name);
  if (field == nullptr) return;
  field->SetCaption(AItem.Prop("caption"));
  // Sizes are set only when the document has them; a missing one leaves the field's present size
  // in place.
  if (AItem.PropExists("Width")) field->SetWidth(plxInt16Prop(AItem, "Width"));
  if (AItem.PropExists("Height")) field->SetHeight(plxInt16Prop(AItem, "Height"));
  if (AItem.PropExists("PopupWidth")) field->SetPopUpWidth(plxInt16Prop(AItem, "PopupWidth"));
  if (AItem.PropExists("PopupShowAvailable"))
    field->SetPopupShowAvailable(AItem.BoolProp("PopupShowAvailable"));

  // The listed values are either the enabled ones (every other value is
  // turned off) or the excluded ones.
  const bool byValue = AItem.BoolProp("SaveFiltersByValue");
  const bool enabled = AItem.BoolProp("SaveFiltersEnabledValues");
  const TplxVarType varType = NameToEnum<TplxVarType>(AItem.Prop("plVarType"), plvtString);
  // An empty list means different things in the two modes. With no excluded values there is
  // nothing to do, whereas with no enabled values the work goes on and ends with all values turned
  // off.
  if (AItem.Count() == 0 && !enabled) return;
  field->BeginUpdateFieldFilter();
  try {
    // Relies on the filter reset at the start of Apply: all values are on, and inverting turns
    // them all off. With values 0 to 3 and the enabled ids 1 and 3, the loop then turns on just
    // these two, leaving 0 and 2 excluded.
    if (enabled) field->InverseFilter();
    for (std::int32_t k = 0; k < AItem.Count(); ++k) {
      const TplxXMLItem& child = *AItem.Items(k);
      // By value, the "value" property is read as the type given by "plVarType", or as a string if
      // that is missing or unknown. Otherwise "id" is an index into the field's values, and one
      // out of range is ignored. A child lacking the expected property is skipped.
      if (byValue) {
        if (child.PropExists("value"))
          field->SetUVFilterOfValue(plxXMLFilterValue(child, "value", varType), enabled);
      } else if (child.PropExists("id")) {
        const std::int32_t id = child.IntProp("id");
        if (id >= 0 && id < field->GetUVCount()) field->SetUVFilterOf(id, enabled);
      }
    }
  } catch (...) {
    field->RollBackFieldFilter();
    throw;
  }
  field->EndUpdateFieldFilter();
}
