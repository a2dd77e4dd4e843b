/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The SHA-1 compression function: one 64-byte block into a 5-word digest.
 * Padding and length encoding are the caller's.
 */
#ifndef _NORVA_CRYPTOHASH_H
#define _NORVA_CRYPTOHASH_H

#include <norva/compiler.h>
#include <norva/types.h>

#define SHA_DIGEST_WORDS 5
#define SHA_MESSAGE_BYTES (512 / 8)
#define SHA_WORKSPACE_WORDS 16

__BEGIN_DECLS
void sha_init(__u32 *buf);
/*
 * The workspace is left holding message-derived words: callers that hash
 * secrets clear it themselves.
 */
void sha_transform(__u32 *digest, const char *data, __u32 *W);
__END_DECLS

#endif
