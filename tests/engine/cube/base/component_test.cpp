/*
 * Exercises the change brackets of a component and the listener list that carries its alerts.
 * Sender opens a bracket with StartChange and closes it with StopChange, which gathers the kinds
 * and, when the close rule allows it, sends one cube alert; Listener records what arrives and can
 * run a hook in the middle of the walk. The tests then vary nesting, muting, unmatched closes,
 * exceptions, and listeners or senders that go away at awkward moments.
 */
#include "engine/cube/base/component.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A component with its own StopChange over cube kinds, closing by the given rule.
class Sender : public TplxComponent {
 public:
  Sender(TComponent* AOwner, TplxCloseRule ARule) : TplxComponent(AOwner), FRule(ARule) {}

  // FinishChange adds AChanges to FChanges and applies the rule; the callback runs only when an
  // alert is due. It receives the gathered set, so the alert type is worked out from the union of
  // the nested closes and not from the last one.
  void StopChange(TplxChangesInCube AChanges) {
    FinishChange(FChanges, AChanges, FRule, [this](TplxChangesInCube& s) {
      DoChange(std::make_unique<TplxCubeChangeAlert>(CubeChangeTypeOfChanges(s), s));
    });
  }

  // Copies marker, which holds its text only once Sender's own members are initialized. A call
  // made too early in construction could not leave "sender" in defaultsSeen.
  void SetDefaults() override { defaultsSeen = marker; }
  void ListnerAdded(TComponent* c) override { added.push_back(c); }
  void ListnerRemoved(TComponent* c) override { removed.push_back(c); }

  std::string marker = "sender";
  std::string defaultsSeen;
  std::vector<TComponent*> added, removed;

 private:
  TplxCloseRule FRule;
  // Kinds gathered since the bracket opened; they must be empty again after a close, or they would
  // leak into the next alert.
  TplxChangesInCube FChanges;
};

// Records every alert it receives; can act during the walk.
class Listener : public TplxComponent {
 public:
  using TplxComponent::TplxComponent;

  // Sender builds nothing but cube alerts, so the cast finds its type. The alert is recorded
  // before the hook runs, so a hook that throws or removes listeners still leaves this delivery in
  // got.
  bool ExecuteAction(TplxAction* AAction) override {
    auto* alert = dynamic_cast<TplxCubeChangeAlert*>(AAction->ChangeAlert());
    got.push_back(alert->ChangesInCube());
    senders.push_back(AAction->Owner());
    if (onAction) onAction(AAction);
    return true;
  }
  // The base class handles the notification first, and the hook sees the state after that.
  void Notification(TComponent* AComponent, TOperation AOperation) override {
    TplxComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove && onRemove) onRemove(AComponent);
  }

  std::vector<TplxChangesInCube> got;
  std::vector<TComponent*> senders;
  std::function<void(TplxAction*)> onAction;
  std::function<void(TComponent*)> onRemove;
};

// Adds nothing but a distinct type, which the lookups by class need.
class OtherListener : public Listener {
 public:
  using Listener::Listener;
};

struct Counts {
  int starts = 0, stops = 0, changed = 0;
};

// The callbacks keep a reference to ACounts, so the counters must outlive the sender; the tests
// declare them first for that reason.
TplxOwned<Sender> MakeSender(TplxCloseRule ARule, Counts& ACounts) {
  auto s = plxCreate<Sender>(nullptr, ARule);
  s->SetOnStartChange([&ACounts](TplxComponent*) { ++ACounts.starts; });
  s->SetOnStopChange([&ACounts](TplxComponent*) { ++ACounts.stops; });
  s->SetOnChanged([&ACounts](TplxComponent*, TplxChangeAlert*) { ++ACounts.changed; });
  return s;
}

TEST(Component, DefaultsRunOnTheCompleteObject) {
  auto s = plxCreate<Sender>(nullptr, TplxCloseRule::SendAlways);
  EXPECT_EQ(s->defaultsSeen, "sender");
  EXPECT_EQ(s->GetScriptLanguage(), "PascalScript");
  // The version is fixed: setting it is accepted and has no effect.
  s->SetVersion("9.9");
  EXPECT_EQ(s->Version(), "2.5.4");
}

// Depth goes 1, 2, 1, 0. Only the close that reaches 0 sends, and the start, stop and changed
// events fire once for the whole nest under both rules.
TEST(Component, NestedBracketsSendOneAlertWithTheUnion) {
  for (auto rule : {TplxCloseRule::SendAlways, TplxCloseRule::SendGathered}) {
    Counts n;
    auto s = MakeSender(rule, n);
    auto l = plxCreate<Listener>(nullptr);
    s->ListnersManager()->AddListner(l.get());
    s->StartChange();
    s->StartChange();
    s->StopChange({chc_Caption});
    EXPECT_TRUE(l->got.empty());
    s->StopChange({chc_GroupsChanged});
    ASSERT_EQ(l->got.size(), 1u);
    EXPECT_EQ(l->got[0], TplxChangesInCube({chc_Caption, chc_GroupsChanged}));
    EXPECT_EQ(l->senders[0], s.get());
    EXPECT_EQ(n.starts, 1);
    EXPECT_EQ(n.stops, 1);
    EXPECT_EQ(n.changed, 1);
    EXPECT_EQ(s->ChangeCount(), 0);
  }
}

TEST(Component, SemaphoreMutesBracketsUntilItDrops) {
  Counts n;
  auto s = MakeSender(TplxCloseRule::SendGathered, n);
  auto l = plxCreate<Listener>(nullptr);
  s->ListnersManager()->AddListner(l.get());
  s->StartChange();
  // While the semaphore is above zero, StartChange and StopChange neither count nor gather. The
  // depth therefore stays at 1 through the extra start and the two closes, and both chc_Caption
  // sets are dropped. Without that, the second close would have ended the outer bracket.
  s->FChangeSemaphore++;
  s->StartChange();
  s->StopChange({chc_Caption});
  s->StopChange({chc_Caption});
  EXPECT_EQ(s->ChangeCount(), 1);
  s->FChangeSemaphore--;
  s->StopChange({chc_AppendedData});
  ASSERT_EQ(l->got.size(), 1u);
  EXPECT_EQ(l->got[0], TplxChangesInCube{chc_AppendedData});
  EXPECT_EQ(n.starts, 1);
  EXPECT_EQ(n.stops, 1);
}

// Empty and unmatched closes: the cube rule sends them, the others do not,
// and neither leaves the component unable to send the next bracket.
TEST(Component, EmptyAndUnmatchedClosesFollowTheRule) {
  struct Case {
    TplxCloseRule rule;
    bool matched;  // StartChange before the close
    TplxChangesInCube changes;
    // Number of alerts the listener should have after this single close.
    std::size_t alerts;
    int stops;
  };
  const Case cases[] = {
      {TplxCloseRule::SendAlways, true, {}, 1, 1},
      {TplxCloseRule::SendAlways, false, {chc_Caption}, 1, 1},
      {TplxCloseRule::SendAlways, false, {}, 1, 1},
      {TplxCloseRule::SendGathered, true, {}, 0, 0},
      {TplxCloseRule::SendGathered, false, {chc_Caption}, 0, 0},
  };
  for (const auto& c : cases) {
    Counts n;
    auto s = MakeSender(c.rule, n);
    auto l = plxCreate<Listener>(nullptr);
    s->ListnersManager()->AddListner(l.get());
    if (c.matched) s->StartChange();
    s->StopChange(c.changes);
    EXPECT_EQ(l->got.size(), c.alerts);
    EXPECT_EQ(n.stops, c.stops);
    // An unmatched close must leave the depth at 0, not -1; otherwise the next StartChange would
    // only bring it back to 0 and its bracket would not close properly.
    EXPECT_EQ(s->ChangeCount(), 0);
    // The next ordinary bracket sends exactly its own kinds.
    s->StartChange();
    s->StopChange({chc_AppendedData});
    // For the SendGathered rows this also shows that the refused chc_Caption was not kept for
    // later.
    ASSERT_EQ(l->got.size(), c.alerts + 1);
    EXPECT_EQ(l->got.back(), TplxChangesInCube{chc_AppendedData});
  }
}

TEST(Component, ThrowingListenerLeavesTheBracketIdleAndClean) {
  Counts n;
  auto s = MakeSender(TplxCloseRule::SendGathered, n);
  auto bad = plxCreate<Listener>(nullptr);
  auto after = plxCreate<Listener>(nullptr);
  s->ListnersManager()->AddListner(bad.get());
  s->ListnersManager()->AddListner(after.get());
  bad->onAction = [](TplxAction*) { throw std::runtime_error("listener failed"); };
  s->StartChange();
  EXPECT_THROW(s->StopChange({chc_Caption}), std::runtime_error);
  // The listener that throws joined first, so the exception ends the walk before the second one is
  // reached, and the stop event is not fired either.
  EXPECT_TRUE(after->got.empty());
  EXPECT_EQ(s->ChangeCount(), 0);
  EXPECT_EQ(n.stops, 0);

  bad->onAction = nullptr;
  // The second bracket starts from depth 0 with no kinds left over: its alert holds
  // chc_AppendedData alone, without the chc_Caption of the failed one. That is why starts ends at
  // 2 and stops at 1.
  s->StartChange();
  s->StopChange({chc_AppendedData});
  ASSERT_EQ(after->got.size(), 1u);
  EXPECT_EQ(after->got[0], TplxChangesInCube{chc_AppendedData});
  EXPECT_EQ(n.starts, 2);
  EXPECT_EQ(n.stops, 1);
}

TEST(ListnersManager, ListenersMayLeaveDuringTheWalk) {
  Counts n;
  auto s = MakeSender(TplxCloseRule::SendAlways, n);
  auto a = plxCreate<Listener>(nullptr);
  auto b = plxCreate<Listener>(nullptr);
  auto c = plxCreate<Listener>(nullptr);
  // Alerts go out in the order of joining, so a acts first and c last.
  for (auto* l : {a.get(), b.get(), c.get()}) s->ListnersManager()->AddListner(l);
  // a leaves itself, b throws out c before c's turn.
  a->onAction = [&](TplxAction*) { s->ListnersManager()->RemoveListner(a.get()); };
  b->onAction = [&](TplxAction*) { s->ListnersManager()->RemoveListner(c.get()); };
  s->StartChange();
  s->StopChange({chc_Caption});
  EXPECT_EQ(a->got.size(), 1u);
  EXPECT_EQ(b->got.size(), 1u);
  EXPECT_TRUE(c->got.empty());
  EXPECT_EQ(s->ListnersManager()->Count(), 1);
  // Removals are reported to the sender in the order they happen, also when they happen inside a
  // walk.
  EXPECT_EQ(s->removed, (std::vector<TComponent*>{a.get(), c.get()}));

  // A listener destroyed during the walk is skipped as well.
  s->ListnersManager()->AddListner(c.get());
  // Only b and c are listed now. Here c is destroyed, not just removed, so the walk must not touch
  // its pointer after b's turn.
  b->onAction = [&](TplxAction*) { c.reset(); };
  // No StartChange is needed, because SendAlways also sends an unmatched close.
  s->StopChange({chc_Caption});
  EXPECT_EQ(b->got.size(), 2u);
  EXPECT_EQ(s->ListnersManager()->Count(), 1);
}

TEST(ListnersManager, ProcWalksLastJoinedFirstAndMayRemove) {
  Counts n;
  auto s = MakeSender(TplxCloseRule::SendAlways, n);
  std::vector<TplxOwned<Listener>> ls;
  for (int i = 0; i < 3; ++i) {
    ls.push_back(plxCreate<Listener>(nullptr));
    s->ListnersManager()->AddListner(ls.back().get());
  }
  std::vector<TComponent*> seen;
  // Going from the end backwards lets the callback remove the current entry without shifting those
  // still to be visited.
  s->ListnersManager()->Listners_Proc([&](TComponent* l) {
    seen.push_back(l);
    s->ListnersManager()->RemoveListner(l);
  });
  EXPECT_EQ(seen, (std::vector<TComponent*>{ls[2].get(), ls[1].get(), ls[0].get()}));
  EXPECT_EQ(s->ListnersManager()->Count(), 0);
}

TEST(ListnersManager, AddOnceRefuseNoneAndFindByClass) {
  Counts n;
  auto s = MakeSender(TplxCloseRule::SendAlways, n);
  auto first = plxCreate<OtherListener>(nullptr);
  auto plain = plxCreate<Listener>(nullptr);
  auto third = plxCreate<OtherListener>(nullptr);
  auto* m = s->ListnersManager();
  m->AddListner(first.get());
  // A repeated listener and a null one are both ignored: five calls leave three entries and three
  // ListnerAdded calls.
  m->AddListner(first.get());
  m->AddListner(nullptr);
  m->AddListner(plain.get());
  m->AddListner(third.get());
  EXPECT_EQ(m->Count(), 3);
  EXPECT_EQ(s->added.size(), 3u);
  // The index counts matches of the class, not places in the list: the entries are OtherListener,
  // Listener, OtherListener, so match 1 is the third entry.
  EXPECT_EQ(m->ListnerByClass<OtherListener>(1), third.get());
  EXPECT_EQ(m->ListnerByClass<OtherListener>(2), nullptr);
  EXPECT_EQ(m->ListnerByClassCount<OtherListener>(), 2);
  // Derived classes count as well, so all three match Listener.
  EXPECT_EQ(m->ListnerByClassCount<Listener>(), 3);
  EXPECT_EQ(m->Listner(3), nullptr);
  m->RemoveListner(s.get());  // not a listener: nothing
  EXPECT_TRUE(s->removed.empty());
}

TEST(FreeNotification, ListenersHearOfTheEndWhileTheSenderIsWhole) {
  // The sender ends in two ways: through its owning pointer, and by a plain delete of the released
  // pointer. Its own member marker is read only in the first, since a cast to Sender is valid only
  // while that part of the object still exists.
  for (bool ownedDeleter : {true, false}) {
    Counts n;
    auto s = MakeSender(TplxCloseRule::SendAlways, n);
    auto l = plxCreate<Listener>(nullptr);
    s->ListnersManager()->AddListner(l.get());
    std::string seenMarker;
    bool heard = false;
    l->onRemove = [&](TComponent* dying) {
      heard = true;
      auto* t = static_cast<TplxComponent*>(dying);
      // The listener list must still be usable from the notification.
      t->ListnersManager()->RemoveListner(l.get());
      if (ownedDeleter) seenMarker = static_cast<Sender*>(dying)->marker;
    };
    if (ownedDeleter) {
      s.reset();
      EXPECT_EQ(seenMarker, "sender");
    } else {
      delete s.release();
    }
    EXPECT_TRUE(heard);
  }
}

TEST(FreeNotification, DestroyedListenerLeavesTheList) {
  Counts n;
  auto s = MakeSender(TplxCloseRule::SendAlways, n);
  auto l = plxCreate<Listener>(nullptr);
  s->ListnersManager()->AddListner(l.get());
  // The address is kept for comparison only and is not dereferenced after the reset.
  TComponent* gone = l.get();
  l.reset();
  EXPECT_EQ(s->ListnersManager()->Count(), 0);
  EXPECT_EQ(s->removed, std::vector<TComponent*>{gone});
  s->StartChange();
  s->StopChange({chc_Caption});  // no dangling listener reached
  // The changed event does not depend on having listeners.
  EXPECT_EQ(n.changed, 1);
}

// The owned component is held by its own pointer here and outlives its owner, so it must not keep
// pointing at it.
TEST(Component, OwnerGoingFirstClearsTheBackReference) {
  auto owner = plxCreate<Listener>(nullptr);
  auto owned = plxCreate<Listener>(owner.get());
  EXPECT_EQ(owned->Owner(), owner.get());
  owner.reset();
  EXPECT_EQ(owned->Owner(), nullptr);
}

TEST(Action, HandsBackAReplacedAlert) {
  auto a = TplxAction::CreatePLAction(nullptr, std::make_unique<TplxChangeAlert>(at_Slice));
  // Ownership moves both ways: the action takes the new alert and the caller receives the old one,
  // still intact.
  auto old = a->SetChangeAlert(std::make_unique<TplxChangeAlert>(at_Cube));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->AlertType(), at_Slice);
  EXPECT_EQ(a->ChangeAlert()->AlertType(), at_Cube);
}

}  // namespace
