// SPDX-License-Identifier: GPL-2.0
/* UUID and GUID validation and parsing. */
#include <norva/ctype.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/hexdump.h>
#include <norva/uuid.h>

extern "C" {
const guid_t guid_null = {};
EXPORT_SYMBOL(guid_null);
const uuid_t uuid_null = {};
EXPORT_SYMBOL(uuid_null);

const u8 guid_index[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
EXPORT_SYMBOL(guid_index);
const u8 uuid_index[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
EXPORT_SYMBOL(uuid_index);
}

extern "C" bool uuid_is_valid(const char *uuid)
{
	/* A NUL is neither a digit nor '-', so a short text stops the scan. */
	for (unsigned int i = 0; i < UUID_STRING_LEN; i++) {
		if (i == 8 || i == 13 || i == 18 || i == 23) {
			if (uuid[i] != '-')
				return false;
		} else if (!isxdigit(uuid[i])) {
			return false;
		}
	}
	return true;
}
EXPORT_SYMBOL(uuid_is_valid);

static int __uuid_parse(const char *uuid, u8 b[16], const u8 ei[16])
{
	/* Where each byte pair starts in the text. */
	static const u8 si[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

	if (!uuid_is_valid(uuid))
		return -EINVAL;
	for (unsigned int i = 0; i < 16; i++) {
		int hi = hex_to_bin(uuid[si[i]]);
		int lo = hex_to_bin(uuid[si[i] + 1]);
		b[ei[i]] = (u8)((hi << 4) | lo);
	}
	return 0;
}

extern "C" int guid_parse(const char *uuid, guid_t *u)
{
	return __uuid_parse(uuid, u->b, guid_index);
}
EXPORT_SYMBOL(guid_parse);

extern "C" int uuid_parse(const char *uuid, uuid_t *u)
{
	return __uuid_parse(uuid, u->b, uuid_index);
}
EXPORT_SYMBOL(uuid_parse);
