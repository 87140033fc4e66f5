// Replaced by the bitboard module.
