// Kernel-side half of the RAS tests (see ras_host.h): a debugfs that
// records the entries made, and handles on the file through its operations
// (which do not use the inode).
#include <norva/debugfs.h>
#include <norva/fs.h>
#include <norva/bug.h>
#include <norva/ras.h>
#include <norva/sched.h>
#include <norva/seq_file.h>
#include <norva/string.h>

#include "../../../drivers/ras/debugfs.h"

namespace {
struct fake_entry {
	const char *name;
	umode_t mode;
	struct fake_entry *parent;
	const struct file_operations *fops;
};

bool dir_ok, file_ok;
fake_entry dir, daemon;
bool file_made;
struct file handles[4];
} // namespace

extern "C" {

// One task, the initial one; no mutex here is ever contended.
struct task_struct *get_current(void) { return &init_task; }
int wake_up_process(struct task_struct *p) { BUG(); }

struct dentry *debugfs_create_dir(const char *name, struct dentry *parent)
{
	if (!dir_ok)
		return nullptr;
	dir = {name, S_IFDIR | 0755, (fake_entry *)parent, nullptr};
	return (struct dentry *)&dir;
}

struct dentry *debugfs_create_file(const char *name, umode_t mode, struct dentry *parent, void *data,
				   const struct file_operations *fops)
{
	if (!file_ok)
		return nullptr;
	daemon = {name, mode, (fake_entry *)parent, fops};
	file_made = true;
	return (struct dentry *)&daemon;
}

void kras_debugfs_reset(bool d, bool f)
{
	static bool seq_ready;
	if (!seq_ready) {
		seq_file_init();
		seq_ready = true;
	}
	dir_ok = d;
	file_ok = f;
	file_made = false;
	ras_debugfs_dir = nullptr;
}

int kras_init(void)
{
	ras_debugfs_init();
	return ras_add_daemon_trace();
}

unsigned kras_file_mode(void) { return file_made ? daemon.mode : 0; }
const char *kras_file_name(void) { return file_made ? daemon.name : nullptr; }
const char *kras_file_parent(void) { return file_made && daemon.parent ? daemon.parent->name : nullptr; }

int kras_open(int h)
{
	memset(&handles[h], 0, sizeof(handles[h]));
	handles[h].f_op = daemon.fops;
	return daemon.fops->open(nullptr, &handles[h]);
}

long kras_read(int h, char *buf, size_t len)
{
	return daemon.fops->read(&handles[h], (char __user *)buf, len, &handles[h].f_pos);
}

int kras_release(int h)
{
	return daemon.fops->release(nullptr, &handles[h]);
}
}
