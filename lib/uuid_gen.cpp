// SPDX-License-Identifier: GPL-2.0
/* Generation of version-4 UUIDs and GUIDs. */
#include <norva/export.h>
#include <norva/random.h>
#include <norva/uuid.h>

/* The variant bits 10 in byte 8 (the two high bits). */
static inline void set_variant(u8 b[16])
{
	b[8] = (b[8] & 0x3f) | 0x80;
}

/* Version 4 in the high nibble of a byte. */
static inline void set_version4(u8 *byte)
{
	*byte = (*byte & 0x0f) | 0x40;
}

extern "C" void generate_random_uuid(unsigned char uuid[16])
{
	get_random_bytes(uuid, 16);
	set_version4(&uuid[6]);
	set_variant(uuid);
}
EXPORT_SYMBOL(generate_random_uuid);

/* A GUID keeps its third group little-endian, so the version sits in byte 7. */
extern "C" void guid_gen(guid_t *lu)
{
	prandom_bytes(lu->b, 16);
	set_variant(lu->b);
	set_version4(&lu->b[7]);
}
EXPORT_SYMBOL_GPL(guid_gen);

extern "C" void uuid_gen(uuid_t *bu)
{
	prandom_bytes(bu->b, 16);
	set_variant(bu->b);
	set_version4(&bu->b[6]);
}
EXPORT_SYMBOL_GPL(uuid_gen);
