// Deep copy of the engine's singly linked result lists (regions, lines,
// words, glyphs), one level at a time: each level copies its nodes and hands
// every copy to a step that copies the level below; the freeing of a list
// whose nodes own nothing; and the building of a list at its tail.
#pragma once

#include <cstdlib>

namespace glyphcore {

// A whole-node copy in zeroed memory; null when out of memory.
template <class Node>
Node* CopyWholeNode(const Node* node) {
    auto* copy = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (copy != nullptr) *copy = *node;
    return copy;
}

// Appends copies of the list `from` at `*into`: `copy` makes one node (null
// when out of memory), then `below(copy, original)` copies the copy's own
// lists and returns false when out of memory. `below` must first clear the
// list pointers it replaces. A copy is linked in before its lists are copied,
// so on failure (false) what was made is a well-formed list for the caller to
// free.
template <class Node, class Copy, class Below>
bool CopyLinkedList(const Node* from, Node** into, Copy copy, Below below) {
    for (const Node* n = from; n != nullptr; n = n->next) {
        Node* c = copy(n);
        if (c == nullptr) return false;
        c->next = nullptr;
        *into = c;
        into = &c->next;
        if (!below(c, n)) return false;
    }
    return true;
}

// A `below` step for the last level.
template <class Node>
bool NothingBelow(Node*, const Node*) {
    return true;
}

// Frees every node of a list of calloc'd nodes, each after `below(node)` has
// freed what the node owns.
template <class Node, class Below>
void FreeNodeList(Node* node, Below below) {
    while (node != nullptr) {
        Node* next = node->next;
        below(node);
        std::free(node);
        node = next;
    }
}

// The same for nodes that own no other memory.
template <class Node>
void FreeNodeList(Node* node) {
    FreeNodeList(node, [](Node*) {});
}

// Links the chain first..last after the list's tail (as its head when the
// list is empty) and makes last the tail.
template <class Node>
void AppendChain(Node** head, Node** tail, Node* first, Node* last) {
    if (*tail == nullptr)
        *head = first;
    else
        (*tail)->next = first;
    *tail = last;
}

template <class Node>
void AppendNode(Node** head, Node** tail, Node* node) {
    AppendChain(head, tail, node, node);
}

}  // namespace glyphcore
