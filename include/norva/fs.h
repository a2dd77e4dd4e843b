/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Open files and paths. Only what the text formatter reads is declared so
 * far: a file's path and that path's directory entry.
 */
#ifndef _NORVA_FS_H
#define _NORVA_FS_H

#include <norva/dcache.h>

struct vfsmount;

struct path {
	struct vfsmount *mnt;
	struct dentry *dentry;
};

struct file {
	struct path f_path;
};

struct filename;

__BEGIN_DECLS
/* A path name record for a kernel string, or an error pointer; putname releases it. */
struct filename *getname_kernel(const char *name);
void putname(struct filename *name);
/* Releases now the files whose final close was deferred. */
void flush_delayed_fput(void);
__END_DECLS

#endif
