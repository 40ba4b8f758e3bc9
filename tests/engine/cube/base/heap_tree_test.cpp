/*
 * Checks a heap that hands out blocks from large chunks, and a tree of linked nodes that carry a
 * data pointer. The heap tests read chunk count, capacity and free space after requests to follow
 * when a new chunk is taken and how big it is. The tree test builds one small tree, checks its
 * links and then searches it by pointer. Each test makes its own objects, so no state passes
 * between them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>

#include "engine/cube/base/heap.h"
#include "engine/cube/base/tree.h"

namespace {

TEST(Heap, ChunkSizes) {
  EXPECT_EQ(TplxHeap(0).ChunkSize(), 1048576u);
  EXPECT_EQ(TplxHeap(16).ChunkSize(), 1048576u);
  // Chunks grow in units of 1024 blocks: 1048576 / (24 * 1024) gives 42 whole units. For 2000 no
  // unit fits in 1 MiB, so a single one is taken.
  EXPECT_EQ(TplxHeap(24).ChunkSize(), 24u * 42 * 1024);  // whole blocks within 1 MiB
  EXPECT_EQ(TplxHeap(2000).ChunkSize(), 2000u * 1024);
}

TEST(Heap, LargeRequestRaisesTheChunkSize) {
  TplxHeap heap(16);
  void* p = nullptr;
  heap.GetMem(p, 100);
  heap.GetMem(p, 2 * 1048576);
  EXPECT_EQ(heap.ChunkCount(), 2u);
  EXPECT_EQ(heap.ChunkSize(), 2u * 1048576);
  // Free space is that of the newest chunk; the unused rest of the first one is not counted.
  EXPECT_EQ(heap.AvailSize(), 0u);
  heap.GetMem(p);  // next chunk has the raised size
  EXPECT_EQ(heap.ChunkCount(), 3u);
  EXPECT_EQ(heap.AvailSize(), 2u * 1048576 - 16);
}

TEST(Heap, AReservationComesInOneChunkOfItsSize) {
  TplxHeap heap(32, 32);
  EXPECT_EQ(heap.Capacity(), 32u);
  heap.AllocMem();
  heap.Reserve(10 * 32);
  EXPECT_EQ(heap.ChunkCount(), 2u);
  EXPECT_EQ(heap.Capacity(), 32u + 10 * 32);
  for (int i = 0; i < 10; ++i) heap.AllocMem();
  EXPECT_EQ(heap.ChunkCount(), 2u);
  EXPECT_EQ(heap.AvailSize(), 0u);
  heap.Reserve(0);  // room enough: nothing new
  EXPECT_EQ(heap.ChunkCount(), 2u);
  heap.AllocMem();  // past the reservation: a chunk of the raised size
  EXPECT_EQ(heap.ChunkCount(), 3u);
  // 32 from the start, 320 reserved and 320 for the third chunk make 672.
  EXPECT_EQ(heap.Capacity(), 32u + 2 * 10 * 32);
}

TEST(Heap, BlocksAreAlignedDistinctAndZeroFilled) {
  TplxHeap heap(0);
  std::set<std::uintptr_t> seen;
  for (std::uint32_t size : {1u, 3u, 8u, 13u, 16u, 7u, 24u}) {
    auto* p = static_cast<unsigned char*>(heap.AllocMem(size));
    const auto addr = reinterpret_cast<std::uintptr_t>(p);
    EXPECT_EQ(addr % alignof(std::max_align_t), 0u) << size;
    EXPECT_TRUE(seen.insert(addr).second);
    // A stray write into this block by an earlier one would show up as 0xAB.
    for (std::uint32_t i = 0; i < size; ++i) EXPECT_EQ(p[i], 0);
    std::memset(p, 0xAB, size);  // writing the whole block must not touch another
  }
  // Blocks of the base size sit back to back.
  TplxHeap blocks(16);
  void* a = nullptr;
  void* b = nullptr;
  blocks.GetMem(a);
  blocks.GetMem(b);
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 16);
}

TEST(Tree, LinksAndPreOrderSearch) {
  TplxTree tree;
  int d1, d2, d3, d4;
  TplxTreeNode* a = tree.AddChild(nullptr);
  TplxTreeNode* b = tree.AddChild(nullptr);
  TplxTreeNode* a1 = tree.AddChild(a);
  a1->Data = &d1;
  b->Data = &d1;  // a1 comes first in pre-order
  // The top level becomes a, b, after, and a holds before and a1, so the search order is a,
  // before, a1, b, after.
  TplxTreeNode* before = tree.InsertNode(a1, true);
  before->Data = &d2;
  TplxTreeNode* after = tree.InsertNode(b, false);
  after->Data = &d3;
  EXPECT_EQ(tree.First(), a);
  EXPECT_EQ(a->FirstChild, before);
  EXPECT_EQ(a->LastChild, a1);
  EXPECT_EQ(before->NextSibling, a1);
  EXPECT_EQ(a1->PrevSibling, before);
  EXPECT_EQ(tree.Root()->LastChild, after);
  EXPECT_EQ(after->PrevSibling, b);
  EXPECT_EQ(after->Parent, tree.Root());
  EXPECT_EQ(tree.FindByData(&d1), a1);
  EXPECT_EQ(tree.FindByData(&d3), after);
  EXPECT_EQ(tree.FindByData(&d4), nullptr);
  TplxTreeNode* loose = tree.InsertNode(nullptr, true);
  EXPECT_EQ(loose->Parent, tree.Root());
  // Without a node to insert beside, the new node names the root as parent but does not become its
  // last child.
  EXPECT_EQ(tree.Root()->LastChild, after);
  tree.Clear();
  EXPECT_EQ(tree.First(), nullptr);
  EXPECT_EQ(tree.FindByData(&d1), nullptr);
}

}  // namespace
