// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel-side half of the kernfs tests: a hierarchy with files whose
 * callbacks record what they did, and opens through the real file
 * operations on hand-made inodes, dentries and files (no super block). The
 * tests see nodes and open files as opaque records through the kfx_ calls.
 */
#include <asm/page.h>
#include <norva/dcache.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/kernfs.h>
#include <norva/mm.h>
#include <norva/poll.h>
#include <norva/radix-tree.h>
#include <norva/sched.h>
#include <norva/sched/task.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <host_services.h>

#include "../../../fs/kernfs/kernfs-internal.h"


static char trace_buf[4096];

static __printf(1, 2) void trace(const char *fmt, ...)
{
	size_t used = strlen(trace_buf);
	va_list args;
	va_start(args, fmt);
	vsnprintf(trace_buf + used, sizeof(trace_buf) - used, fmt, args);
	va_end(args);
	used = strlen(trace_buf);
	if (used + 1 < sizeof(trace_buf))
		strcat(trace_buf, ";");
}

/* ---- the owner's callbacks ---- */

static int kfx_seq_show(struct seq_file *sf, void *v)
{
	struct kernfs_open_file *of = (struct kernfs_open_file *)sf->private_;
	trace("show %s", of->kn->name);
	seq_printf(sf, "text of %s\n", of->kn->name);
	return 0;
}

static ssize_t kfx_write(struct kernfs_open_file *of, char *buf, size_t bytes, loff_t off)
{
	/* The buffer is terminated after the bytes given. */
	trace("write %s %zu nul=%d", of->kn->name, bytes, buf[bytes] == '\0');
	return bytes;
}

static ssize_t kfx_read(struct kernfs_open_file *of, char *buf, size_t bytes, loff_t off)
{
	static const char text[] = "raw";
	if (off >= 3)
		return 0;
	size_t n = min_t(size_t, bytes, 3 - off);
	memcpy(buf, text + off, n);
	return n;
}

static void kfx_release(struct kernfs_open_file *of)
{
	trace("release %s", of->kn->name);
}

static const struct kernfs_ops kfx_seq_ops = {
	.release = kfx_release,
	.seq_show = kfx_seq_show,
	.write = kfx_write,
};

static const struct kernfs_ops kfx_wo_ops = {
	.write = kfx_write,
};

static const struct kernfs_ops kfx_raw_ops = {
	.read = kfx_read,
	.atomic_write_len = 64,
	.write = kfx_write,
};

extern "C" {

/* ---- the one task, which never waits: nothing is contended here ---- */

struct task_struct *get_current(void) { return &init_task; }
void schedule(void) { BUG(); }
int wake_up_process(struct task_struct *tsk)
{
	BUG_ON(tsk != &init_task);
	return 0;
}
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags) { BUG(); }

const char *kfx_trace(void) { return trace_buf; }
void kfx_trace_clear(void) { trace_buf[0] = '\0'; }
int kfx_pump(void) { return host_workqueue_pump(100); }

void kfx_boot(void)
{
	static bool booted;
	if (booted)
		return;
	booted = true;
	radix_tree_init();
	seq_file_init();
	kernfs_init();
}

struct kernfs_root *kfx_root(unsigned int flags)
{
	return kernfs_create_root(nullptr, flags, nullptr);
}

struct kernfs_node *kfx_root_node(struct kernfs_root *root) { return root->kn; }
void kfx_destroy(struct kernfs_root *root) { kernfs_destroy_root(root); }

/* The node, or NULL with the error in *err. */
static struct kernfs_node *kfx_result(struct kernfs_node *kn, int *err)
{
	*err = IS_ERR(kn) ? (int)PTR_ERR(kn) : 0;
	return IS_ERR(kn) ? nullptr : kn;
}

struct kernfs_node *kfx_dir(struct kernfs_node *parent, const char *name, int *err)
{
	return kfx_result(kernfs_create_dir(parent, name, 0755, nullptr), err);
}

struct kernfs_node *kfx_file(struct kernfs_node *parent, const char *name, int raw, int *err)
{
	return kfx_result(__kernfs_create_file(parent, name, 0644, GLOBAL_ROOT_UID, GLOBAL_ROOT_GID, PAGE_SIZE,
					       raw == 2 ? &kfx_wo_ops : raw ? &kfx_raw_ops : &kfx_seq_ops, nullptr,
					       nullptr),
			  err);
}

struct kernfs_node *kfx_link(struct kernfs_node *parent, const char *name, struct kernfs_node *target, int *err)
{
	return kfx_result(kernfs_create_link(parent, name, target), err);
}

struct kernfs_node *kfx_find(struct kernfs_node *parent, const char *name)
{
	return kernfs_find_and_get(parent, name);
}

struct kernfs_node *kfx_walk(struct kernfs_node *parent, const char *path)
{
	return kernfs_walk_and_get_ns(parent, path, nullptr);
}

void kfx_get(struct kernfs_node *kn) { kernfs_get(kn); }
void kfx_put(struct kernfs_node *kn) { kernfs_put(kn); }
int kfx_count(struct kernfs_node *kn) { return atomic_read(&kn->count); }
bool kfx_get_active(struct kernfs_node *kn) { return kernfs_get_active(kn) != nullptr; }
void kfx_put_active(struct kernfs_node *kn) { kernfs_put_active(kn); }
void kfx_activate(struct kernfs_node *kn) { kernfs_activate(kn); }
void kfx_remove(struct kernfs_node *kn) { kernfs_remove(kn); }
int kfx_remove_by_name(struct kernfs_node *parent, const char *name) { return kernfs_remove_by_name(parent, name); }
bool kfx_remove_self(struct kernfs_node *kn) { return kernfs_remove_self(kn); }
bool kfx_linked(struct kernfs_node *kn) { return !RB_EMPTY_NODE(&kn->rb); }
unsigned int kfx_hash(const char *name) { return kernfs_name_hash(name, nullptr); }
unsigned int kfx_node_hash(struct kernfs_node *kn) { return kn->hash; }
unsigned int kfx_ino(struct kernfs_node *kn) { return kn->id.ino; }
unsigned long kfx_subdirs(struct kernfs_node *kn) { return kn->dir.subdirs; }

int kfx_rename(struct kernfs_node *kn, struct kernfs_node *parent, const char *name)
{
	return kernfs_rename_ns(kn, parent, name, nullptr);
}

int kfx_path(struct kernfs_node *to, struct kernfs_node *from, char *buf, size_t len)
{
	return kernfs_path_from_node(to, from, buf, len);
}

/* The children's names in tree order, joined by spaces. */
const char *kfx_children(struct kernfs_node *dir)
{
	static char buf[1024];
	buf[0] = '\0';
	nv::guard<struct mutex> g(&kernfs_mutex);
	for (struct rb_node *n = rb_first(&dir->dir.children); n; n = rb_next(n)) {
		if (buf[0])
			strlcat(buf, " ", sizeof(buf));
		strlcat(buf, rb_entry(n, struct kernfs_node, rb)->name, sizeof(buf));
	}
	return buf;
}

/* ---- opens of a file node through the file operations ---- */

struct kfx_of {
	struct inode inode;
	struct dentry dentry;
	struct file file;
};

struct kfx_of *kfx_open(struct kernfs_node *kn, bool write, int *err)
{
	struct kfx_of *o = (struct kfx_of *)kzalloc(sizeof(*o), GFP_KERNEL);
	o->inode.i_private = kn;
	o->inode.i_mode = kn->mode;
	o->inode.i_size = kn->attr.size;
	o->dentry.d_inode = &o->inode;
	o->file.f_path.dentry = &o->dentry;
	o->file.f_inode = &o->inode;
	o->file.f_mode = FM_READ | (write ? FM_WRITE : 0);
	/* The inode holds a reference on its node, as kernfs_get_inode's does. */
	kernfs_get(kn);
	*err = kernfs_file_fops.open(&o->inode, &o->file);
	if (*err) {
		kernfs_put(kn);
		kfree(o);
		return nullptr;
	}
	return o;
}

ssize_t kfx_read_at(struct kfx_of *o, char *buf, size_t len, long long pos)
{
	loff_t p = pos;
	return kernfs_file_fops.read(&o->file, (char __user *)buf, len, &p);
}

ssize_t kfx_write_buf(struct kfx_of *o, const char *buf, size_t len)
{
	loff_t p = 0;
	return kernfs_file_fops.write(&o->file, (const char __user *)buf, len, &p);
}

unsigned int kfx_poll(struct kfx_of *o)
{
	return kernfs_file_fops.poll(&o->file, nullptr);
}

void kfx_close(struct kfx_of *o)
{
	kernfs_file_fops.release(&o->inode, &o->file);
	kernfs_put((struct kernfs_node *)o->inode.i_private);
	kfree(o);
}

void kfx_notify(struct kernfs_node *kn) { kernfs_notify(kn); }

} /* extern "C" */
