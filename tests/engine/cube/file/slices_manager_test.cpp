/*
 * Checks how saved layouts reach the slices that hang on a cube. SliceSetup builds the chain the
 * manager walks: the cube's listeners are managers, and their listeners are slices. Layout bytes
 * are handed over with SetPending and stay there until LoadFromStream shares them out and drops
 * them. FakeSlice records what it was given, so the tests can tell which slice got which layout.
 */
#include "engine/cube/file/slices_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/cube/values/stream_primitives.h"

namespace {

// A slice that writes its name as its layout and records what it read.
class FakeSlice : public TplxAbstractSlice {
 public:
  using TplxAbstractSlice::TplxAbstractSlice;
  std::string FLayout, FRead;
  // Starts at -5 so that a selection that was never set can be told from a stored one.
  std::int32_t FSelected[3] = {-5, -5, -5};

  void InternalSetSelected(std::int32_t M, std::int32_t C, std::int32_t R, std::int32_t,
                           std::int32_t) override {
    FSelected[0] = M;
    FSelected[1] = C;
    FSelected[2] = R;
  }
  void SaveToStream(plat::Stream& S, TplxItemsForStoreWithSlice) override {
    S.WriteBuffer(FLayout.data(), FLayout.size());
  }
  // Stops at a semicolon or at the end of the stream. The old form stores no lengths, so there the
  // slice itself has to know where its layout ends.
  bool LoadFromStream(plat::Stream& S) override {
    char c;
    FRead.clear();
    while (S.Read(&c, 1) == 1 && c != ';') FRead += c;
    return true;
  }
  bool CubeIsEqual(const TComponent*) const override { return true; }
  void UpdateDisplayLabel(TplxCubeField*, const std::string&) override {}
  void ResetDisplayLabelOfFields() override {}
  void ClearFilterManager() override {}
};

// Members go in reverse order: slices first, then managers, then the cube they are attached to.
struct SliceSetup {
  TplxOwned<TplxComponent> cube = plxCreate<TplxComponent>(nullptr);
  std::vector<TplxOwned<TplxComponent>> managers;
  std::vector<TplxOwned<FakeSlice>> slices;

  TplxComponent* AddManager() {
    managers.push_back(plxCreate<TplxComponent>(nullptr));
    cube->ListnersManager()->AddListner(managers.back().get());
    return managers.back().get();
  }
  FakeSlice* AddSlice(TplxComponent* manager, const std::string& layout) {
    slices.push_back(plxCreate<FakeSlice>(nullptr));
    slices.back()->FLayout = layout;
    manager->ListnersManager()->AddListner(slices.back().get());
    return slices.back().get();
  }
};

// The stream is left standing at its end, so whoever loads it has to go back to the start.
std::unique_ptr<plat::MemoryStream> Section(const std::string& bytes) {
  auto m = std::make_unique<plat::MemoryStream>();
  m->WriteBuffer(bytes.data(), bytes.size());
  return m;
}

}  // namespace

TEST(SlicesManager, SlicesInManagerOrderAndTheirSection) {
  SliceSetup s;
  TplxComponent* m1 = s.AddManager();
  TplxComponent* m2 = s.AddManager();
  // The first slice made goes to the second manager, which shows that the order follows the
  // managers and not the creation of the slices.
  FakeSlice* a = s.AddSlice(m2, "A;");
  FakeSlice* b = s.AddSlice(m1, "B;");
  TplxSlicesManager sm(s.cube.get());
  ASSERT_EQ(sm.Count(), 2);
  EXPECT_EQ(sm.Slice(0), b);
  EXPECT_EQ(sm.Slice(1), a);
  EXPECT_EQ(sm.Slice(2), nullptr);
  EXPECT_EQ(sm.Slice(-1), nullptr);

  plat::MemoryStream out;
  sm.SaveToStream(out, {});
  TplxPendingSlices p;
  p.Stream = std::make_unique<plat::MemoryStream>();
  out.SetPosition(0);
  ReadStreamFromPosition(out, *p.Stream);
  p.Version = {1, 2, false};
  a->FLayout = b->FLayout = "";
  sm.SetPending(std::move(p));
  sm.LoadFromStream();
  EXPECT_EQ(b->FRead, "B");
  EXPECT_EQ(a->FRead, "A");
  EXPECT_FALSE(sm.HasPending());
  sm.LoadFromStream();  // nothing pending: nothing happens
}

TEST(SlicesManager, MissingSlicesAreAskedForAndOldForms) {
  SliceSetup s;
  TplxComponent* m = s.AddManager();
  TplxSlicesManager sm(s.cube.get());
  std::int32_t asked = 0;
  sm.OnNeedSlice = [&](TplxSlicesManager*, std::int32_t n) {
    asked = n;
    s.AddSlice(m, "");
  };
  // Version 2 of the old form: layouts without lengths, one after the other.
  std::string section = std::string("\x01\0\0\0", 4) + "X;";
  sm.SetPending({Section(section), {2, 0, true}});
  sm.LoadFromStream();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(s.slices.at(0)->FRead, "X");

  // Version 1.3: the selection stored before the old slice stream.
  TplxPendingSlices p{Section("Y;"), {1, 3, true}, true, 4, 5, 6};
  sm.SetPending(std::move(p));
  sm.LoadFromStream();
  EXPECT_EQ(s.slices.at(0)->FSelected[2], 6);
  EXPECT_EQ(s.slices.at(0)->FRead, "Y");

  // More layouts than slices even after asking: none is applied.
  sm.OnNeedSlice = nullptr;
  // A load clears FRead first, so the text survives only if the slice is not loaded at all.
  s.slices[0]->FRead = "kept";
  std::string two = std::string("\x02\0\0\0", 4) + std::string("\x01\0\0\0", 4) + "Z" +
                    std::string("\x01\0\0\0", 4) + "W";
  sm.SetPending({Section(two), {1, 2, false}});
  sm.LoadFromStream();
  EXPECT_EQ(s.slices[0]->FRead, "kept");

  // A damaged count is a read error, and the section is dropped all the same.
  sm.SetPending({Section(std::string("\xFF\xFF\xFF\x7F", 4)), {1, 2, false}});
  EXPECT_THROW(sm.LoadFromStream(), plat::Error);
  EXPECT_FALSE(sm.HasPending());
}
