// SPDX-License-Identifier: GPL-2.0
/*
 * Replaced by the real one when mounts on a removed directory can be
 * detached: until then such a mount stays where it is.
 */
#include <norva/dcache.h>
#include <norva/mount.h>

extern "C" {
__weak void __detach_mounts(struct dentry *dentry) {}
} /* extern "C" */
