/*
 * Tests the two managers that split the values of a date or time field into part fields such as
 * year, week or hour. The managers ask a master field to create and delete the parts, then decode
 * each master node and pass the results to the part stores. Here the master is a fake that owns
 * both the nodes and the part fields, while the stores are real and read their sizes back from it.
 * A fill reserves arrays, adds the nodes in index order and then builds the sorted lists; later
 * inserts must change the master first. Groups are reduced to a counter, enough to follow them
 * through XML and streams.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/cube/base/xml.h"
#include "engine/cube/fields/date_parts.h"
#include "engine/cube/fields/time_parts.h"
#include "engine/cube/source/source_holder.h"

namespace {

// The part field and the master refer to each other, so the part field's members that need the
// full master class are defined after it.
class FakeMaster;

// A group manager that only counts and records what it was asked to read.
class FakeGroups : public TplxPathGroupManager {
 public:
  std::int32_t GroupCount() const override { return FGroups; }
  std::string Caption(std::int32_t) const override { return {}; }
  // With a count above 0 every value is said to lie in group 0; otherwise none is grouped.
  std::int32_t GroupIndexOfUV(std::int32_t) const override { return FGroups > 0 ? 0 : -1; }
  bool UVInGroup(std::int32_t) const override { return FGroups > 0; }
  std::int32_t CountInGroup(std::int32_t) const override { return 0; }
  std::int32_t UVIndexInGroup(std::int32_t, std::int32_t) const override { return -1; }
  std::int32_t CountInNonGroups() const override { return 0; }
  std::int32_t UVIndexInNonGroups(std::int32_t) const override { return -1; }
  void Insert(std::int32_t) override {}
  void Reorder(const std::vector<std::int32_t>&) override {}
  void SetAppendedValues(std::vector<std::int32_t>) override {}
  // One int32 is the whole group block, which makes its bytes easy to recognise behind the store's
  // own data.
  void SaveToStream(plat::Stream& s) const override { s.WriteValue<std::int32_t>(FGroups); }
  void LoadFromStream(plat::Stream& s) override { FGroups = s.ReadValue<std::int32_t>(); }
  // Appending adds to the count while loading replaces it, so the two can be told apart.
  void AppendFromStream(plat::Stream& s) override { FGroups += s.ReadValue<std::int32_t>(); }
  void SaveToXML(TplxXMLItem& AItem) const override { AItem.SetIntProp("groups", FGroups); }
  void LoadFromXML(const TplxXMLItem& AItem) override { FGroups = AItem.IntProp("groups"); }
  std::int32_t FGroups = 0;
};

// Handed to the stores as their factory; without one a store could not switch grouping on.
std::unique_ptr<TplxPathGroupManager> NewFakeGroups(TplxStandardPathUniqueValues&) {
  return std::make_unique<FakeGroups>();
}

// A part field: the row store reads it through the master's cell.
class FakePartField : public TplxPathPartField, public TplxPathFieldLink, public TplxRowStoreField {
 public:
  // One of the two kinds is a none value; the constructor picks the store class by the date kind.
  FakePartField(FakeMaster* AMaster, const TplxFieldProperties& p, TplxDateType d, TplxTimeType t);
  // manager side
  std::int32_t Index() const override { return FIndex; }
  bool Saved() const override { return FSaved; }
  TplxStandardPathUniqueValues& PathUniqueValues() override { return *FStore; }
  // store side
  std::string CubeFieldName() const override { return FProps.CubeFieldName; }
  std::string NullStr() const override { return FProps.NullStr; }
  // Taken live from the master's node list, so a node has to be in that list before the store is
  // told about it.
  std::int32_t MasterCount() const override;
  std::int32_t MasterCapacity() const override { return MasterCount(); }
  std::int32_t MasterAppendedCount() const override { return 0; }
  // Both flags are on, which gives ISO weeks and Monday as day 1.
  TplxDateTimeConsts DateTimeConsts() const override { return {true, true}; }
  std::string FormatDatePath(std::uint16_t v, TplxDateType,
                             const TplxDateTimeConsts&) const override {
    return std::to_string(v);
  }
  std::string FormatTimePath(std::uint16_t v, TplxTimeType) const override {
    return std::to_string(v);
  }
  // row store side
  std::int32_t Level() const override { return 1; }
  // A part has no cell of its own in a row. The row store goes to this field's cell, takes the
  // master index and passes it to IndexFromMasterIndex.
  const TplxRowStoreField* MasterFieldsMap(std::int32_t) const override;
  std::int32_t IndexFromMasterIndex(std::int32_t p) const override {
    return FStore->DataTypeProcessor()->GetIndexAtBaseUVIndex(p);
  }
  std::string GetCaptionValueAtIndex(std::int32_t i) const override {
    return FStore->DataTypeProcessor()->GetCaptionAtIndex(i);
  }
  // Returns the raw part value, so a Null shows up as 0 or -1 here and not as Empty.
  plat::Variant GetValueAsVariantAtIndex(std::int32_t i) const override {
    return FStore->DataTypeProcessor()->GetValueAtIndex(i);
  }
  std::int32_t UVCount() const override { return FStore->DataTypeProcessor()->CountUV(); }
  // Part values are plain numbers in the store, so there is no node to return.
  TplxCommonUV* UValue(std::int32_t) const override { return nullptr; }
  std::int32_t AppendedUVCount() const override { return 0; }
  TplxCommonUV* AppendedUValue(std::int32_t) const override { return nullptr; }

  FakeMaster* FMaster;
  TplxFieldProperties FProps;
  std::int32_t FIndex = 0;
  bool FSaved = false;
  std::unique_ptr<TplxStandardPathUniqueValues> FStore;
};

// A master field with its dictionary of date-time nodes, in value order.
class FakeMaster : public TplxPathsMaster, public TplxRowStoreField {
 public:
  explicit FakeMaster(TplxDataType t) : FType(t) {}
  TplxDataType DataType() const override { return FType; }
  // Null is told by the address of its node, whose Value is left at its default.
  const TplxCommonUV* NullValue() const override { return FNull; }
  std::string NullCaption() const override { return "none"; }
  TplxDateTimeConsts DateTimeConsts() const override { return {true, true}; }
  std::string CubeFieldName() const override { return "D"; }
  std::string CubeFieldDisplayLabel() const override { return "Date"; }
  bool CaseSensitive() const override { return false; }
  // The brackets make it visible in a label that a text name was looked up here.
  std::string EngineText(std::string_view n) const override { return "[" + std::string(n) + "]"; }
  TplxPathPartField* AddDatePathField(const TplxFieldProperties& p, TplxDateType d) override {
    return Add(p, d, ott_None);
  }
  TplxPathPartField* AddTimePathField(const TplxFieldProperties& p, TplxTimeType t) override {
    return Add(p, odt_None, t);
  }
  void DeletePathField(TplxPathPartField* f) override {
    for (std::size_t i = 0; i < FSubFields.size(); ++i)
      if (FSubFields[i].get() == f) {
        // Erasing destroys the field together with its store, so references to either end here.
        FSubFields.erase(FSubFields.begin() + static_cast<std::ptrdiff_t>(i));
        ++FDeleted;
      }
    // The fields behind the erased one have moved forward, so their indexes are set again to match
    // their positions.
    for (std::size_t i = 0; i < FSubFields.size(); ++i)
      FSubFields[i]->FIndex = static_cast<std::int32_t>(i);
  }
  FakePartField* Add(const TplxFieldProperties& p, TplxDateType d, TplxTimeType t) {
    FSubFields.push_back(std::make_unique<FakePartField>(this, p, d, t));
    // The new field goes last, and this index is what the manager's add call is expected to
    // return.
    FSubFields.back()->FIndex = static_cast<std::int32_t>(FSubFields.size() - 1);
    return FSubFields.back().get();
  }
  // Appends a node; nullptr data makes the Null node.
  template <typename Node, typename V>
  void AddNode(const V* v) {
    auto n = std::make_shared<Node>();
    if (v)
      n->Value = *v;
    else
      FNull = n.get();
    FNodes.push_back(std::move(n));
    // Keeps each node's Index equal to its position, on which IndexFromMasterIndex of the parts
    // depends.
    Renumber();
  }
  void Renumber() {
    for (std::size_t i = 0; i < FNodes.size(); ++i) FNodes[i]->Index = static_cast<std::int32_t>(i);
  }
  // row store side: a master field at cell 0
  std::int32_t Level() const override { return 0; }
  // The master's values are held in cell 0 of a record.
  std::int32_t Index() const override { return 0; }
  const TplxRowStoreField* MasterFieldsMap(std::int32_t) const override { return nullptr; }
  std::int32_t IndexFromMasterIndex(std::int32_t p) const override { return p; }
  std::string GetCaptionValueAtIndex(std::int32_t) const override { return {}; }
  plat::Variant GetValueAsVariantAtIndex(std::int32_t) const override { return {}; }
  bool Saved() const override { return true; }
  std::int32_t UVCount() const override { return static_cast<std::int32_t>(FNodes.size()); }
  TplxCommonUV* UValue(std::int32_t i) const override { return FNodes[i].get(); }
  std::int32_t AppendedUVCount() const override { return 0; }
  TplxCommonUV* AppendedUValue(std::int32_t) const override { return nullptr; }

  TplxDataType FType;
  std::vector<std::shared_ptr<TplxCommonUV>> FNodes;  // shared: deletes the node type made
  // Points into FNodes and owns nothing; it stays null when the master has no Null node.
  TplxCommonUV* FNull = nullptr;
  // The master owns the part fields; the managers and the tests work with plain pointers to them.
  std::vector<std::unique_ptr<FakePartField>> FSubFields;
  int FDeleted = 0;
};

// The store gets this as its link, so it asks this very field for counts and captions; the field
// owns the store and outlives it.
FakePartField::FakePartField(FakeMaster* AMaster, const TplxFieldProperties& p, TplxDateType d,
                             TplxTimeType t)
    : FMaster(AMaster), FProps(p) {
  if (d != odt_None)
    FStore = std::make_unique<TplxDatePathUniqueValues>(this, d, NewFakeGroups);
  else
    FStore = std::make_unique<TplxTimePathUniqueValues>(this, t, NewFakeGroups);
}
std::int32_t FakePartField::MasterCount() const {
  return FMaster->UVCount();
}
const TplxRowStoreField* FakePartField::MasterFieldsMap(std::int32_t) const {
  return FMaster;
}

// The distinct part values of a field in list order.
std::vector<std::int32_t> Values(TplxPathPartField* f) {
  const TplxCommonStdPathDTP& d = *f->PathUniqueValues().DataTypeProcessor();
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < d.CountUV(); ++i) out.push_back(d.GetValueAtIndex(i));
  return out;
}

using V = std::vector<std::int32_t>;

// The fill as the dictionary runs it: arrays, every value in order, sorted lists.
template <typename M>
void FillAll(M& m, FakeMaster& master) {
  // The second flag limits the work to fields that are not saved; false fills the saved ones too.
  m.SetCapacity(true, false);
  // The empty kind set means no narrowing, so the existing parts are all filled.
  for (std::int32_t i = 0; i < master.UVCount(); ++i) m.AddUValue(master.UValue(i), i, {}, false);
  m.CreatePathUVsArray(false);
}

TEST(DatePathsManager, PartFieldsAndTheirValues) {
  FakeMaster master(pldt_DateTime);
  // The Null node goes in first and takes index 0, which puts the three dates at 1 to 3.
  master.AddNode<TplxDateTimeUV, double>(nullptr);
  // The 0.75 is a time of 18:00 and must not change the date parts.
  for (double d : {plat::EncodeDate(2021, 1, 1), plat::EncodeDate(2021, 3, 15) + 0.75,
                   plat::EncodeDate(2022, 1, 1)})
    master.AddNode<TplxDateTimeUV>(&d);

  // Declared after the master it points to, so it is destroyed first.
  TplxDatePathsManager m(&master);
  EXPECT_EQ(m.PathsCount(), 8);
  EXPECT_EQ(m.AddDatePath(odt_Year), 0);
  EXPECT_EQ(m.AddDatePath(odt_WeekNumber), 1);
  EXPECT_EQ(m.AddDatePath(odt_DayOfWeek), 2);
  // A kind that is already present gives -1 and adds no second field, as the count of 3 shows.
  EXPECT_EQ(m.AddDatePath(odt_Year), -1);
  EXPECT_EQ(m.Count(), 3);
  const FakePartField* year = master.FSubFields[0].get();
  EXPECT_EQ(year->FProps.CubeFieldName, "#Year_D");
  // The label is the looked-up prefix text followed by the master's own label.
  EXPECT_EQ(year->FProps.CubeFieldDisplayLabel, "[SYearPrefix]Date");
  EXPECT_EQ(year->FProps.DataType, pldt_Word);
  EXPECT_EQ(year->FProps.NullStr, "none");
  EXPECT_FALSE(year->FProps.CaseSensitive);
  EXPECT_FALSE(year->FProps.Saved);
  EXPECT_EQ(master.FSubFields[2]->FProps.CubeFieldName, "#DayOfWeeek_D");

  FillAll(m, master);
  EXPECT_EQ(Values(m.DatePathField(odt_Year)), (V{0, 2021, 2022}));
  // 2021-01-01 lies in week 53 of 2020 and 2022-01-01 in week 52 of 2021, so both have bare codes.
  // 2021-03-15 is in week 11 of its own year and gives 111.
  EXPECT_EQ(Values(m.DatePathField(odt_WeekNumber)), (V{0, 52, 53, 111}));
  EXPECT_EQ(Values(m.DatePathField(odt_DayOfWeek)), (V{0, 1, 5, 6}));
  // Index 0 is the Null year, whose caption comes from the master's null text.
  EXPECT_EQ(m.GetCaptionAtIndex(odt_Year, 0), "none");
  EXPECT_EQ(m.GetCaptionAtValue(odt_WeekNumber, 111), "111");

  // Every row reads the part position of its master value.
  TplxSourceHolder rows(nullptr, 1);
  const std::int32_t order[] = {3, 0, 1, 2, 1};
  // A record keeps just the pointer to the master node; the part positions are derived from it on
  // reading.
  for (std::int32_t p : order) rows.AddRecord()[0] = master.UValue(p);
  // Row 0 holds node 3, 2022-01-01: its year 2022 is third in the years (position 2), and its week
  // 52 is second in the week codes (position 1).
  const V yearPos = {2, 0, 1, 1, 1}, weekPos = {1, 0, 2, 3, 2};
  for (std::int32_t r = 0; r < rows.RecordsCount(); ++r) {
    EXPECT_EQ(rows.GetUniqueValueIndex(r, *master.FSubFields[0]), yearPos[r]);
    EXPECT_EQ(rows.GetUniqueValueIndex(r, *master.FSubFields[1]), weekPos[r]);
  }
  EXPECT_EQ(rows.GetUniqueValueCaption(0, *master.FSubFields[1]), "52");

  // A value inserted later: the master takes 2019-12-30 at position 1.
  const double d = plat::EncodeDate(2019, 12, 30);
  auto n = std::make_shared<TplxDateTimeUV>();
  n->Value = d;
  // The master changes first, then the manager is told: the part stores take the new count from
  // FNodes.
  master.FNodes.insert(master.FNodes.begin() + 1, std::move(n));
  // The nodes behind position 1 have moved up by one and need their new indexes.
  master.Renumber();
  // Opens a gap at position 1 in each part store; the call after it decodes the node and fills the
  // gap.
  m.Insert(1);
  m.InsertUValue(master.UValue(1), 1, {}, false);
  EXPECT_EQ(Values(m.DatePathField(odt_Year)), (V{0, 2019, 2021, 2022}));
  // 2019-12-30 is a Monday in ISO week 1 of 2020, which is coded as 200 because the week belongs
  // to the following year.
  EXPECT_EQ(Values(m.DatePathField(odt_WeekNumber)), (V{0, 52, 53, 111, 200}));
  const auto& week = *m.DatePathField(odt_WeekNumber)->PathUniqueValues().DataTypeProcessor();
  EXPECT_EQ(week.GetValueAtBaseUVIndex(1), 200);
  // The old positions 1 and 3 have moved to 2 and 4 and must keep their codes 53 and 52.
  EXPECT_EQ(week.GetValueAtBaseUVIndex(2), 53);
  EXPECT_EQ(week.GetValueAtBaseUVIndex(4), 52);

  // Set semantics: year stays, week and weekday go, month comes.
  m.SetDatePaths({odt_Year, odt_Month});
  EXPECT_EQ(m.Count(), 2);
  EXPECT_EQ(master.FDeleted, 2);
  EXPECT_TRUE(m.UseDatePath(odt_Year));
  EXPECT_TRUE(m.UseDatePath(odt_Month));
  EXPECT_FALSE(m.UseDatePath(odt_WeekNumber));
  // Two fields were deleted and year kept index 0, so month is appended at index 1.
  EXPECT_EQ(m.DatePathField(odt_Month)->Index(), 1);
}

TEST(DatePathsManager, OnlyTheAskedParts) {
  FakeMaster master(pldt_Date);
  // A master of type Date holds whole day numbers in integer nodes, not date-time numbers.
  for (std::int32_t dn : {737791, 737792}) master.AddNode<TplxIntegerUV>(&dn);  // 2021-01-01, -02
  TplxDatePathsManager m(&master);
  m.AddDatePath(odt_Day);
  m.AddDatePath(odt_Month);
  // Set on the fake directly, because a new part starts out as not saved.
  static_cast<FakePartField*>(m.DatePathField(odt_Month))->FSaved = true;
  // Only-not-saved mode leaves the saved month alone; a kind set narrows further.
  m.SetCapacity(true, true);
  // The set names day and year, but there is no year part, so day is what remains. Month is left
  // out by the set and by the saved flag.
  for (std::int32_t i = 0; i < 2; ++i) m.AddUValue(master.UValue(i), i, {odt_Day, odt_Year}, true);
  m.CreatePathUVsArray(true);
  EXPECT_EQ(Values(m.DatePathField(odt_Day)), (V{1, 2}));
  // The month store was never filled, so its list of values is empty.
  EXPECT_EQ(m.DatePathField(odt_Month)->PathUniqueValues().DataTypeProcessor()->CountUV(), 0);
}

TEST(DatePathsManager, GroupsDocument) {
  FakeMaster master(pldt_DateTime);
  const double d = plat::EncodeDate(2021, 5, 1);
  master.AddNode<TplxDateTimeUV>(&d);
  TplxDatePathsManager m(&master);
  m.AddDatePath(odt_Year);
  m.AddDatePath(odt_Month);
  FillAll(m, master);

  TplxXMLItem root;
  m.SaveGroupsToXML(root, false);
  EXPECT_EQ(root.Count(), 0);  // no groups: the "DatePaths" child goes again

  // This reference stays usable through the test because the year part is not removed.
  auto& yearStore = m.DatePathField(odt_Year)->PathUniqueValues();
  yearStore.SetWithGroup(true);
  // Gives the year two groups without real members; the month gets none and therefore no element
  // in the document.
  static_cast<FakeGroups*>(yearStore.GetGroupManager())->FGroups = 2;
  m.SaveGroupsToXML(root, false);
  ASSERT_EQ(root.Count(), 1);
  const TplxXMLItem* paths = root.Items(0);
  EXPECT_EQ(paths->Name(), "DatePaths");
  ASSERT_EQ(paths->Count(), 1);
  EXPECT_EQ(paths->Items(0)->Name(), "field");
  EXPECT_EQ(paths->Items(0)->Prop("name"), "#Year_D");
  EXPECT_EQ(paths->Items(0)->Prop("DateType"), "odt_Year");

  // Reading: the year part takes its element, unknown kinds are skipped.
  m.ClearGroups();
  // Clearing switches grouping off, so the load below has to switch it on again.
  EXPECT_FALSE(yearStore.WithGroup());
  TplxXMLItem* odd = root.Items(0)->Add("field");
  // A valid kind, but this master has no quarter part, so the element and its count of 9 find no
  // taker.
  odd->SetProp("DateType", "odt_Quarter");
  odd->SetIntProp("groups", 9);
  root.Items(0)->Add("field")->SetProp("DateType", "nonsense");
  // The load takes the "DatePaths" element itself, not the root above it.
  m.LoadGroupsFromXML(*root.Items(0));
  EXPECT_TRUE(yearStore.WithGroup());
  // The count comes from the "groups" property that the fake wrote when saving.
  EXPECT_EQ(yearStore.GetGroupManager()->GroupCount(), 2);
  EXPECT_FALSE(m.DatePathField(odt_Month)->PathUniqueValues().WithGroup());

  // The stream block carries the groups after the flag.
  plat::MemoryStream s;
  yearStore.DataTypeProcessor()->SaveToStream(s);
  // Count, one distinct year, one year for the single master position, the flag set to 1, then the
  // fake's four-byte count: 4 + 2 + 2 + 1 + 4 = 13 bytes.
  EXPECT_EQ(s.Bytes(),
            (std::vector<std::uint8_t>{1, 0, 0, 0, 0xE5, 0x07, 0xE5, 0x07, 1, 2, 0, 0, 0}));
  // With grouping off, the flag in the block has to bring the manager back before its data can be
  // read.
  yearStore.SetWithGroup(false);
  s.SetPosition(0);
  yearStore.DataTypeProcessor()->LoadFromStream(s);
  EXPECT_TRUE(yearStore.WithGroup());
  EXPECT_EQ(yearStore.GetGroupManager()->GroupCount(), 2);
}

TEST(TimePathsManager, PartsOfTimes) {
  FakeMaster master(pldt_Time);
  master.AddNode<TplxIntegerUV, std::int32_t>(nullptr);
  // Midnight and 12:34:56.789 as milliseconds of the day. Midnight makes each part 0, next to the
  // Null node.
  for (std::int32_t ms : {0, (12 * 3600 + 34 * 60 + 56) * 1000 + 789})
    master.AddNode<TplxIntegerUV>(&ms);
  TplxTimePathsManager m(&master);
  m.SetTimePaths({ott_Hour, ott_Minute, ott_Second, ott_Millisecond});
  EXPECT_EQ(m.Count(), 4);
  EXPECT_EQ(master.FSubFields[3]->FProps.CubeFieldName, "#Millisecond_D");
  EXPECT_EQ(master.FSubFields[0]->FProps.CubeFieldDisplayLabel, "[SHourPrefix]Date");
  FillAll(m, master);
  // Null is -1 in the time parts, so it sorts before the real hour 0 and keeps its own entry.
  EXPECT_EQ(Values(m.TimePathField(ott_Hour)), (V{-1, 0, 12}));
  EXPECT_EQ(Values(m.TimePathField(ott_Minute)), (V{-1, 0, 34}));
  EXPECT_EQ(Values(m.TimePathField(ott_Second)), (V{-1, 0, 56}));
  EXPECT_EQ(Values(m.TimePathField(ott_Millisecond)), (V{-1, 0, 789}));
  EXPECT_EQ(m.GetCaptionAtIndex(ott_Hour, 0), "none");
  // Index 1 is hour 0 and must show its number, not the null text.
  EXPECT_EQ(m.GetCaptionAtIndex(ott_Hour, 1), "0");

  // Removing frees the field once; adding again makes a new one.
  m.RemoveTimePath(ott_Minute);
  // Removing a kind that is already gone does nothing, so the deletion count stays at 1.
  m.RemoveTimePath(ott_Minute);
  EXPECT_EQ(master.FDeleted, 1);
  EXPECT_EQ(m.Count(), 3);
  // The three remaining fields were renumbered 0 to 2, so the new minute part is added at 3.
  EXPECT_EQ(m.AddTimePath(ott_Minute), 3);
  EXPECT_EQ(m.Count(), 4);
}

TEST(TimePathsManager, TimeStampsAndDateTimes) {
  FakeMaster stamps(pldt_TimeStamp);
  // The fraction 1500 is above 999 and is expected back unchanged, without carrying into the
  // seconds.
  const plat::SQLTimeStamp ts{2021, 1, 1, 7, 8, 9, 1500};
  stamps.AddNode<TplxTimeStampUV>(&ts);
  TplxTimePathsManager m(&stamps);
  m.AddTimePath(ott_Millisecond);
  m.AddTimePath(ott_Hour);
  FillAll(m, stamps);
  EXPECT_EQ(Values(m.TimePathField(ott_Millisecond)), (V{1500}));
  EXPECT_EQ(Values(m.TimePathField(ott_Hour)), (V{7}));

  FakeMaster dates(pldt_DateTime);
  // The last millisecond of a day, held in a floating-point number: the second must come out as 59
  // and not be rounded up into the next day.
  const double dt = plat::EncodeDateTime(2020, 1, 1, 23, 59, 59, 999);
  dates.AddNode<TplxDateTimeUV>(&dt);
  TplxTimePathsManager m2(&dates);
  m2.AddTimePath(ott_Second);
  FillAll(m2, dates);
  EXPECT_EQ(Values(m2.TimePathField(ott_Second)), (V{59}));
}

}  // namespace
