#include "tablebase/registry.h"

#include <atomic>
#include <cstddef>
#include <thread>

#include "tablebase/memory.h"

namespace {

struct TablebaseSpinLock {
    std::atomic<bool> held{false};
};
TablebaseSpinLock tablebaseLock;

// One level of the material tree: counts 0..maxCount, each slot a child
// node, or at the last level (black queens) a signed table id.
struct MaterialNode {
    std::int32_t maxCount;
    union Slot {
        MaterialNode* child;
        std::int32_t id;
    };
    Slot* slots;  // maxCount + 1 of them, allocated behind the node
};

// Roots by the white pawn count 0..4; at most four men besides the kings.
MaterialNode* materialTree[5];
bool materialTreeBuilt = false;

MaterialNode* newMaterialNode(int n, int depth)
{
    // Node and slots share one block. The node contains a pointer itself, so the address just
    // behind it is suitably aligned for the slots.
    const std::size_t bytes = sizeof(MaterialNode) + sizeof(MaterialNode::Slot) * std::size_t(n + 1);
    MaterialNode* node = static_cast<MaterialNode*>(allocTablebaseMemory(bytes));
    node->maxCount = n;
    node->slots = reinterpret_cast<MaterialNode::Slot*>(node + 1);
    for (int j = 0; j <= n; ++j) {
        if (depth > 0) {
            // Choosing j men here leaves n - j for the deeper levels, which keeps the total on
            // every path within the limit.
            node->slots[j].child = newMaterialNode(n - j, depth - 1);
        } else {
            node->slots[j].id = 0;
        }
    }
    return node;
}

// The leaf slot of the counts, or null when they do not fit the tree.
MaterialNode::Slot* findLeaf(const MaterialCounts* counts)
{
    const std::int32_t* c = *counts;
    if (c[0] < 0 || c[0] > 4 || materialTree[c[0]] == nullptr) return nullptr;
    MaterialNode* node = materialTree[c[0]];
    for (int level = 1; level < 10; ++level) {
        // maxCount is what the earlier counts left over: one white pawn and two white knights
        // leave room for one more man.
        if (c[level] < 0 || c[level] > node->maxCount) return nullptr;
        // The last level stores ids, so it must return before the union is read as a child
        // pointer.
        if (level == 9) return &node->slots[c[level]];
        node = node->slots[c[level]].child;
    }
    return nullptr;
}

// False when the counts do not fit the tree.
bool setMaterialEntry(int signedId, const MaterialCounts* counts)
{
    MaterialNode::Slot* leaf = findLeaf(counts);
    if (leaf == nullptr) return false;
    leaf->id = signedId;
    return true;
}

}  // namespace

void lockTablebases()
{
    // The acquire pairs with the release in unlockTablebases, so a new holder sees what the
    // previous one wrote. The lock is not recursive: a thread taking it twice waits for itself.
    while (tablebaseLock.held.exchange(true, std::memory_order_acquire)) {
        // A holder may be waiting for the disk: let it run.
        while (tablebaseLock.held.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
}

void unlockTablebases() { tablebaseLock.held.store(false, std::memory_order_release); }

void initializeTablebaseLock() { tablebaseLock.held.store(false, std::memory_order_release); }

void buildMaterialTree()
{
    // A second build would replace the roots and lose the ids already entered.
    if (materialTreeBuilt) return;
    materialTreeBuilt = true;
    // The root uses up the first count; depth 8 gives nine node levels for the other nine. In
    // total there are 1001 leaves.
    for (int w = 0; w <= 4; ++w) materialTree[w] = newMaterialNode(4 - w, 8);
}

int lookupMaterial(const MaterialCounts* counts)
{
    const MaterialNode::Slot* leaf = findLeaf(counts);
    return leaf != nullptr ? leaf->id : 0;
}

const char* countSignatureLetters(std::int32_t counts[MATERIAL_KINDS], const char* text)
{
    for (int i = 0; i < MATERIAL_KINDS; ++i) counts[i] = 0;
    for (; *text != '\0' && *text != 'k'; ++text) {
        switch (*text) {
        case 'n': ++counts[1]; break;
        case 'b': ++counts[2]; break;
        case 'r': ++counts[3]; break;
        case 'q': ++counts[4]; break;
        default: ++counts[0]; break;
        }
    }
    return text;
}

void parseSignature(MaterialCounts* out, const char* signature)
{
    // Skips the leading 'k'. For "kppkp" the first call counts two pawns and stops at the second
    // 'k'; the next call counts one pawn for Black.
    const char* rest = countSignatureLetters(*out, signature + 1);
    if (*rest == 'k') ++rest;
    countSignatureLetters(*out + MATERIAL_KINDS, rest);
}

bool registerMaterial(const TablebaseDescriptor* table)
{
    MaterialCounts counts;
    parseSignature(&counts, table->signature);
    if (!setMaterialEntry(table->id, &counts)) return false;
    // With equal material on both sides the swapped counts reach the same leaf, and the write
    // below would replace +id by -id.
    if (table->flags & TB_SYMMETRIC) return true;
    MaterialCounts swapped;
    for (int i = 0; i < MATERIAL_KINDS; ++i) {
        swapped[i] = counts[i + MATERIAL_KINDS];
        swapped[i + MATERIAL_KINDS] = counts[i];
    }
    return setMaterialEntry(-table->id, &swapped);
}

bool isExtentRegistered(int id, int side, int extent)
{
    const TablebaseDescriptor* table = &tablebaseDescriptors[id];
    return table->path[storedSide(table, side)][extent] != nullptr;
}

// One registered extent is enough, so true does not mean that the side is complete.
bool isSideRegistered(int id, int side)
{
    const TablebaseDescriptor* table = &tablebaseDescriptors[id];
    const int stored = storedSide(table, side);
    const int extents = extentCount(table, stored);
    for (int extent = 0; extent < extents; ++extent) {
        if (table->path[stored][extent] != nullptr) return true;
    }
    return false;
}
