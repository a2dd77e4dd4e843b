/* SPDX-License-Identifier: GPL-2.0 */
/*
 * debugfs: a RAM-only file system in which kernel code publishes files for
 * debugging. Entries are made and removed only through these calls;
 * creation returns the new dentry (kept to remove the entry) or NULL.
 * Files made with debugfs_create_file are fenced against removal: once
 * debugfs_remove returns, none of the publisher's operations runs or will
 * start, except the release of files still open.
 */
#ifndef _NORVA_DEBUGFS_H
#define _NORVA_DEBUGFS_H

#include <norva/compiler.h>
#include <norva/types.h>

struct dentry;
struct device;
struct file;
struct file_operations;
struct seq_file;
struct vfsmount;

struct debugfs_blob_wrapper {
	void *data;
	unsigned long size;
};

struct debugfs_reg32 {
	const char *name;
	unsigned long offset;
};

struct debugfs_regset32 {
	const struct debugfs_reg32 *regs;
	int nregs;
	void __iomem *base;
};

typedef struct vfsmount *(*debugfs_automount_t)(struct dentry *, void *);

__BEGIN_DECLS

struct dentry *debugfs_lookup(const char *name, struct dentry *parent);
struct dentry *debugfs_create_file(const char *name, umode_t mode, struct dentry *parent, void *data,
				   const struct file_operations *fops);
struct dentry *debugfs_create_file_unsafe(const char *name, umode_t mode, struct dentry *parent, void *data,
					  const struct file_operations *fops);
struct dentry *debugfs_create_file_size(const char *name, umode_t mode, struct dentry *parent, void *data,
					const struct file_operations *fops, loff_t file_size);
struct dentry *debugfs_create_dir(const char *name, struct dentry *parent);
struct dentry *debugfs_create_symlink(const char *name, struct dentry *parent, const char *dest);
struct dentry *debugfs_create_automount(const char *name, struct dentry *parent, debugfs_automount_t f,
					void *data);
void debugfs_remove(struct dentry *dentry);
void debugfs_remove_recursive(struct dentry *dentry);
struct dentry *debugfs_rename(struct dentry *old_dir, struct dentry *old_dentry, struct dentry *new_dir,
			      const char *new_name);
bool debugfs_initialized(void);

/* The fence around a publisher's own operations. */
int debugfs_file_get(struct dentry *dentry);
void debugfs_file_put(struct dentry *dentry);
const struct file_operations *debugfs_real_fops(const struct file *filp);
ssize_t debugfs_attr_read(struct file *file, char __user *buf, size_t len, loff_t *ppos);
ssize_t debugfs_attr_write(struct file *file, const char __user *buf, size_t len, loff_t *ppos);

/*
 * A number file's operations from a get and a set callback (either may be
 * nullptr) and a print format: the libfs attribute calls inside the fence.
 */
#define DEFINE_DEBUGFS_ATTRIBUTE(__fops, __get, __set, __fmt)              \
	static int __fops##_open(struct inode *inode, struct file *file)  \
	{                                                                 \
		return simple_attr_open(inode, file, __get, __set, __fmt); \
	}                                                                 \
	static const struct file_operations __fops = {                    \
		.llseek = no_llseek,                                      \
		.read = debugfs_attr_read,                                \
		.write = debugfs_attr_write,                              \
		.open = __fops##_open,                                    \
		.release = simple_attr_release,                           \
	}

/* Value files. */
struct dentry *debugfs_create_u8(const char *name, umode_t mode, struct dentry *parent, u8 *value);
struct dentry *debugfs_create_u16(const char *name, umode_t mode, struct dentry *parent, u16 *value);
struct dentry *debugfs_create_u32(const char *name, umode_t mode, struct dentry *parent, u32 *value);
struct dentry *debugfs_create_u64(const char *name, umode_t mode, struct dentry *parent, u64 *value);
struct dentry *debugfs_create_ulong(const char *name, umode_t mode, struct dentry *parent, unsigned long *value);
struct dentry *debugfs_create_x8(const char *name, umode_t mode, struct dentry *parent, u8 *value);
struct dentry *debugfs_create_x16(const char *name, umode_t mode, struct dentry *parent, u16 *value);
struct dentry *debugfs_create_x32(const char *name, umode_t mode, struct dentry *parent, u32 *value);
struct dentry *debugfs_create_x64(const char *name, umode_t mode, struct dentry *parent, u64 *value);
struct dentry *debugfs_create_size_t(const char *name, umode_t mode, struct dentry *parent, size_t *value);
struct dentry *debugfs_create_atomic_t(const char *name, umode_t mode, struct dentry *parent, atomic_t *value);
struct dentry *debugfs_create_bool(const char *name, umode_t mode, struct dentry *parent, bool *value);
struct dentry *debugfs_create_blob(const char *name, umode_t mode, struct dentry *parent,
				   struct debugfs_blob_wrapper *blob);
struct dentry *debugfs_create_regset32(const char *name, umode_t mode, struct dentry *parent,
				       struct debugfs_regset32 *regset);
void debugfs_print_regs32(struct seq_file *s, const struct debugfs_reg32 *regs, int nregs, void __iomem *base,
			  const char *prefix);
struct dentry *debugfs_create_u32_array(const char *name, umode_t mode, struct dentry *parent, u32 *array,
					u32 elements);
struct dentry *debugfs_create_devm_seqfile(struct device *dev, const char *name, struct dentry *parent,
					   int (*read_fn)(struct seq_file *s, void *data));
ssize_t debugfs_read_file_bool(struct file *file, char __user *user_buf, size_t count, loff_t *ppos);
ssize_t debugfs_write_file_bool(struct file *file, const char __user *user_buf, size_t count, loff_t *ppos);

__END_DECLS

#endif /* _NORVA_DEBUGFS_H */
