/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Directory entries: a name and the parent link (the root is its own
 * parent). Only what the text formatter reads is declared so far.
 */
#ifndef _NORVA_DCACHE_H
#define _NORVA_DCACHE_H

#include <norva/types.h>

struct qstr {
	u32 hash;
	u32 len;
	const unsigned char *name;
};

struct dentry {
	struct dentry *d_parent;
	struct qstr d_name;
};

#endif
