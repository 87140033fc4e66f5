#ifndef CORVINA_TABLEBASE_COMPRESSED_HOOKS_H
#define CORVINA_TABLEBASE_COMPRESSED_HOOKS_H

// What registration and the block cache need from the reader of compressed
// (".emd") files: the reader (compressed_file.h) and the block decoder
// (block_decoder.h), with the few helpers of compressed_hooks.cpp.
#include <cstdint>
#include <cstdio>

struct CompressedTable;
struct DecodeState;

// Whether compressed files can be read at all. Without the reader a
// compressed file is registered but every read of it fails, so its
// positions get no score.
bool compressedReaderPresent();

// Reads and checks the header of a file at its start; 0 or an error code
// (check number * 256 + kind).
int openCompressedTable(CompressedTable** out, std::FILE* file);
void freeCompressedTable(CompressedTable* table);
// The header's block size, and the number of entries the file holds.
int compressedBlockSize(const CompressedTable* table);
std::uint64_t compressedEntryCount(const CompressedTable* table, int entrySize);

// The one decode state that every block goes through.
int newDecodeState(DecodeState** out, int size);
void freeDecodeState(DecodeState* state);
int initDecodeState(DecodeState* state, int size, std::uint8_t* output);
int loadCompressedBlock(DecodeState* state, const CompressedTable* table, std::FILE* file, int block);
// The size of the block just loaded, which expandBlock is asked for.
int loadedBlockSize(const DecodeState* state);
int expandBlock(DecodeState* state, const CompressedTable* table, int size);
// 0 when the expanded block has the checksum its record holds.
int checkBlockChecksum(const CompressedTable* table, int i, const std::uint8_t* data, int size);

#endif
