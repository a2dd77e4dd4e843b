// SPDX-License-Identifier: GPL-2.0
/* MAC address parsing. */
#include <norva/ctype.h>
#include <norva/export.h>
#include <norva/hexdump.h>
#include <norva/net_utils.h>

extern "C" bool mac_pton(const char *s, u8 *mac)
{
	/*
	 * Validate everything before storing anything. A NUL is neither a
	 * digit nor ':', so a short text is refused without reading past it.
	 */
	for (int i = 0; i < ETH_ALEN; i++) {
		if (!isxdigit(s[i * 3]) || !isxdigit(s[i * 3 + 1]))
			return false;
		if (i != ETH_ALEN - 1 && s[i * 3 + 2] != ':')
			return false;
	}
	for (int i = 0; i < ETH_ALEN; i++)
		mac[i] = (u8)((hex_to_bin(s[i * 3]) << 4) | hex_to_bin(s[i * 3 + 1]));
	return true;
}
EXPORT_SYMBOL(mac_pton);
