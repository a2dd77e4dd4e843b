// The value libraries as the host tests see them (kernel headers clash
// with the host's types, so the functions are declared with host types of
// the same sizes).
#ifndef LIB_VALUES_TEST_H
#define LIB_VALUES_TEST_H

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;

struct siphash_key_t {
	u64 key[2];
};
struct hsiphash_key_t {
	unsigned long key[2];
};
struct uuid_t {
	u8 b[16];
};
struct guid_t {
	u8 b[16];
};
struct font_desc {
	int idx;
	const char *name;
	int width, height;
	const void *data;
	int pref;
};

extern "C" {
u64 __siphash_unaligned(const void *data, size_t len, const siphash_key_t *key);
u64 siphash_1u64(u64 a, const siphash_key_t *key);
u64 siphash_2u64(u64 a, u64 b, const siphash_key_t *key);
u64 siphash_3u64(u64 a, u64 b, u64 c, const siphash_key_t *key);
u64 siphash_4u64(u64 a, u64 b, u64 c, u64 d, const siphash_key_t *key);
u64 siphash_1u32(u32 a, const siphash_key_t *key);
u64 siphash_3u32(u32 a, u32 b, u32 c, const siphash_key_t *key);
u32 __hsiphash_unaligned(const void *data, size_t len, const hsiphash_key_t *key);
u32 hsiphash_1u32(u32 a, const hsiphash_key_t *key);
u32 hsiphash_2u32(u32 a, u32 b, const hsiphash_key_t *key);
u32 hsiphash_3u32(u32 a, u32 b, u32 c, const hsiphash_key_t *key);
u32 hsiphash_4u32(u32 a, u32 b, u32 c, u32 d, const hsiphash_key_t *key);

extern const guid_t guid_null;
extern const uuid_t uuid_null;
bool uuid_is_valid(const char *uuid);
int guid_parse(const char *uuid, guid_t *u);
int uuid_parse(const char *uuid, uuid_t *u);
void generate_random_uuid(unsigned char uuid[16]);
void guid_gen(guid_t *u);
void uuid_gen(uuid_t *u);

unsigned long ucs2_strnlen(const u16 *s, size_t maxlength);
unsigned long ucs2_strlen(const u16 *s);
unsigned long ucs2_strsize(const u16 *data, unsigned long maxlength);
int ucs2_strncmp(const u16 *a, const u16 *b, size_t len);
unsigned long ucs2_utf8size(const u16 *src);
unsigned long ucs2_as_utf8(u8 *dest, const u16 *src, unsigned long maxlength);

bool mac_pton(const char *s, u8 *mac);

extern const struct font_desc font_vga_8x8, font_vga_8x16;
const struct font_desc *find_font(const char *name);
const struct font_desc *get_default_font(int xres, int yres, u32 font_w, u32 font_h);
}

#endif
