/* SPDX-License-Identifier: GPL-2.0 */
/*
 * 16-byte UUIDs and GUIDs. A UUID is stored in the order it is written; a
 * GUID stores its first three groups little-endian. The text form is
 * 8-4-4-4-12 hexadecimal digits (36 characters).
 */
#ifndef _NORVA_UUID_H
#define _NORVA_UUID_H

#include <norva/compiler.h>
#include <norva/types.h>

#define UUID_SIZE 16
#define UUID_STRING_LEN 36

typedef struct {
	u8 b[UUID_SIZE];
} guid_t;

typedef struct {
	u8 b[UUID_SIZE];
} uuid_t;

static_assert(sizeof(guid_t) == 16 && sizeof(uuid_t) == 16);

__BEGIN_DECLS

extern const guid_t guid_null;
extern const uuid_t uuid_null;
/* Text byte pair i goes to byte index[i]. */
extern const u8 guid_index[16];
extern const u8 uuid_index[16];

/* Version 4 from the random-number generator (variant bits 10). */
void generate_random_uuid(unsigned char uuid[16]);
/* The same from the fast non-cryptographic generator: not for secrets. */
void guid_gen(guid_t *u);
void uuid_gen(uuid_t *u);

/* True when the first 36 characters have the text form. */
bool uuid_is_valid(const char *uuid);
/* 0, or -EINVAL when the text is not valid. */
[[nodiscard]] int guid_parse(const char *uuid, guid_t *u);
[[nodiscard]] int uuid_parse(const char *uuid, uuid_t *u);

__END_DECLS

static inline bool guid_equal(const guid_t *a, const guid_t *b)
{
	return __builtin_memcmp(a, b, sizeof(guid_t)) == 0;
}

static inline bool guid_is_null(const guid_t *g)
{
	return guid_equal(g, &guid_null);
}

static inline bool uuid_equal(const uuid_t *a, const uuid_t *b)
{
	return __builtin_memcmp(a, b, sizeof(uuid_t)) == 0;
}

static inline bool uuid_is_null(const uuid_t *u)
{
	return uuid_equal(u, &uuid_null);
}

#endif /* _NORVA_UUID_H */
