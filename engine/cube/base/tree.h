#pragma once
// A first-child / next-sibling tree of untyped nodes. The tree owns every node
// it hands out; the root exists for the tree's whole life, carries no data and
// is never returned as a child.

#include <cstdint>
#include <memory>
#include <vector>

struct TplxTreeNode {
  TplxTreeNode* Parent = nullptr;
  TplxTreeNode* FirstChild = nullptr;
  TplxTreeNode* LastChild = nullptr;
  TplxTreeNode* NextSibling = nullptr;
  TplxTreeNode* PrevSibling = nullptr;
  void* Data = nullptr;
  std::int32_t Tag = 0;
};

class TplxTree {
 public:
  TplxTree();
  ~TplxTree();
  TplxTree(const TplxTree&) = delete;
  TplxTree& operator=(const TplxTree&) = delete;

  // Frees every node below the root.
  void Clear();
  // A new last child of Parent (of the root when Parent is null).
  TplxTreeNode* AddChild(TplxTreeNode* Parent);
  // A new sibling directly before or after Node. With Node null the new node
  // has the root as parent but stands in no child list.
  TplxTreeNode* InsertNode(TplxTreeNode* Node, bool Before);
  // First node in pre-order below the root whose Data is Data; null if none.
  TplxTreeNode* FindByData(const void* Data) const;

  TplxTreeNode* Root() const { return FRoot.get(); }
  TplxTreeNode* First() const { return FRoot->FirstChild; }

 private:
  TplxTreeNode* NewNode();

  std::unique_ptr<TplxTreeNode> FRoot;
  // Every node below the root, linked or not (nodes are freed only all at once).
  std::vector<std::unique_ptr<TplxTreeNode>> FNodes;
};
