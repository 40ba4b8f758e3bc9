/*
 * Builds a linked tree whose nodes are owned by FNodes, while raw pointers give them their place.
 * AddChild and InsertNode create a node first and then link it, and FindByData walks those links.
 * Node pointers handed out stay valid until Clear or the end of the tree.
 */
#include "engine/cube/base/tree.h"

TplxTree::TplxTree() : FRoot(std::make_unique<TplxTreeNode>()) {}

TplxTree::~TplxTree() = default;

void TplxTree::Clear() {
  FNodes.clear();
  // Without this reset the root would still point at the freed nodes.
  FRoot->FirstChild = nullptr;
  FRoot->LastChild = nullptr;
}

TplxTreeNode* TplxTree::NewNode() {
  FNodes.push_back(std::make_unique<TplxTreeNode>());
  return FNodes.back().get();
}

TplxTreeNode* TplxTree::AddChild(TplxTreeNode* Parent) {
  if (!Parent) Parent = FRoot.get();
  TplxTreeNode* node = NewNode();
  node->Parent = Parent;
  node->PrevSibling = Parent->LastChild;
  if (Parent->LastChild)
    Parent->LastChild->NextSibling = node;
  else
    Parent->FirstChild = node;
  Parent->LastChild = node;
  return node;
}

TplxTreeNode* TplxTree::InsertNode(TplxTreeNode* Node, bool Before) {
  TplxTreeNode* node = NewNode();
  if (!Node) {
    node->Parent = FRoot.get();
    return node;
  }
  TplxTreeNode* parent = Node->Parent;
  node->Parent = parent;
  if (Before) {
    // The new node copies its links from Node before Node's own are changed; the reverse order
    // would lose the old neighbour.
    node->PrevSibling = Node->PrevSibling;
    node->NextSibling = Node;
    if (Node->PrevSibling)
      Node->PrevSibling->NextSibling = node;
    else if (parent)
      parent->FirstChild = node;
    Node->PrevSibling = node;
  } else {
    node->NextSibling = Node->NextSibling;
    node->PrevSibling = Node;
    if (Node->NextSibling)
      Node->NextSibling->PrevSibling = node;
    else if (parent)
      parent->LastChild = node;
    Node->NextSibling = node;
  }
  return node;
}

TplxTreeNode* TplxTree::FindByData(const void* Data) const {
  // Pre-order without recursion: down to the first child, else on to the next
  // sibling of the nearest ancestor that has one.
  TplxTreeNode* node = FRoot->FirstChild;
  while (node) {
    if (node->Data == Data) return node;
    if (node->FirstChild) {
      node = node->FirstChild;
      continue;
    }
    while (node && node != FRoot.get() && !node->NextSibling) node = node->Parent;
    // Climbing back to the root means that no branch is left to visit.
    if (!node || node == FRoot.get()) return nullptr;
    node = node->NextSibling;
  }
  return nullptr;
}
