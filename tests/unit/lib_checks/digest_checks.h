// Declarations of the kernel's CRC, SHA-1 and ChaCha20 routines for tests
// (compiled with the kernel's own headers too: digest_view_check.cpp).
#ifndef NORVA_DIGEST_CHECKS_H
#define NORVA_DIGEST_CHECKS_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <cstdint>
#endif

extern "C" {
uint32_t crc32_le(uint32_t crc, const unsigned char *p, size_t len);
uint32_t crc32_be(uint32_t crc, const unsigned char *p, size_t len);
uint32_t __crc32c_le(uint32_t crc, const unsigned char *p, size_t len);
uint32_t crc32_le_shift(uint32_t crc, size_t len);
uint32_t __crc32c_le_shift(uint32_t crc, size_t len);
uint16_t crc_t10dif(const unsigned char *buffer, size_t len);
uint16_t crc_t10dif_update(uint16_t crc, const unsigned char *buffer, size_t len);
void sha_init(uint32_t *buf);
void sha_transform(uint32_t *digest, const char *data, uint32_t *W);
void chacha20_block(uint32_t *state, uint32_t *stream);
}

#endif
