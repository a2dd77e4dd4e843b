/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Character devices.
 *
 * A driver reserves a region of device numbers (register_chrdev_region,
 * alloc_chrdev_region), then adds a cdev with its file operations for a
 * range of numbers (cdev_add). Opening a character special file runs
 * chrdev_open (the inode's default operations, def_chr_fops), which finds
 * the cdev of the inode's number, caches it in the inode and switches the
 * file to the driver's operations.
 */
#ifndef _NORVA_CDEV_H
#define _NORVA_CDEV_H

#include <norva/compiler.h>
#include <norva/kref.h>
#include <norva/list.h>
#include <norva/types.h>

struct file_operations;
struct inode;
struct file;
struct module;
struct seq_file;

#define CHRDEV_MAJOR_MAX 512
#define CHRDEV_MAJOR_HASH_SIZE 255
/* Dynamic majors: 254 down to 234, then 511 down to 384. */
#define CHRDEV_MAJOR_DYN_END 234
#define CHRDEV_MAJOR_DYN_EXT_START 511
#define CHRDEV_MAJOR_DYN_EXT_END 384

struct cdev {
	/*
	 * Reference count; the last put runs release (detach the inodes, then
	 * free a cdev_alloc'ed cdev).
	 */
	struct kref kref;
	void (*release)(struct cdev *p);
	struct module *owner;
	const struct file_operations *ops;
	struct list_head list; /* inodes pointing here, guarded by cdev_lock */
	dev_t dev;
	unsigned int count;
};

__BEGIN_DECLS

extern const struct file_operations def_chr_fops;

int register_chrdev_region(dev_t from, unsigned count, const char *name);
int alloc_chrdev_region(dev_t *dev, unsigned baseminor, unsigned count, const char *name);
void unregister_chrdev_region(dev_t from, unsigned count);
/* 0 (fixed major), the chosen major (major 0) or a negative error. */
int __register_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
		      const char *name, const struct file_operations *fops);
void __unregister_chrdev(unsigned int major, unsigned int baseminor, unsigned int count,
			 const char *name);

void cdev_init(struct cdev *cdev, const struct file_operations *fops);
struct cdev *cdev_alloc(void);
int cdev_add(struct cdev *p, dev_t dev, unsigned count);
void cdev_del(struct cdev *p);
/* Drops a reference taken by an open (the final file release). */
void cdev_put(struct cdev *p);

int chrdev_open(struct inode *inode, struct file *filp);
void cd_forget(struct inode *inode);
void chrdev_show(struct seq_file *f, off_t offset);
void chrdev_init(void);

__END_DECLS

static inline int register_chrdev(unsigned int major, const char *name,
				  const struct file_operations *fops)
{
	return __register_chrdev(major, 0, 256, name, fops);
}

static inline void unregister_chrdev(unsigned int major, const char *name)
{
	__unregister_chrdev(major, 0, 256, name);
}

#endif /* _NORVA_CDEV_H */
