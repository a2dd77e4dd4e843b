/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Tunables: tables of named entries registered at slash-separated paths of
 * one directory tree (later shown as /proc/sys). A table is an array of
 * entries ended by one with a null procname; each entry's handler converts
 * between text and the value at data.
 */
#ifndef _NORVA_SYSCTL_H
#define _NORVA_SYSCTL_H

#include <norva/atomic.h>
#include <norva/compiler.h>
#include <norva/rbtree.h>
#include <norva/types.h>
#include <norva/wait.h>

struct ctl_table;
struct ctl_table_header;
struct ctl_table_root;
struct ctl_table_set;
struct ctl_dir;
struct completion;

typedef int proc_handler(struct ctl_table *ctl, int write, void __user *buffer, size_t *lenp,
			 loff_t *ppos);

/* A change counter that pollers of an entry wait on. */
struct ctl_table_poll {
	atomic_t event;
	wait_queue_head_t wait;
};

struct ctl_table {
	const char *procname;
	void *data;
	int maxlen;
	umode_t mode;
	struct ctl_table *child; /* a nested table (path-list registration only) */
	::proc_handler *proc_handler;
	struct ctl_table_poll *poll;
	void *extra1;
	void *extra2;
};

/* One entry of a directory's name tree; node i belongs to entry i of the header. */
struct ctl_node {
	struct rb_node node;
	struct ctl_table_header *header;
};

/* One registration (or a directory's own header). */
struct ctl_table_header {
	union {
		struct {
			struct ctl_table *ctl_table;
			int used;  /* operations inside an entry */
			int count; /* references to the memory */
			int nreg;  /* registration references */
		};
		struct rcu_head rcu;
	};
	struct completion *unregistering;
	struct ctl_table *ctl_table_arg;
	struct ctl_table_root *root;
	struct ctl_table_set *set;
	struct ctl_dir *parent;
	struct ctl_node *node;
	struct hlist_head inodes;
};

struct ctl_dir {
	struct ctl_table_header header;
	struct rb_root root;
};

struct ctl_table_set {
	int (*is_seen)(struct ctl_table_set *set);
	struct ctl_dir dir;
};

struct ctl_table_root {
	struct ctl_table_set default_set;
	struct ctl_table_set *(*lookup)(struct ctl_table_root *root);
	void (*set_ownership)(struct ctl_table_header *head, struct ctl_table *table, uid_t *uid,
			      gid_t *gid);
	int (*permissions)(struct ctl_table_header *head, struct ctl_table *table);
};

/* One directory name of a registration path; the list ends with a null procname. */
struct ctl_path {
	const char *procname;
};

__BEGIN_DECLS

extern struct ctl_table_root sysctl_table_root;
/* Registered as a directory's table, it keeps the directory empty for good. */
extern struct ctl_table sysctl_mount_point[];

struct ctl_table_header *__register_sysctl_table(struct ctl_table_set *set, const char *path,
						 struct ctl_table *table);
struct ctl_table_header *__register_sysctl_paths(struct ctl_table_set *set,
						 const struct ctl_path *path,
						 struct ctl_table *table);
struct ctl_table_header *register_sysctl(const char *path, struct ctl_table *table);
struct ctl_table_header *register_sysctl_paths(const struct ctl_path *path,
					       struct ctl_table *table);
struct ctl_table_header *register_sysctl_table(struct ctl_table *table);
void unregister_sysctl_table(struct ctl_table_header *header);

void setup_sysctl_set(struct ctl_table_set *set, struct ctl_table_root *root,
		      int (*is_seen)(struct ctl_table_set *));
void retire_sysctl_set(struct ctl_table_set *set);

/* Registers the base tables (kernel, vm, fs, debug, dev) when /proc/sys is made. */
int sysctl_init(void);
/* Tells the pollers of an entry that its value changed. */
void proc_sys_poll_notify(struct ctl_table_poll *poll);

/* The standard handlers. */
proc_handler proc_dostring;
proc_handler proc_dointvec;
proc_handler proc_douintvec;
proc_handler proc_dointvec_minmax;
proc_handler proc_douintvec_minmax;
proc_handler proc_dointvec_jiffies;
proc_handler proc_dointvec_userhz_jiffies;
proc_handler proc_dointvec_ms_jiffies;
proc_handler proc_doulongvec_minmax;
proc_handler proc_doulongvec_ms_jiffies_minmax;
/* kernel/tainted: shows the taint mask; a write (CAP_SYS_ADMIN) adds its bits. */
proc_handler proc_taint;
/* A bitmap of maxlen bits behind the pointer at data, as bit numbers and ranges. */
proc_handler proc_do_large_bitmap;

/* What a numeric write at a non-zero file position does: parsed as at 0, warned, or ignored. */
#define SYSCTL_WRITES_LEGACY -1
#define SYSCTL_WRITES_WARN 0
#define SYSCTL_WRITES_STRICT 1
extern int sysctl_writes_strict;

__END_DECLS

#endif /* _NORVA_SYSCTL_H */
