// SPDX-License-Identifier: GPL-2.0
/*
 * Inode dirtying, the least of it: the dirty state bits are kept on the
 * inode, but there are no backing devices with writeback lists and no
 * flusher yet, so nothing is queued. Writing an inode out synchronously
 * calls the file system's write_inode.
 */
#include <norva/export.h>
#include <norva/fs.h>
#include "internal.h"

extern "C" {

void __mark_inode_dirty(struct inode *inode, int flags)
{
	struct super_block *sb = inode->i_sb;

	if (flags & (I_DIRTY_INODE | I_DIRTY_TIME)) {
		if (sb->s_op->dirty_inode)
			sb->s_op->dirty_inode(inode, flags);
	}
	/* Timestamps are covered by a full metadata dirtying. */
	if (flags & I_DIRTY_INODE)
		flags &= ~I_DIRTY_TIME;

	spin_lock(&inode->i_lock);
	if ((inode->i_state & flags) != flags) {
		if (flags & I_DIRTY_INODE)
			inode->i_state &= ~I_DIRTY_TIME;
		if (!((inode->i_state & I_DIRTY_INODE) && (flags & I_DIRTY_TIME)))
			inode->i_state |= flags;
		if (!(inode->i_state & INODE_DIRTY_ALL & ~I_DIRTY_TIME) || !inode->dirtied_when)
			inode->dirtied_when = 1;
	}
	spin_unlock(&inode->i_lock);
}
EXPORT_SYMBOL(__mark_inode_dirty);

/* No writeback lists exist: an inode is never on one. */
void inode_io_list_del(struct inode *inode)
{
	list_del_init(&inode->i_io_list);
}

/* Writes a dirty inode's metadata through the file system; 0 or its error. */
int write_inode_now(struct inode *inode, int sync)
{
	struct super_block *sb = inode->i_sb;
	unsigned int dirty;
	int ret = 0;

	spin_lock(&inode->i_lock);
	dirty = inode->i_state & INODE_DIRTY_ALL;
	inode->i_state &= ~INODE_DIRTY_ALL;
	spin_unlock(&inode->i_lock);

	if ((dirty & (I_DIRTY_INODE | I_DIRTY_TIME)) && sb->s_op->write_inode)
		ret = sb->s_op->write_inode(inode, NULL);
	return ret;
}
EXPORT_SYMBOL(write_inode_now);

} /* extern "C" */
