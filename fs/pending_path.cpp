// SPDX-License-Identifier: GPL-2.0
/*
 * Temporary stand-ins for the file-system object calls the path code
 * makes, until the dentry cache, inode cache, super blocks, pins and file
 * table land (each replaced by the real one): allocations fail, lookups
 * find nothing, releases do nothing. Nothing at boot reaches them yet.
 */
#include <norva/fs.h>
#include <norva/dcache.h>
#include <norva/file.h>
#include <norva/fdtable.h>
#include <norva/fs_pin.h>
#include <norva/namei.h>
#include <norva/errno.h>
#include <norva/err.h>


extern "C" {
void mnt_pin_kill(struct mount *m) {}
void pin_insert_group(struct fs_pin *pin, struct vfsmount *m, struct hlist_head *p) {}
}
