// SPDX-License-Identifier: GPL-2.0
// A test driver's dynamic clock behind descriptor 5: the character-device
// and device calls it needs, done simply, and the file the test opens on
// it (read-only or for writing). Descriptor 7 is a file of something else.
#include <norva/cdev.h>
#include <norva/device.h>
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/posix-clock.h>
#include <norva/rwsem.h>
#include <norva/string.h>

extern "C" {

static struct posix_clock dc_clock;
static struct device dc_dev;
/* The inode has members fixed at creation: storage of its size stands in for one. */
alignas(struct inode) static char dc_inode_store[sizeof(struct inode)];
#define dc_inode (*reinterpret_cast<struct inode *>(dc_inode_store))
static struct file dc_file, dc_other;
static const struct file_operations dc_other_fops = {};
static bool dc_open;
static int dc_releases, dc_device_refs, dc_readers;

void cdev_init(struct cdev *cdev, const struct file_operations *fops)
{
	memset(cdev, 0, sizeof(*cdev));
	cdev->ops = fops;
}
int cdev_device_add(struct cdev *cdev, struct device *dev) { return 0; }
void cdev_device_del(struct cdev *cdev, struct device *dev) {}
struct device *get_device(struct device *dev)
{
	dc_device_refs++;
	return dev;
}
void put_device(struct device *dev) { dc_device_refs--; }

struct file *fget(unsigned int fd)
{
	if (fd == 5 && dc_open)
		return &dc_file;
	return fd == 7 ? &dc_other : NULL;
}
void fput(struct file *file) {}

/* One thread: the semaphore only counts its readers, and a writer must find none. */
void __init_rwsem(struct rw_semaphore *sem, const char *name, struct lock_class_key *key) {}
void down_read(struct rw_semaphore *sem) { dc_readers++; }
void up_read(struct rw_semaphore *sem) { dc_readers--; }
void down_write(struct rw_semaphore *sem)
{
	if (dc_readers)
		__builtin_trap();
}
void up_write(struct rw_semaphore *sem) {}

static int dc_gettime(struct posix_clock *pc, struct timespec64 *ts)
{
	*ts = {77, 7};
	return 0;
}
static int dc_settime(struct posix_clock *pc, const struct timespec64 *ts) { return ts->tv_sec == 9 ? 0 : -EIO; }
static int dc_release(struct posix_clock *pc)
{
	dc_releases++;
	return 0;
}

int dc_register(void)
{
	memset(&dc_clock, 0, sizeof(dc_clock));
	dc_clock.ops.clock_gettime = dc_gettime;
	dc_clock.ops.clock_settime = dc_settime;
	dc_clock.ops.release = dc_release;
	dc_releases = dc_device_refs = dc_readers = 0;
	dc_other.f_op = &dc_other_fops;
	dc_other.private_data = &dc_clock;
	/* The registering caller's reference, which the clock takes over. */
	get_device(&dc_dev);
	return posix_clock_register(&dc_clock, &dc_dev);
}

int dc_open_file(int writable)
{
	dc_inode.i_cdev = &dc_clock.cdev;
	memset(&dc_file, 0, sizeof(dc_file));
	dc_file.f_op = dc_clock.cdev.ops;
	dc_file.f_mode = FM_READ | (writable ? FM_WRITE : 0);
	int err = dc_file.f_op->open(&dc_inode, &dc_file);
	dc_open = !err;
	return err;
}

int dc_close_file(void)
{
	dc_open = false;
	return dc_file.f_op->release(&dc_inode, &dc_file);
}

unsigned int dc_poll(void) { return dc_file.f_op->poll(&dc_file, NULL); }
long dc_ioctl(void) { return dc_file.f_op->unlocked_ioctl(&dc_file, 1, 0); }
long dc_read(void) { return dc_file.f_op->read(&dc_file, NULL, 8, NULL); }
void dc_unregister(void) { posix_clock_unregister(&dc_clock); }
int dc_releases_seen(void) { return dc_releases; }
int dc_device_refs_held(void) { return dc_device_refs; }
int dc_readers_held(void) { return dc_readers; }

} /* extern "C" */
