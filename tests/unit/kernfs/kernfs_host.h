// The kernel-side calls of the kernfs tests (kernfs_kside.cpp): nodes,
// roots and open files are opaque records here.
#ifndef KERNFS_HOST_H
#define KERNFS_HOST_H

#ifndef NORVA_VIEW_CHECK
#include <cstddef>
#include <sys/types.h>
#endif

struct kernfs_root;
struct kernfs_node;
struct kfx_of;

extern "C" {
void kfx_boot(void);
// Events the callbacks record ("show NAME", "write NAME BYTES nul=1", "release NAME").
const char *kfx_trace(void);
void kfx_trace_clear(void);
int kfx_pump(void);

kernfs_root *kfx_root(unsigned int flags);
kernfs_node *kfx_root_node(kernfs_root *root);
void kfx_destroy(kernfs_root *root);

// The new node, or NULL with the error in *err.
kernfs_node *kfx_dir(kernfs_node *parent, const char *name, int *err);
// kind 0: a text file (seq_show, write, release); 1: a raw one (read, and write
// with atomic_write_len 64); 2: write only.
kernfs_node *kfx_file(kernfs_node *parent, const char *name, int kind, int *err);
kernfs_node *kfx_link(kernfs_node *parent, const char *name, kernfs_node *target, int *err);

kernfs_node *kfx_find(kernfs_node *parent, const char *name);
kernfs_node *kfx_walk(kernfs_node *parent, const char *path);
void kfx_get(kernfs_node *kn);
void kfx_put(kernfs_node *kn);
int kfx_count(kernfs_node *kn);
bool kfx_get_active(kernfs_node *kn);
void kfx_put_active(kernfs_node *kn);
void kfx_activate(kernfs_node *kn);
void kfx_remove(kernfs_node *kn);
int kfx_remove_by_name(kernfs_node *parent, const char *name);
bool kfx_remove_self(kernfs_node *kn);
bool kfx_linked(kernfs_node *kn);
unsigned int kfx_hash(const char *name);
unsigned int kfx_node_hash(kernfs_node *kn);
unsigned int kfx_ino(kernfs_node *kn);
unsigned long kfx_subdirs(kernfs_node *kn);
int kfx_rename(kernfs_node *kn, kernfs_node *parent, const char *name);
int kfx_path(kernfs_node *to, kernfs_node *from, char *buf, size_t len);
const char *kfx_children(kernfs_node *dir);

// An open of a file node through the file operations; NULL with the error in *err.
kfx_of *kfx_open(kernfs_node *kn, bool write, int *err);
ssize_t kfx_read_at(kfx_of *o, char *buf, size_t len, long long pos);
ssize_t kfx_write_buf(kfx_of *o, const char *buf, size_t len);
unsigned int kfx_poll(kfx_of *o);
void kfx_close(kfx_of *o);
void kfx_notify(kernfs_node *kn);
}

#endif
