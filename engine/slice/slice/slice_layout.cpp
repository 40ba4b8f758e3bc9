// The slice layout document: root "slice", version 2, written in one fixed
// element order and read in any order.

#include <algorithm>
#include <limits>

#include "engine/cube/base/xml.h"
#include "engine/cube/cube.h"
#include "engine/cube/filters/filter_manager.h"
#include "engine/slice/axes/axis_container.h"
#include "engine/slice/measures/measures_container.h"
#include "engine/slice/rules/top_n.h"
#include "engine/slice/script/interpreter.h"
#include "engine/slice/slice/slice.h"
#include "engine/slice/slice/slice_fields.h"
#include "engine/slice/slice/slice_layout_legacy.h"
#include "platform/locale/date_format.h"
#include "platform/rtl/atomic_file.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/file_stream.h"
#include "platform/rtl/text.h"

namespace {

// ApplyLayout tells the forms apart by this number: 1 and below go to the legacy reader, 2 and
// above are read element by element.
constexpr std::int32_t cplLayoutVersion = 2;
// "<?" read as a little-endian 16-bit value: a document, not a binary layout.
constexpr std::uint16_t cplDocumentSignature = 16188;
// What a layout load closes its bracket with.
constexpr TplxChangesInSlice cplLoadChanges{chs_FiltersChanged, chs_CapXAxis, chs_CapYAxis,
                                            chs_Load};

// The optional elements a document holds.
TplxItemsForStoreWithSlice OptionalItemsOf(const TplxXMLItem& ARoot) {
  // LoadGuarded saves just these parts of the current state before a load, since only they would
  // be replaced by the new document. Only direct children of the root count.
  TplxItemsForStoreWithSlice items;
  for (std::int32_t i = 0; i < ARoot.Count(); ++i) {
    const std::string& name = ARoot.Items(i)->Name();
    if (name == "groups") items.Include(plxiss_Groups);
    if (name == "filters") items.Include(plxiss_Filters);
    if (name == "charts") items.Include(plxiss_Charts);
  }
  return items;
}

// The axis letter is put before each property name, giving "xlevelindex" or "yindexinlevel".
// ApplyLayout builds the same names, so both places must change together.
void SaveSortSelection(TplxXMLItem& AItem, const char* AAxis, const TplxAxisContainer& AContainer) {
  const std::string axis(AAxis);
  AItem.SetIntProp(axis + "levelindex", AContainer.SelectedLevelIndex());
  AItem.SetIntProp(axis + "indexinlevel", AContainer.SelectedIndexInLevel());
  AItem.SetIntProp(axis + "measureindex", AContainer.SelectedMeasureIndex());
  AItem.SetIntProp(axis + "additionaltotalindex", AContainer.SelectedAdditionalTotalIndex());
}

}  // namespace

std::int16_t plxInt16Prop(const TplxXMLItem& AItem, std::string_view AName) {
  // Clamping keeps a number that is too large at the nearest limit instead of letting it wrap:
  // 70000 becomes 32767, where a bare cast would give 4464.
  return static_cast<std::int16_t>(
      std::clamp<std::int32_t>(AItem.IntProp(AName), std::numeric_limits<std::int16_t>::min(),
                               std::numeric_limits<std::int16_t>::max()));
}

void plxRaiseLayoutValueError(const TplxXMLItem& AItem, std::string_view AName) {
  // Does not return. Thrown while a layout is being applied, the error makes LoadGuarded put the
  // previous layout back, and LoadFromFile adds the file name to the message.
  throw TplxInvalidXMLException("Invalid layout: " + std::string(AName) + "=\"" +
                                plat::Excerpt(AItem.Prop(AName)) + "\" of " + AItem.Name() +
                                " is out of range");
}

void plxSaveAgrFuncs(TplxXMLItem& AItem, std::string_view AName, std::string_view AFunctionProp,
                     const std::string& AFunction, TplxSetAgrFunc AFunctions) {
  AItem.SetName(std::string(AName));
  AItem.SetProp(AFunctionProp, AFunction);
  // One "Total" child is written per function in the set, in enumeration order. The name is stored
  // rather than the number, so the stored text does not depend on the numeric values.
  for (int f = 0; f < EnumCount<TplxAgrFunc>(); ++f)
    if (AFunctions.Contains(static_cast<TplxAgrFunc>(f)))
      AItem.Add("Total")->SetProp("AgrFunc", EnumToName(static_cast<TplxAgrFunc>(f)));
}

void plxLoadAgrFuncs(const TplxXMLItem& AParent, std::string_view AName,
                     std::string_view AFunctionProp, std::string& AFunction,
                     TplxSetAgrFunc& AFunctions) {
  // Both results are emptied first, so a parent without the element yields an empty function name
  // and an empty set rather than what the caller held before.
  AFunction.clear();
  AFunctions = {};
  const std::int32_t at = AParent.Find(AName);
  if (at < 0) return;
  const TplxXMLItem& item = *AParent.Items(at);
  AFunction = item.Prop(AFunctionProp);
  // A name that matches no function is passed over, and a repeated one has no further effect
  // because the result is a set.
  for (std::int32_t k = 0; k < item.Count(); ++k)
    if (const auto f = NameToEnum<TplxAgrFunc>(item.Items(k)->Prop("AgrFunc")))
      AFunctions.Include(*f);
}

// ---------------------------------------------------------------- writing

void TplxSlice::SaveLayout(TplxXMLItem& ARoot, TplxItemsForStoreWithSlice AStoreItems) {
  // ApplyLayout handles elements in the order it meets them, so the order written here is also the
  // order in which a saved layout is applied. LoadGuarded uses this method for its backup too, so
  // whatever is left out here is also missing after a failed load unless it is restored
  // separately.
  ARoot.SetName("slice");
  ARoot.SetIntProp("version", cplLayoutVersion);
  ARoot.SetProp("timestamp", plat::FormatDateTime("", plat::Now()));
  TplxXMLItem* script = ARoot.Add("Script");
  script->SetProp("ScriptLanguage", GetScriptLanguage());
  script->SetProp("Code", GetScript()->Text());
  FSliceFields->SaveToXML(*ARoot.Add());
  FPageContainer->SaveToXML(*ARoot.Add());
  FXAxisContainer->SaveToXML(*ARoot.Add());
  FYAxisContainer->SaveToXML(*ARoot.Add());
  FMeasuresContainer->SaveToXML(*ARoot.Add());
  FTopNs->SaveToXML(*ARoot.Add());
  TplxXMLItem* selection = ARoot.Add("selection");
  // The additional-total parts of the selection are not stored; ApplyLayout sets them to -1, and
  // LoadGuarded carries them over by hand.
  selection->SetIntProp("col", FSelectedCol);
  selection->SetIntProp("row", FSelectedRow);
  selection->SetIntProp("measure", FSelectedMeasure);
  TplxXMLItem* sortSelection = ARoot.Add("sortselection");
  SaveSortSelection(*sortSelection, "x", *FXAxisContainer);
  SaveSortSelection(*sortSelection, "y", *FYAxisContainer);
  TplxXMLItem* options = ARoot.Add("options");
  options->SetBoolProp("HideColZeros", FHideColZeros);
  options->SetBoolProp("HideRowZeros", FHideRowZeros);
  // The trees are read only when they are those of the layout (no bracket
  // open); the element is there only when a node is folded on its own.
  if (FChangeCount == 0 && Active()) {
    // Built apart from the document because only after both axes have written is it known whether
    // the element has any content.
    auto states = std::make_unique<TplxXMLItem>();
    states->SetName("node_states");
    FXAxisContainer->SaveNodeStatesToXML(*states);
    FYAxisContainer->SaveNodeStatesToXML(*states);
    if (states->Count() > 0) ARoot.AddItem(std::move(states));
  }
  if (AStoreItems.Contains(plxiss_Groups) && FCube != nullptr)
    FCube->SaveGroupsToXMLItem(*ARoot.Add(), false);
  if (AStoreItems.Contains(plxiss_Filters) && FFilterManager != nullptr)
    FFilterManager->SaveToXMLItem(*ARoot.Add());
  if (AStoreItems.Contains(plxiss_Charts)) FChartsManager->SaveToXMLItem(*ARoot.Add());
}

void TplxSlice::SaveToXML(TplxXMLDocument& AXMLDoc, TplxItemsForStoreWithSlice AStoreItems) {
  // Whatever the document held before is dropped, so a document object can be reused for several
  // saves.
  AXMLDoc.Clear();
  SaveLayout(*AXMLDoc.Root(), AStoreItems);
}

void TplxSlice::SaveToStream(plat::Stream& AStream, TplxItemsForStoreWithSlice AItems) {
  TplxXMLDocument doc;
  doc.SetAutoIndent(true);
  SaveToXML(doc, AItems);
  doc.SaveToStream(AStream);
}

void TplxSlice::SaveToFile(const std::string& AFileName, TplxItemsForStoreWithSlice AStoreItems) {
  plat::ReplaceFile(AFileName, [this, AStoreItems](plat::Stream& AStream) {
    SaveToStream(AStream, AStoreItems);
  });
}

// ---------------------------------------------------------------- reading

bool TplxSlice::LoadFromXML(TplxXMLDocument& AXMLDoc) {
  const TplxXMLItem& root = *AXMLDoc.Root();
  // A foreign root is turned away before anything is changed: the caller gets false and the slice
  // keeps its layout.
  if (root.Name() != "slice") return false;
  TplxItemsForStoreWithSlice keep = OptionalItemsOf(root);
  // The legacy form sets value filters without a "filters" element.
  if (root.IntProp("version") <= 1) keep.Include(plxiss_Filters);
  // The whole load runs as a callback, so applying the document and undoing it on failure share
  // one bracket.
  LoadGuarded(keep, [&] { ApplyLayout(root); });
  return true;
}

void TplxSlice::LoadGuarded(TplxItemsForStoreWithSlice AKeep, const std::function<void()>& AApply) {
  // The layout as it is, in the document's own form: a read that fails part
  // way puts it back, with the optional parts the new layout would replace.
  TplxXMLDocument before;
  // The backup has to be taken before the bracket below opens, because SaveLayout writes the node
  // states only while no bracket is open.
  SaveLayout(*before.Root(), AKeep);
  // The rebuild after putting the layout back fits the selections to it
  // (a selected measure past the measures becomes the last one): they go
  // back as they were, so that the slice is the one it was.
  struct TAxisSelection {
    std::int16_t LevelIndex, MeasureIndex, AdditionalTotalIndex;
    std::int32_t IndexInLevel;
  };
  const auto axisSelection = [](const TplxAxisContainer& A) {
    return TAxisSelection{A.FSelectedLevelIndex, A.FSelectedMeasureIndex,
                          A.FSelectedAdditionalTotalIndex, A.FSelectedIndexInLevel};
  };
  // The positions in this array are used again in the failure path below, so both lists must keep
  // the same order.
  const std::int32_t selection[] = {FSelectedCol, FSelectedRow, FSelectedMeasure,
                                    FSelectedColAdditionalTotal, FSelectedRowAdditionalTotal};
  const TAxisSelection xSelection = axisSelection(*FXAxisContainer);
  const TAxisSelection ySelection = axisSelection(*FYAxisContainer);
  const bool sortSelectionLoaded = FSortSelectionLoaded;
  TplxSliceBracket bracket(this);
  try {
    AApply();
  } catch (...) {
    bool restored = true;
    try {
      // Putting back goes through the same ApplyLayout, whose initial Clear removes whatever the
      // failed load had already applied. It runs inside the bracket that is still open, so the
      // half-read layout is not rebuilt in between.
      ApplyLayout(*before.Root());
    } catch (...) {
      // What could not be put back is dropped: an empty layout is consistent.
      restored = false;
      try {
        Clear();
      } catch (...) {
        // the first error is the one to report
      }
    }
    // Closing comes before the selections are restored, because the rebuild would otherwise adjust
    // them again.
    bracket.Close(cplLoadChanges);
    // After the fallback to an empty layout the saved selections would point at fields that are
    // gone, so they are left as the rebuild set them.
    if (restored) {
      FSelectedCol = selection[0];
      FSelectedRow = selection[1];
      FSelectedMeasure = selection[2];
      FSelectedColAdditionalTotal = selection[3];
      FSelectedRowAdditionalTotal = selection[4];
      for (auto [axis, saved] : {std::pair{FXAxisContainer.get(), xSelection},
                                 std::pair{FYAxisContainer.get(), ySelection}}) {
        axis->FSelectedLevelIndex = saved.LevelIndex;
        axis->FSelectedMeasureIndex = saved.MeasureIndex;
        axis->FSelectedAdditionalTotalIndex = saved.AdditionalTotalIndex;
        axis->FSelectedIndexInLevel = saved.IndexInLevel;
      }
      FSortSelectionLoaded = sortSelectionLoaded;
    }
    // The inner handlers have ended by now, so this rethrows the error of the load itself, not one
    // raised while putting the layout back.
    throw;
  }
  // On success the selections stay as the document set them and the rebuild fitted them.
  bracket.Close(cplLoadChanges);
}

void TplxSlice::ApplyLayout(const TplxXMLItem& ARoot) {
  // Stays false unless the document has a "sortselection" element, so a flag left by an earlier
  // load does not carry over.
  FSortSelectionLoaded = false;
  // Elements are applied on top of a cleared slice. It must come first, since anything set before
  // it could be lost, and parts the document lacks keep their cleared state.
  Clear();
  // Node states kept from an earlier load are dropped, so a document without "node_states" does
  // not inherit them.
  FXAxisContainer->ClearLoadedNodeStates();
  FYAxisContainer->ClearLoadedNodeStates();
  if (ARoot.IntProp("version") <= 1) {
    // The old reader takes over the whole root; none of the element handling below applies to it.
    LoadFromOldXML(ARoot);
    return;
  }
  for (std::int32_t i = 0; i < ARoot.Count(); ++i) {
    TplxXMLItem& item = *ARoot.Items(i);
    const std::string& name = item.Name();
    if (name == "selection") {
      FSelectedCol = item.IntProp("col");
      FSelectedRow = item.IntProp("row");
      FSelectedMeasure = item.IntProp("measure");
      // The document does not hold these two, and values from the previous layout would not fit
      // the new selection.
      FSelectedColAdditionalTotal = -1;
      FSelectedRowAdditionalTotal = -1;
    } else if (name == "sortselection") {
      for (auto [axis, container] :
           {std::pair{"x", FXAxisContainer.get()}, std::pair{"y", FYAxisContainer.get()}}) {
        const std::string a(axis);
        // The container keeps this index in 16 bits, so it goes through the clamping read; the
        // index in level is wider and is read as it is.
        container->FSelectedLevelIndex = plxInt16Prop(item, a + "levelindex");
        container->FSelectedIndexInLevel = item.IntProp(a + "indexinlevel");
        container->FSelectedMeasureIndex = plxInt16Prop(item, a + "measureindex");
        container->FSelectedAdditionalTotalIndex = plxInt16Prop(item, a + "additionaltotalindex");
      }
      FSortSelectionLoaded = true;
    } else if (name == "page_fields") {
      FPageContainer->LoadFromXML(item);
    } else if (name == "xaxis_fields") {
      FXAxisContainer->LoadFromXML(item);
    } else if (name == "yaxis_fields") {
      FYAxisContainer->LoadFromXML(item);
    } else if (name == "measure_fields") {
      FMeasuresContainer->LoadFromXML(item);
    } else if (name == "topn") {
      FTopNs->LoadFromXML(item);
    } else if (name == "fields") {
      FSliceFields->LoadFromXML(item);
    } else if (name == "options") {
      SetHideColZeros(item.BoolProp("HideColZeros"));
      SetHideRowZeros(item.BoolProp("HideRowZeros"));
    } else if (name == "Script") {
      SetScriptLanguage(item.Prop("ScriptLanguage"));
      GetScript()->SetText(item.Prop("Code"));
    } else if (name == "groups") {
      // Without a cube there is nothing to hold the groups, so the element is passed over and the
      // rest of the layout still loads.
      if (FCube != nullptr) FCube->LoadGroupsFromXMLItem(item, true);
    } else if (name == "filters") {
      if (FFilterManager != nullptr) FFilterManager->LoadFromXMLItem(item);
    } else if (name == "charts") {
      FChartsManager->LoadFromXMLItem(item);
    } else if (name == "node_states") {
      // Both axes wrote into this one element when it was saved, so both are handed the same item.
      FXAxisContainer->LoadNodeStatesFromXML(item);
      FYAxisContainer->LoadNodeStatesFromXML(item);
    }
    // Other names are skipped.
  }
}

bool TplxSlice::LoadFromStream(plat::Stream& AStream) {
  unsigned char head[2] = {};
  // Fewer than two bytes cannot hold a signature; the answer is false and the slice stays as it
  // was.
  if (AStream.Read(head, 2) < 2) return false;
  // The low byte comes first: "<" is 60 and "?" is 63, so a document gives 60 + 63 * 256 = 16188.
  // Any other number is taken as the version of a binary layout.
  const auto version = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
  // The destructor lowers the flag on every way out, including the exceptions thrown below.
  struct Loading {
    bool& Flag;
    explicit Loading(bool& AFlag) : Flag(AFlag) { Flag = true; }
    ~Loading() { Flag = false; }
  } loading(FLoading);
  if (version != cplDocumentSignature) {
    // A head that is neither a document nor a binary version this reader
    // knows is a damaged layout, not an empty one: taken as empty, the next
    // save would replace what is stored.
    if (!plxOldLayoutVersionKnown(version)) throw TplxInvalidXMLException();
    // The stream now stands just behind the two version bytes, which is why the version is passed
    // along instead of being read again.
    return LoadFromOldStream(version, AStream);
  }
  // The signature belongs to the document text, so the parser has to start on it again. The stream
  // must therefore allow seeking back.
  AStream.Seek(-2, plat::SeekOrigin::Current);
  TplxXMLDocument doc;
  doc.LoadFromStream(AStream);
  // A document cut short is refused before anything of it is applied.
  if (doc.Truncated()) throw TplxInvalidXMLException();
  return LoadFromXML(doc);
}

bool TplxSlice::LoadFromFile(const std::string& AFileName) {
  // Opened outside the try block, so an error in opening the file reaches the caller unchanged.
  plat::FileStream stream(AFileName, plat::FileMode::OpenRead);
  try {
    return LoadFromStream(stream);
  } catch (const TplxInvalidXMLException& e) {
    // Only layout errors gain the file name; other exceptions pass through as they are. By this
    // point LoadGuarded has already undone a load that failed while being applied.
    throw TplxInvalidXMLException(e.Message() + " in \"" + AFileName + "\"");
  }
}
