#include "tablebase/registry.h"

#include <cstddef>
#include <thread>

#include "tablebase/memory.h"

MaterialNode* materialTree[5];
bool materialTreeBuilt = false;
TablebaseSpinLock tablebaseLock;

void lockTablebases()
{
    while (tablebaseLock.held.exchange(true, std::memory_order_acquire)) {
        // A holder may be waiting for the disk: let it run.
        while (tablebaseLock.held.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
}

void unlockTablebases() { tablebaseLock.held.store(false, std::memory_order_release); }

MaterialNode* newMaterialNode(int n, int depth)
{
    const std::size_t bytes = sizeof(MaterialNode) + sizeof(MaterialNode::Slot) * std::size_t(n + 1);
    MaterialNode* node = static_cast<MaterialNode*>(allocTablebaseMemory(bytes));
    node->maxCount = n;
    node->slots = reinterpret_cast<MaterialNode::Slot*>(node + 1);
    for (int j = 0; j <= n; ++j) {
        if (depth > 0) {
            node->slots[j].child = newMaterialNode(n - j, depth - 1);
        } else {
            node->slots[j].id = 0;
        }
    }
    return node;
}

void buildMaterialTree()
{
    if (materialTreeBuilt) return;
    materialTreeBuilt = true;
    for (int w = 0; w <= 4; ++w) materialTree[w] = newMaterialNode(4 - w, 8);
}

namespace {

// The leaf slot of the counts, or null when they do not fit the tree.
MaterialNode::Slot* findLeaf(const MaterialCounts* counts)
{
    const std::int32_t* c = *counts;
    if (c[0] < 0 || c[0] > 4 || materialTree[c[0]] == nullptr) return nullptr;
    MaterialNode* node = materialTree[c[0]];
    for (int level = 1; level < 10; ++level) {
        if (c[level] < 0 || c[level] > node->maxCount) return nullptr;
        if (level == 9) return &node->slots[c[level]];
        node = node->slots[c[level]].child;
    }
    return nullptr;
}

}  // namespace

int lookupMaterial(const MaterialCounts* counts)
{
    const MaterialNode::Slot* leaf = findLeaf(counts);
    return leaf != nullptr ? leaf->id : 0;
}

bool setMaterialEntry(int signedId, const MaterialCounts* counts)
{
    MaterialNode::Slot* leaf = findLeaf(counts);
    if (leaf == nullptr) return false;
    leaf->id = signedId;
    return true;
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
    const char* rest = countSignatureLetters(*out, signature + 1);
    if (*rest == 'k') ++rest;
    countSignatureLetters(*out + MATERIAL_KINDS, rest);
}

bool registerMaterial(const TablebaseDescriptor* table)
{
    MaterialCounts counts;
    parseSignature(&counts, table->signature);
    if (!setMaterialEntry(table->id, &counts)) return false;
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
