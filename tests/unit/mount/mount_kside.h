// The mount tests' kernel side: the mount calls as user space makes them,
// and the stand-ins those calls need beyond the path tests' (fs_path).
#pragma once

#include "../fs_path/path_kside.h"

extern "C" {
void host_user_fault_range(const void *start, unsigned long len);
void host_user_fault_clear();
}

int mt_mount(const char *dev, const char *dir, const char *type, unsigned long flags,
	     const void *data = nullptr);
int mt_umount(const char *name, int flags);
int mt_pivot_root(const char *new_root, const char *put_old);
// The options page mount(2) copies: 0 with its first bytes in out, or the error.
int mt_copy_options(const void *data, char *out, int len);
// The mount limit of every namespace.
void mt_set_mount_max(int max);
// Mounts in the caller's namespace.
int mt_ns_mounts(void);
// The task's root and working directory back at its namespace's root.
void mt_root_to_ns_root(void);
// Mounts in a private copy of the tree at path (collect_mounts), dropped again.
int mt_collect_count(const char *path);
// 0 when clone_private_mount of path gives a private mount in no namespace.
int mt_clone_private(const char *path);
// Detach every mount on the dentry at path, as its removal does.
int mt_detach_mounts(const char *path);
// 1 when the super block under path is read-only.
int mt_sb_readonly(const char *path);
