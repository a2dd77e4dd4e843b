/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Directory reading: the context a file system's iterate operation
 * reports entries to, one dir_emit per entry, from the position pos.
 *
 *   if (!dir_emit(ctx, name, len, ino, type)) return 0;   the caller is full
 *   ctx->pos++;
 */
#ifndef _NORVA_READDIR_H
#define _NORVA_READDIR_H

#include <norva/fs.h>
#include <norva/spinlock.h>

struct dir_context {
	filldir_t actor;
	loff_t pos;
};

/* Entry types: the file-type bits of the mode shifted right by 12. */
#define DT_UNKNOWN 0
#define DT_FIFO 1
#define DT_CHR 2
#define DT_DIR 4
#define DT_BLK 6
#define DT_REG 8
#define DT_LNK 10
#define DT_SOCK 12
#define DT_WHT 14

struct norva_dirent;
struct norva_dirent64;

__BEGIN_DECLS
/* Runs the directory's iteration under its inode lock from the file position. */
int iterate_dir(struct file *file, struct dir_context *ctx);
/* 0, or -EIO for a name a file system must not produce (empty, or with a "/"). */
int verify_dirent_name(const char *name, int len);
long ksys_getdents64(unsigned int fd, struct norva_dirent64 __user *dirent, unsigned int count);
long sys_getdents64(unsigned int fd, struct norva_dirent64 __user *dirent, unsigned int count);
long sys_getdents(unsigned int fd, struct norva_dirent __user *dirent, unsigned int count);
__END_DECLS

static inline bool dir_emit(struct dir_context *ctx, const char *name, int namelen, u64 ino,
			    unsigned type)
{
	return ctx->actor(ctx, name, namelen, ctx->pos, ino, type) == 0;
}

/* The parent's inode number, read under the dentry's lock against a move. */
static inline u64 parent_ino(struct dentry *dentry)
{
	u64 res;

	spin_lock(&dentry->d_lock);
	res = dentry->d_parent->d_inode->i_ino;
	spin_unlock(&dentry->d_lock);
	return res;
}

static inline bool dir_emit_dot(struct file *file, struct dir_context *ctx)
{
	return ctx->actor(ctx, ".", 1, ctx->pos, file->f_path.dentry->d_inode->i_ino, DT_DIR) == 0;
}

static inline bool dir_emit_dotdot(struct file *file, struct dir_context *ctx)
{
	return ctx->actor(ctx, "..", 2, ctx->pos, parent_ino(file->f_path.dentry), DT_DIR) == 0;
}

/* "." at position 0 and ".." at 1; false when the caller is full. */
static inline bool dir_emit_dots(struct file *file, struct dir_context *ctx)
{
	if (ctx->pos == 0) {
		if (!dir_emit_dot(file, ctx))
			return false;
		ctx->pos = 1;
	}
	if (ctx->pos == 1) {
		if (!dir_emit_dotdot(file, ctx))
			return false;
		ctx->pos = 2;
	}
	return true;
}

#endif
