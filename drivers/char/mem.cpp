// SPDX-License-Identifier: GPL-2.0
/*
 * The memory character devices of major 1: physical memory ("mem"), the
 * I/O-port window ("port"), the sinks and sources "null", "zero" and
 * "full", the random devices and the kernel log. The start-up that
 * registers them also starts the TTY layer.
 *
 * "mem" reaches only what devmem_is_allowed grants (neither RAM nor
 * exclusive I/O memory), by reads and writes within RAM's range and by
 * mappings anywhere in the physical address space.
 */
#include <norva/capability.h>
#include <norva/cdev.h>
#include <norva/device.h>
#include <norva/err.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/io.h>
#include <norva/ioport.h>
#include <norva/kdev_t.h>
#include <norva/mm.h>
#include <uapi/norva/mman.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/slab.h>
#include <norva/splice.h>
#include <norva/string.h>
#include <norva/syslog.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/shmem_fs.h>
#include <norva/tty.h>
#include <norva/uio.h>
#include <asm/io.h>
#include <asm/memory.h>
#include <asm/uaccess.h>

#define MEM_MAJOR 1

static ssize_t read_null(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	return 0;
}

static ssize_t write_null(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	return count;
}

static ssize_t read_iter_null(struct kiocb *iocb, struct iov_iter *to)
{
	return 0;
}

static ssize_t write_iter_null(struct kiocb *iocb, struct iov_iter *from)
{
	size_t count = iov_iter_count(from);

	iov_iter_advance(from, count);
	return count;
}

/* Every buffer of the pipe is consumed whole. */
static int pipe_to_null(struct pipe_inode_info *info, struct pipe_buffer *buf, struct splice_desc *sd)
{
	return (int)sd->len;
}

static ssize_t splice_write_null(struct pipe_inode_info *pipe, struct file *out, loff_t *ppos, size_t len,
				 unsigned int flags)
{
	return splice_from_pipe(pipe, out, ppos, len, flags, pipe_to_null);
}

static loff_t null_lseek(struct file *file, loff_t offset, int orig)
{
	return file->f_pos = 0;
}

static ssize_t read_iter_zero(struct kiocb *iocb, struct iov_iter *iter)
{
	size_t written = 0;

	while (iov_iter_count(iter)) {
		size_t chunk = iov_iter_count(iter), n;

		if (chunk > PAGE_SIZE)
			chunk = PAGE_SIZE;
		n = iov_iter_zero(chunk, iter);
		if (!n && iov_iter_count(iter))
			return written ? written : -EFAULT;
		written += n;
		if (signal_pending(current))
			return written ? written : -ERESTARTSYS;
		cond_resched();
	}
	return written;
}

static int mmap_zero(struct file *file, struct vm_area_struct *vma)
{
	if (vma->vm_flags & VM_SHARED)
		return shmem_zero_setup(vma);
	vma_set_anonymous(vma);
	return 0;
}

static unsigned long get_unmapped_area_zero(struct file *file, unsigned long addr,
					    unsigned long len, unsigned long pgoff,
					    unsigned long flags)
{
	if (flags & MAP_SHARED)
		return shmem_get_unmapped_area(nullptr, addr, len, pgoff, flags);
	return current->mm->get_unmapped_area(file, addr, len, pgoff, flags);
}

static ssize_t write_full(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	return -ENOSPC;
}

/* ------------------------------------------------------------------------
 * "mem": physical memory
 * ---------------------------------------------------------------------- */

/* The bytes up to the next page boundary, at most size. */
static inline unsigned long size_inside_page(unsigned long start, unsigned long size)
{
	unsigned long sz = PAGE_SIZE - (start & (PAGE_SIZE - 1));

	return min(sz, size);
}

static inline bool page_is_allowed(unsigned long pfn)
{
	return devmem_is_allowed(pfn) == 1;
}

/*
 * Every address that passes valid_phys_addr_range lies in the direct map
 * of low memory, which is always mapped: its translation cannot fail and
 * reading it cannot fault.
 */
static void *xlate_dev_mem_ptr(phys_addr_t phys)
{
	return __va(phys);
}

static ssize_t read_mem(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	phys_addr_t p = (phys_addr_t)*ppos;
	ssize_t read = 0;
	char *bounce;

	if ((phys_addr_t)*ppos != (u64)*ppos)
		return 0;
	if (!valid_phys_addr_range(p, count))
		return -EFAULT;

	bounce = (char *)kmalloc(PAGE_SIZE, GFP_KERNEL);
	if (!bounce)
		return -ENOMEM;

	while (count > 0) {
		unsigned long sz = size_inside_page((unsigned long)p, count);
		void *ptr;

		if (!page_is_allowed((unsigned long)(p >> PAGE_SHIFT))) {
			kfree(bounce);
			return -EPERM;
		}
		ptr = xlate_dev_mem_ptr(p);
		if (!ptr) {
			kfree(bounce);
			return -EFAULT;
		}
		memcpy(bounce, ptr, sz);
		if (copy_to_user(buf, bounce, sz)) {
			kfree(bounce);
			return -EFAULT;
		}
		buf += sz;
		p += sz;
		count -= sz;
		read += sz;
		cond_resched();
		if (fatal_signal_pending(current))
			break;
	}
	kfree(bounce);
	*ppos += read;
	return read;
}

static ssize_t write_mem(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	phys_addr_t p = (phys_addr_t)*ppos;
	ssize_t written = 0;

	if ((phys_addr_t)*ppos != (u64)*ppos)
		return -EFBIG;
	if (!valid_phys_addr_range(p, count))
		return -EFAULT;

	while (count > 0) {
		unsigned long sz = size_inside_page((unsigned long)p, count), copied;
		void *ptr;

		if (!page_is_allowed((unsigned long)(p >> PAGE_SHIFT)))
			return -EPERM;
		ptr = xlate_dev_mem_ptr(p);
		if (!ptr)
			return written ? written : -EFAULT;
		copied = copy_from_user(ptr, buf, sz);
		if (copied) {
			written += sz - copied;
			return written ? written : -EFAULT;
		}
		buf += sz;
		p += sz;
		count -= sz;
		written += sz;
		cond_resched();
		if (fatal_signal_pending(current))
			break;
	}
	*ppos += written;
	return written;
}

/* Every frame of [pfn, pfn + size bytes) is open to /dev/mem. */
static bool range_is_allowed(unsigned long pfn, unsigned long size)
{
	for (unsigned long done = 0; done < size; done += PAGE_SIZE, pfn++)
		if (!page_is_allowed(pfn))
			return false;
	return true;
}

/* The physical address space of this processor: 40 bits, 2^28 frames. */
#define MEM_MMAP_MAX_PFN 0x10000000UL

static const struct vm_operations_struct mmap_mem_ops = {};

/* Maps the frames from the page offset on, private mappings included. */
static int mmap_mem(struct file *file, struct vm_area_struct *vma)
{
	unsigned long size = vma->vm_end - vma->vm_start;
	u64 offset = (u64)vma->vm_pgoff << PAGE_SHIFT;

	if (offset + size - 1 < offset)
		return -EINVAL;
	if ((u64)vma->vm_pgoff + (size >> PAGE_SHIFT) > MEM_MMAP_MAX_PFN)
		return -EINVAL;
	if (!range_is_allowed(vma->vm_pgoff, size))
		return -EPERM;
	vma->vm_page_prot = phys_mem_access_prot(file, vma->vm_pgoff, size, vma->vm_page_prot);
	vma->vm_ops = &mmap_mem_ops;
	if (remap_pfn_range(vma, vma->vm_start, vma->vm_pgoff, size, vma->vm_page_prot))
		return -EAGAIN;
	return 0;
}

/* SEEK_SET and SEEK_CUR only; a position among the error numbers is refused. */
static loff_t memory_lseek(struct file *file, loff_t offset, int orig)
{
	struct inode *inode = file_inode(file);
	loff_t ret;

	inode_lock(inode);
	switch (orig) {
	case SEEK_CUR:
		offset += file->f_pos;
		fallthrough;
	case SEEK_SET:
		/* The top 4095 values of the 64-bit range read as error numbers. */
		if ((unsigned long long)offset >= -MAX_ERRNO) {
			ret = -EOVERFLOW;
			break;
		}
		file->f_pos = offset;
		ret = file->f_pos;
		break;
	default:
		ret = -EINVAL;
	}
	inode_unlock(inode);
	return ret;
}

static int open_port(struct inode *inode, struct file *filp)
{
	return capable(CAP_SYS_RAWIO) ? 0 : -EPERM;
}

/* ------------------------------------------------------------------------
 * "port": the I/O-port window
 * ---------------------------------------------------------------------- */

#define PORT_LIMIT 65536

/*
 * One byte of the port window, or -EIO when the window is not mapped (no
 * bus behind it): the access faults and resumes at the fix-up.
 */
static int port_read_byte(unsigned long port, u8 *val)
{
	const volatile u8 *addr = (const volatile u8 *)(PCI_IO_VIRT_BASE + port);
	int err;
	unsigned int v = 0;

	__asm__ __volatile__("1:	ldrb	%1, [%2]\n"
			     "	mov	%0, #0\n"
			     "	b	3f\n"
			     "2:	mov	%0, %3\n"
			     "3:\n"
			     "	.pushsection __ex_table, \"a\"\n"
			     "	.align	3\n"
			     "	.long	1b, 2b\n"
			     "	.popsection\n"
			     : "=&r"(err), "+r"(v)
			     : "r"(addr), "i"(-EIO)
			     : "memory");
	rmb();
	*val = (u8)v;
	return err;
}

static int port_write_byte(unsigned long port, u8 val)
{
	volatile u8 *addr = (volatile u8 *)(PCI_IO_VIRT_BASE + port);
	int err;

	wmb();
	__asm__ __volatile__("1:	strb	%1, [%2]\n"
			     "	mov	%0, #0\n"
			     "	b	3f\n"
			     "2:	mov	%0, %3\n"
			     "3:\n"
			     "	.pushsection __ex_table, \"a\"\n"
			     "	.align	3\n"
			     "	.long	1b, 2b\n"
			     "	.popsection\n"
			     : "=&r"(err)
			     : "r"((unsigned int)val), "r"(addr), "i"(-EIO)
			     : "memory");
	return err;
}

static ssize_t read_port(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	unsigned long i = (unsigned long)*ppos;
	char __user *tmp = buf;

	if (!access_ok(buf, count))
		return -EFAULT;
	while (count-- > 0 && i < PORT_LIMIT) {
		u8 c;
		int err = port_read_byte(i, &c);

		if (err)
			return tmp == buf ? err : tmp - buf;
		if (copy_to_user(tmp, &c, 1))
			return -EFAULT;
		i++;
		tmp++;
	}
	*ppos = i;
	return tmp - buf;
}

static ssize_t write_port(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	unsigned long i = (unsigned long)*ppos;
	const char __user *tmp = buf;

	if (!access_ok(buf, count))
		return -EFAULT;
	while (count-- > 0 && i < PORT_LIMIT) {
		char c;
		int err;

		if (copy_from_user(&c, tmp, 1)) {
			if (tmp > buf)
				break;
			return -EFAULT;
		}
		err = port_write_byte(i, (u8)c);
		if (err) {
			if (tmp > buf)
				break;
			return err;
		}
		i++;
		tmp++;
	}
	*ppos = i;
	return tmp - buf;
}

static const struct file_operations mem_fops = {
	.llseek = memory_lseek,
	.read = read_mem,
	.write = write_mem,
	.mmap = mmap_mem,
	.open = open_port,
};

static const struct file_operations port_fops = {
	.llseek = memory_lseek,
	.read = read_port,
	.write = write_port,
	.open = open_port,
};

static const struct file_operations null_fops = {
	.llseek = null_lseek,
	.read = read_null,
	.write = write_null,
	.read_iter = read_iter_null,
	.write_iter = write_iter_null,
	.splice_write = splice_write_null,
};

static const struct file_operations zero_fops = {
	.llseek = null_lseek,
	.write = write_null,
	.read_iter = read_iter_zero,
	.write_iter = write_iter_null,
	.mmap = mmap_zero,
	.get_unmapped_area = get_unmapped_area_zero,
};

static const struct file_operations full_fops = {
	.llseek = null_lseek,
	.write = write_full,
	.read_iter = read_iter_zero,
};

struct memdev {
	const char *name;
	umode_t mode;
	const struct file_operations *fops;
	fmode_t fmode;
};

/* Indexed by minor; an entry without a name is no device. */
static const struct memdev devlist[] = {
	{ nullptr, 0, nullptr, 0 },
	{ "mem", 0, &mem_fops, FM_UNSIGNED_OFFSET },
	{ nullptr, 0, nullptr, 0 },
	{ "null", 0666, &null_fops, 0 },
	{ "port", 0, &port_fops, 0 },
	{ "zero", 0666, &zero_fops, 0 },
	{ nullptr, 0, nullptr, 0 },
	{ "full", 0666, &full_fops, 0 },
	{ "random", 0666, &random_fops, 0 },
	{ "urandom", 0666, &urandom_fops, 0 },
	{ nullptr, 0, nullptr, 0 },
	{ "kmsg", 0644, &kmsg_fops, 0 },
};

static int memory_open(struct inode *inode, struct file *filp)
{
	unsigned int minor = iminor(inode);
	const struct memdev *dev;

	if (minor >= ARRAY_SIZE(devlist))
		return -ENXIO;
	dev = &devlist[minor];
	if (!dev->fops)
		return -ENXIO;
	filp->f_op = dev->fops;
	filp->f_mode |= dev->fmode;
	if (dev->fops->open)
		return dev->fops->open(inode, filp);
	return 0;
}

static const struct file_operations memory_fops = {
	.llseek = noop_llseek,
	.open = memory_open,
};

static char *mem_devnode(struct device *dev, umode_t *mode)
{
	if (mode && devlist[MINOR(dev->devt)].mode)
		*mode = devlist[MINOR(dev->devt)].mode;
	return nullptr;
}

static struct class_ *mem_class;

static int __init chr_dev_init(void)
{
	if (register_chrdev(MEM_MAJOR, "mem", &memory_fops))
		printk("unable to get major %d for memory devs\n", MEM_MAJOR);

	mem_class = class_create(THIS_MODULE, "mem");
	if (IS_ERR(mem_class))
		return PTR_ERR(mem_class);
	mem_class->devnode = mem_devnode;
	for (unsigned int minor = 1; minor < ARRAY_SIZE(devlist); minor++) {
		if (!devlist[minor].name)
			continue;
		device_create(mem_class, nullptr, MKDEV(MEM_MAJOR, minor), nullptr, "%s",
			      devlist[minor].name);
	}
	return tty_init();
}
fs_initcall(chr_dev_init);
