// SPDX-License-Identifier: GPL-2.0
/* The file-handle part of the notification groups' fdinfo lines. */
#include <norva/exportfs.h>
#include <norva/printk.h>
#include <norva/seq_file.h>
#include "fsnotify.h"

void fsnotify_show_fdinfo_fhandle(struct seq_file *m, struct inode *inode)
{
	/* A handle's body, word-aligned as the encoders write it. */
	alignas(u32) u8 fh[MAX_HANDLE_SZ];
	int size = MAX_HANDLE_SZ >> 2;
	int ret = exportfs_encode_inode_fh(inode, (struct fid *)fh, &size, nullptr);

	if (ret < 0 || ret == FILEID_INVALID) {
		static bool warned;

		if (!warned) {
			warned = true;
			pr_warn("Can't encode file handler for inotify: %d\n", ret);
		}
		return;
	}
	seq_printf(m, "fhandle-bytes:%x fhandle-type:%x f_handle:", size << 2, ret);
	for (int i = 0; i < size << 2; i++)
		seq_printf(m, "%02x", (int)fh[i]);
}
