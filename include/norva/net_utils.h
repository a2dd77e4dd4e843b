/* SPDX-License-Identifier: GPL-2.0 */
/* Parsing of network addresses from text. */
#ifndef _NORVA_NET_UTILS_H
#define _NORVA_NET_UTILS_H

#include <norva/compiler.h>
#include <norva/types.h>

#define ETH_ALEN 6

__BEGIN_DECLS
/*
 * Parses "XX:XX:XX:XX:XX:XX" (hexadecimal, either case) into 6 bytes; false,
 * with mac untouched, when the text is not of that form. Characters after
 * the 17th are ignored.
 */
bool mac_pton(const char *s, u8 *mac);
__END_DECLS

#endif /* _NORVA_NET_UTILS_H */
