#ifndef CORVINA_TABLEBASE_REGISTRY_H
#define CORVINA_TABLEBASE_REGISTRY_H

// Which tables are registered, and which table holds a given material: the
// material tree from the ten piece counts to a signed table id, the
// registration tests, and the lock that serialises probes.
#include <cstdint>

#include "tablebase/descriptor.h"

// Men other than the kings: white P N B R Q, then black P N B R Q.
using MaterialCounts = std::int32_t[10];
constexpr int MATERIAL_KINDS = 5;

// Serialises the probes of all search threads: from the registration test
// to the end of the block read. A spin lock; the critical sections are short
// unless a block has to come from disk.
void lockTablebases();
void unlockTablebases();
// Start-up: the lock free, held by no thread.
void initializeTablebaseLock();

// Builds the tree from the ten counts to the table ids; later calls return at once.
void buildMaterialTree();
// The signed id of the material: +id for the table's own material, -id for
// it with the colours exchanged, 0 when no table is registered for it.
int lookupMaterial(const MaterialCounts* counts);
void parseSignature(MaterialCounts* out, const char* signature);
// Counts p n b r q (any other letter as a pawn) up to the next 'k' or the
// end; returns where it stopped.
const char* countSignatureLetters(std::int32_t counts[MATERIAL_KINDS], const char* text);
bool registerMaterial(const TablebaseDescriptor* table);

// A symmetric table keeps both sides to move in side 0.
inline int storedSide(const TablebaseDescriptor* table, int side) { return (table->flags & TB_SYMMETRIC) ? 0 : side; }
bool isExtentRegistered(int id, int side, int extent);
bool isSideRegistered(int id, int side);
inline bool hasTableSide(int id, int side) { return isSideRegistered(id, side); }

#endif
