/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Anonymous files: kernel objects handed to user space as descriptors with
 * no file of their own. They share one inode of the internal
 * "anon_inodefs"; each file has a fresh dentry named after the object's
 * kind, shown as "anon_inode:<name>".
 */
#ifndef _NORVA_ANON_INODES_H
#define _NORVA_ANON_INODES_H

#include <norva/compiler.h>

struct file;
struct file_operations;

__BEGIN_DECLS
/* A new open file with fops and priv; only the access mode and O_NONBLOCK of flags are kept. */
struct file *anon_inode_getfile(const char *name, const struct file_operations *fops, void *priv,
				int flags);
/* The same, installed in a new descriptor (O_CLOEXEC of flags applies to it). */
int anon_inode_getfd(const char *name, const struct file_operations *fops, void *priv, int flags);
__END_DECLS

#endif /* _NORVA_ANON_INODES_H */
