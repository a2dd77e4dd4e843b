/* SPDX-License-Identifier: GPL-2.0 */
/* The proc file system: what other subsystems register in it. */
#ifndef _NORVA_PROC_FS_H
#define _NORVA_PROC_FS_H

#include <norva/compiler.h>
#include <norva/stddef.h>
#include <norva/types.h>
#include <norva/uidgid.h>

struct file;
struct file_operations;
struct inode;
struct pid_namespace;
struct proc_dir_entry;
struct seq_file;
struct seq_operations;
struct tty_driver;

/* Parsed-write hook of an entry: the whole NUL-terminated user text. */
typedef int (*proc_write_t)(struct file *, char *, size_t);

/* Levels of the "hidepid=" mount option. */
enum {
	HIDEPID_OFF = 0,
	HIDEPID_NO_ACCESS = 1,
	HIDEPID_INVISIBLE = 2,
};

struct task_struct;

__BEGIN_DECLS
void proc_root_init(void);

struct proc_dir_entry *proc_symlink(const char *name, struct proc_dir_entry *parent,
				    const char *dest);
struct proc_dir_entry *_proc_mkdir(const char *name, umode_t mode, struct proc_dir_entry *parent,
				   void *data, bool force_lookup);
struct proc_dir_entry *proc_mkdir_data(const char *name, umode_t mode,
				       struct proc_dir_entry *parent, void *data);
struct proc_dir_entry *proc_mkdir_mode(const char *name, umode_t mode,
				       struct proc_dir_entry *parent);
struct proc_dir_entry *proc_mkdir(const char *name, struct proc_dir_entry *parent);
struct proc_dir_entry *proc_create_mount_point(const char *name);
struct proc_dir_entry *proc_create_data(const char *name, umode_t mode,
					struct proc_dir_entry *parent,
					const struct file_operations *proc_fops, void *data);
struct proc_dir_entry *proc_create(const char *name, umode_t mode, struct proc_dir_entry *parent,
				   const struct file_operations *proc_fops);
struct proc_dir_entry *proc_create_seq_private(const char *name, umode_t mode,
					       struct proc_dir_entry *parent,
					       const struct seq_operations *ops,
					       unsigned int state_size, void *data);
struct proc_dir_entry *proc_create_single_data(const char *name, umode_t mode,
					       struct proc_dir_entry *parent,
					       int (*show)(struct seq_file *, void *), void *data);

void proc_set_size(struct proc_dir_entry *de, loff_t size);
void proc_set_user(struct proc_dir_entry *de, kuid_t uid, kgid_t gid);
void *PDE_DATA(const struct inode *inode);
void *proc_get_parent_data(const struct inode *inode);

void remove_proc_entry(const char *name, struct proc_dir_entry *parent);
int remove_proc_subtree(const char *name, struct proc_dir_entry *parent);
void proc_remove(struct proc_dir_entry *de);

/* Drops a released task's cached /proc directories in every namespace. */
void proc_flush_task(struct task_struct *task);

/* The PID namespace's internal mount, made when its process 1 is allocated. */
int pid_ns_prepare_proc(struct pid_namespace *ns);
void pid_ns_release_proc(struct pid_namespace *ns);

/* The driver's file in "tty/driver" (when it has a proc_show operation). */
void proc_tty_register_driver(struct tty_driver *driver);
void proc_tty_unregister_driver(struct tty_driver *driver);
__END_DECLS

#define proc_create_seq(name, mode, parent, ops) \
	proc_create_seq_private(name, mode, parent, ops, 0, NULL)
#define proc_create_single(name, mode, parent, show) \
	proc_create_single_data(name, mode, parent, show, NULL)

#endif /* _NORVA_PROC_FS_H */
