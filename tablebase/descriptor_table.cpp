// The registry's constant data: per table its id, flags, index functions,
// signature and the number of entries stored for each side to move. A side
// stores its whole index range, or, where the range ends with positions
// that cannot occur with that side to move, ends after the last one that can.
#include "tablebase/descriptor.h"
#include "tablebase/index_functions.h"

namespace {

template <SignatureName Name>
constexpr TablebaseDescriptor describe(std::int32_t id, std::int32_t flags, std::int64_t whiteToMove,
                                       std::int64_t blackToMove)
{
    TablebaseDescriptor d{};
    d.id = id;
    d.flags = flags;
    d.indexFunction[0] = indexPosition<Name, 0>;
    d.indexFunction[1] = indexPosition<Name, 1>;
    for (int i = 0; i < 8; ++i) d.signature[i] = Name.text[i];
    d.entryCount[0] = whiteToMove;
    d.entryCount[1] = blackToMove;
    return d;
}

// Record 0 holds the bare kings and is never used.
constexpr TablebaseDescriptor unusedRecord()
{
    TablebaseDescriptor d{};
    d.flags = TB_SYMMETRIC;
    d.signature[0] = 'k';
    d.signature[1] = 'k';
    return d;
}

}  // namespace

TablebaseDescriptor tablebaseDescriptors[TABLEBASE_COUNT + 1] = {
    unusedRecord(),
#define TABLEBASE_ROWS(slice)                         true
#define TABLEBASE(id, signature, flags, white, black) describe<signature>(id, flags, white, black),
#include "tablebase/descriptor_list.h"
#undef TABLEBASE
#undef TABLEBASE_ROWS
};
