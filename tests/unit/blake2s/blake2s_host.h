// BLAKE2s as the host tests see it: the kernel side (blake2s_kside.cpp)
// wraps the state so that the tests need no kernel header, and view_check.cpp
// compiles this view with it and the kernel's headers.
#ifndef BLAKE2S_HOST_H
#define BLAKE2S_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>
#endif

extern "C" {
// Keyed (keylen > 0) or plain hash of in, fed as one update per piece.
void kb2s_hash_pieces(uint8_t *out, size_t outlen, const uint8_t *key, size_t keylen,
		      const uint8_t *in, const size_t *pieces, size_t npieces);
// Hashes in and reports whether the whole state reads as zeros afterwards.
bool kb2s_state_wiped_after_final(const uint8_t *in, size_t inlen);
// The blocks compressed so far by update alone, for a message of inlen bytes.
unsigned kb2s_blocks_before_final(size_t inlen);
bool blake2s_selftest(void);
}

#endif
