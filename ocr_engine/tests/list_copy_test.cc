// Level-by-level list copy: a full copy is deep and independent, and running
// out of memory at any node leaves a well-formed partial copy that frees
// cleanly: no node shared with the original, none lost.
#include "list_copy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace glyphcore {
namespace {

int gLiveNodes = 0;  // nodes allocated and not yet freed, originals and copies

struct Leaf {
    int value;
    Leaf* next;
};

struct Branch {
    int value;
    Leaf* leaves;
    Branch* next;
};

template <class Node>
void FreeList(Node* n);
void FreeBelow(Leaf*) {}
void FreeBelow(Branch* b) { FreeList(b->leaves); }
template <class Node>
void FreeList(Node* n) {
    for (Node* next; n != nullptr; n = next) {
        next = n->next;
        FreeBelow(n);
        std::free(n);
        --gLiveNodes;
    }
}

// Branches of the given leaf counts; leaf values number on from branch*10.
Branch* MakeTree(const std::vector<int>& leafCounts) {
    Branch* head = nullptr;
    Branch** tail = &head;
    for (size_t i = 0; i < leafCounts.size(); ++i) {
        auto* b = static_cast<Branch*>(std::calloc(1, sizeof(Branch)));
        ++gLiveNodes;
        b->value = static_cast<int>(i);
        Leaf** lt = &b->leaves;
        for (int k = 0; k < leafCounts[i]; ++k) {
            auto* l = static_cast<Leaf*>(std::calloc(1, sizeof(Leaf)));
            ++gLiveNodes;
            l->value = static_cast<int>(i) * 10 + k;
            *lt = l;
            lt = &l->next;
        }
        *tail = b;
        tail = &b->next;
    }
    return head;
}

// Copies with the n-th node allocation failing (n < 0: none fails).
bool CopyTree(const Branch* from, Branch** into, int failAt) {
    static int made;
    static int fail;
    made = 0;
    fail = failAt;
    auto copyLeaf = [](const Leaf* l) -> Leaf* {
        if (made++ == fail) return nullptr;
        ++gLiveNodes;
        return CopyWholeNode(l);
    };
    auto copyBranch = [](const Branch* b) -> Branch* {
        if (made++ == fail) return nullptr;
        ++gLiveNodes;
        return CopyWholeNode(b);
    };
    auto leaves = [&](Branch* c, const Branch* b) {
        c->leaves = nullptr;
        return CopyLinkedList(b->leaves, &c->leaves, copyLeaf, NothingBelow<Leaf>);
    };
    return CopyLinkedList(from, into, copyBranch, leaves);
}

// Every node of `copy` holds the value of the matching node of `tree` and none
// is shared with it; the copy may stop early.
void ExpectDistinctPrefix(const Branch* tree, const Branch* copy) {
    for (; copy != nullptr; copy = copy->next, tree = tree->next) {
        ASSERT_NE(tree, nullptr);
        EXPECT_NE(copy, tree);
        EXPECT_EQ(copy->value, tree->value);
        const Leaf* o = tree->leaves;
        for (const Leaf* l = copy->leaves; l != nullptr; l = l->next, o = o->next) {
            ASSERT_NE(o, nullptr);
            EXPECT_NE(l, o);
            EXPECT_EQ(l->value, o->value);
        }
    }
}

TEST(ListCopy, CopiesEveryLevelDeeply) {
    Branch* tree = MakeTree({2, 0, 3});
    Branch* copy = nullptr;
    ASSERT_TRUE(CopyTree(tree, &copy, -1));
    ExpectDistinctPrefix(tree, copy);
    int branches = 0, leaves = 0;
    for (const Branch* b = copy; b != nullptr; b = b->next, ++branches)
        for (const Leaf* l = b->leaves; l != nullptr; l = l->next) ++leaves;
    EXPECT_EQ(branches, 3);
    EXPECT_EQ(leaves, 5);
    FreeList(copy);
    FreeList(tree);
    EXPECT_EQ(gLiveNodes, 0);
}

TEST(ListCopy, EmptyListCopiesToEmpty) {
    Branch* copy = nullptr;
    EXPECT_TRUE(CopyTree(nullptr, &copy, -1));
    EXPECT_EQ(copy, nullptr);
}

TEST(ListCopy, FailureAtAnyNodeLeavesAFreeablePartialCopy) {
    Branch* tree = MakeTree({2, 0, 3});
    const int nodes = 3 + 5;
    for (int failAt = 0; failAt < nodes; ++failAt) {
        SCOPED_TRACE(failAt);
        Branch* copy = nullptr;
        EXPECT_FALSE(CopyTree(tree, &copy, failAt));
        ExpectDistinctPrefix(tree, copy);
        FreeList(copy);
    }
    FreeList(tree);
    EXPECT_EQ(gLiveNodes, 0);
}

}  // namespace
}  // namespace glyphcore
