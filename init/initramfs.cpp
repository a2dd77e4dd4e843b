// SPDX-License-Identifier: GPL-2.0
/*
 * The initial RAM file system: unpacks newc cpio archives, plain or
 * compressed, into the root before the device initcalls run.
 *
 * The parser is a state machine fed block by block, either straight from
 * memory or from a decompressor's output. Archive members never have a
 * final symbolic link followed on their behalf: files are opened with
 * O_NOFOLLOW, links are made to the name itself, and owners and times are
 * set on the name, so an earlier member cannot turn a later one's write
 * into a write to some other file.
 */
#include <norva/decompress/generic.h>
#include <norva/fs.h>
#include <norva/hexdump.h>
#include <norva/init.h>
#include <norva/kdev_t.h>
#include <norva/kernel.h>
#include <norva/list.h>
#include <norva/namei.h>
#include <norva/printk.h>
#include <norva/slab.h>
#include <norva/stat.h>
#include <norva/string.h>
#include <norva/syscalls.h>
#include <norva/time64.h>
#include <uapi/norva/errno.h>
#include <uapi/norva/fcntl.h>

#include "initramfs.h"

#define IRF_PATH_MAX 4096

/* The padded length of a name: header plus name end on a 4-byte boundary. */
#define N_ALIGN(len) ((((len) + 1) & ~3) + 2)

static char *__initdata message;

/* Records the first error only. */
static void __init error(const char *x)
{
	if (!message)
		message = const_cast<char *>(x);
}

/* Writes all of buf, retrying interrupted and would-block writes; the bytes written. */
static ssize_t __init xwrite(int fd, const char *p, size_t count)
{
	ssize_t out = 0;

	while (count) {
		ssize_t rv = ksys_write(fd, p, count);
		if (rv < 0) {
			if (rv == -EINTR || rv == -EAGAIN)
				continue;
			return out ? out : rv;
		}
		if (rv == 0)
			break;
		p += rv;
		out += rv;
		count -= rv;
	}
	return out;
}

/* Hard-link records: the first name of each (ino, device, type) seen. */
static __initdata struct hash {
	int ino, minor, major;
	umode_t mode;
	struct hash *next;
	char name[N_ALIGN(IRF_PATH_MAX)];
} *head[32];

static inline int hash(int major, int minor, int ino)
{
	unsigned long tmp = ino + minor + (major << 3);
	tmp += tmp >> 5;
	return tmp & 31;
}

/* The earlier name of this file, or NULL after recording this one. */
static char *__init find_link(int major, int minor, int ino, umode_t mode, char *name)
{
	struct hash **p, *q;

	for (p = head + hash(major, minor, ino); *p; p = &(*p)->next) {
		if ((*p)->ino != ino || (*p)->minor != minor || (*p)->major != major)
			continue;
		if (((*p)->mode ^ mode) & S_IFMT)
			continue;
		return (*p)->name;
	}
	q = static_cast<struct hash *>(kmalloc(sizeof(struct hash), GFP_KERNEL));
	if (!q)
		panic("can't allocate link hash entry");
	q->major = major;
	q->minor = minor;
	q->ino = ino;
	q->mode = mode;
	strcpy(q->name, name);
	q->next = NULL;
	*p = q;
	return NULL;
}

static void __init free_hash(void)
{
	for (struct hash **p = head; p < head + 32; p++) {
		while (*p) {
			struct hash *q = *p;
			*p = q->next;
			kfree(q);
		}
	}
}

static void __init do_utime(const char *filename, time64_t mtime)
{
	struct timespec64 t[2] = {{mtime, 0}, {mtime, 0}};
	do_utimes(AT_FDCWD, filename, t, AT_SYMLINK_NOFOLLOW);
}

/* Directories whose times are set once everything inside them exists. */
static __initdata LIST_HEAD(dir_list);
struct dir_entry {
	struct list_head list;
	char *name;
	time64_t mtime;
};

static void __init dir_add(const char *name, time64_t mtime)
{
	struct dir_entry *de = static_cast<struct dir_entry *>(kmalloc(sizeof(*de), GFP_KERNEL));
	if (!de)
		panic("can't allocate dir_entry buffer");
	INIT_LIST_HEAD(&de->list);
	de->name = kstrdup(name, GFP_KERNEL);
	de->mtime = mtime;
	list_add(&de->list, &dir_list);
}

static void __init dir_utime(void)
{
	struct dir_entry *de, *tmp;
	list_for_each_entry_safe(de, tmp, &dir_list, list) {
		list_del(&de->list);
		if (de->name)
			do_utime(de->name, de->mtime);
		kfree(de->name);
		kfree(de);
	}
}

static __initdata time64_t mtime;

/* The parser. */
static __initdata unsigned long ino, major, minor, nlink;
static __initdata umode_t mode;
static __initdata unsigned long body_len, name_len;
static __initdata uid_t uid;
static __initdata gid_t gid;
static __initdata unsigned rdev;

/* Parses the twelve fields after the magic; a field ends at its first non-hex character. */
static void __init parse_header(char *s)
{
	unsigned long parsed[12];

	s += 6;
	for (int i = 0; i < 12; i++, s += 8) {
		unsigned long v = 0;
		for (int j = 0; j < 8; j++) {
			int d = hex_to_bin(s[j]);
			if (d < 0)
				break;
			v = (v << 4) | d;
		}
		parsed[i] = v;
	}
	ino = parsed[0];
	mode = parsed[1];
	uid = parsed[2];
	gid = parsed[3];
	nlink = parsed[4];
	mtime = parsed[5];
	body_len = parsed[6];
	major = parsed[7];
	minor = parsed[8];
	rdev = new_encode_dev(MKDEV(parsed[9], parsed[10]));
	name_len = parsed[11];
}

/* The states, in the order of their actions. */
static __initdata enum state {
	Start,
	Collect,
	GotHeader,
	SkipIt,
	GotName,
	CopyFile,
	GotSymlink,
	Reset
} state, next_state;

static __initdata char *victim;
static unsigned long byte_count __initdata;
static __initdata loff_t this_header, next_header;

static inline void __init eat(unsigned long n)
{
	victim += n;
	this_header += n;
	byte_count -= n;
}

static __initdata char *vcollected;
static __initdata char *collected;
static long remains __initdata;
static __initdata char *collect;

/* Gathers size bytes into buf, or points straight into the block when it holds them all. */
static void __init read_into(char *buf, unsigned size, enum state next)
{
	if (byte_count >= size) {
		collected = victim;
		eat(size);
		state = next;
	} else {
		collect = collected = buf;
		remains = size;
		next_state = next;
		state = Collect;
	}
}

static __initdata char *header_buf, *symlink_buf, *name_buf;

static int __init do_start(void)
{
	read_into(header_buf, 110, GotHeader);
	return 0;
}

static int __init do_collect(void)
{
	unsigned long n = remains;
	if (byte_count < n)
		n = byte_count;
	memcpy(collect, victim, n);
	eat(n);
	collect += n;
	if ((remains -= n) != 0)
		return 1;
	state = next_state;
	return 0;
}

static int __init do_header(void)
{
	if (memcmp(collected, "070707", 6) == 0) {
		error("incorrect cpio method used: use -H newc option");
		return 1;
	}
	if (memcmp(collected, "070701", 6)) {
		error("no cpio magic");
		return 1;
	}
	parse_header(collected);
	next_header = this_header + N_ALIGN(name_len) + body_len;
	next_header = (next_header + 3) & ~3;
	state = SkipIt;
	if (name_len <= 0 || name_len > IRF_PATH_MAX)
		return 0;
	if (S_ISLNK(mode)) {
		if (body_len > IRF_PATH_MAX)
			return 0;
		/* Always copied: the target is terminated in place. */
		collect = collected = symlink_buf;
		remains = N_ALIGN(name_len) + body_len;
		next_state = GotSymlink;
		state = Collect;
		return 0;
	}
	if (S_ISREG(mode) || !body_len)
		read_into(name_buf, N_ALIGN(name_len), GotName);
	return 0;
}

static int __init do_skip(void)
{
	if (this_header + (loff_t)byte_count < next_header) {
		eat(byte_count);
		return 1;
	}
	eat(next_header - this_header);
	state = next_state;
	return 0;
}

static int __init do_reset(void)
{
	while (byte_count && *victim == '\0')
		eat(1);
	if (byte_count && (this_header & 3))
		error("broken padding");
	return 1;
}

/* Removes what is at path (not following a final link) when its type differs from fmode's. */
static void __init clean_path(char *path, umode_t fmode)
{
	struct kstat st;

	if (vfs_statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, &st, SXM_BASIC_STATS))
		return;
	if (!((st.mode ^ fmode) & S_IFMT))
		return;
	if (S_ISDIR(st.mode))
		do_rmdir(AT_FDCWD, path);
	else
		do_unlinkat(AT_FDCWD, getname_kernel(path));
}

/* 1 when this entry became a hard link of an earlier one, -1 if that failed, else 0. */
static int __init maybe_link(void)
{
	if (nlink >= 2) {
		char *old = find_link(major, minor, ino, mode, collected);
		if (old) {
			clean_path(collected, 0);
			return do_linkat(AT_FDCWD, old, AT_FDCWD, collected, 0) < 0 ? -1 : 1;
		}
	}
	return 0;
}

static __initdata int wfd;

static int __init do_name(void)
{
	state = SkipIt;
	next_state = Reset;
	/* A name without its terminating NUL is skipped, never read past. */
	if (collected[name_len - 1] != '\0')
		return 0;
	if (strcmp(collected, "TRAILER!!!") == 0) {
		free_hash();
		return 0;
	}
	clean_path(collected, mode);
	if (S_ISREG(mode)) {
		int ml = maybe_link();
		if (ml >= 0) {
			int openflags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_LARGEFILE;
			if (ml != 1)
				openflags |= O_TRUNC;
			wfd = do_sys_open(AT_FDCWD, collected, openflags, mode);
			if (wfd >= 0) {
				ksys_fchown(wfd, uid, gid);
				ksys_fchmod(wfd, mode);
				if (body_len)
					do_sys_ftruncate(wfd, body_len, 0);
				vcollected = kstrdup(collected, GFP_KERNEL);
				state = CopyFile;
			}
		}
	} else if (S_ISDIR(mode)) {
		do_mkdirat(AT_FDCWD, collected, mode);
		do_fchownat(AT_FDCWD, collected, uid, gid, AT_SYMLINK_NOFOLLOW);
		do_fchmodat(AT_FDCWD, collected, mode);
		dir_add(collected, mtime);
	} else if (S_ISBLK(mode) || S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode)) {
		if (maybe_link() == 0) {
			do_mknodat(AT_FDCWD, collected, mode, rdev);
			do_fchownat(AT_FDCWD, collected, uid, gid, AT_SYMLINK_NOFOLLOW);
			do_fchmodat(AT_FDCWD, collected, mode);
			do_utime(collected, mtime);
		}
	}
	return 0;
}

static int __init do_copy(void)
{
	if (byte_count >= body_len) {
		if (xwrite(wfd, victim, body_len) != (ssize_t)body_len)
			error("write error");
		ksys_close(wfd);
		if (vcollected)
			do_utime(vcollected, mtime);
		kfree(vcollected);
		vcollected = NULL;
		eat(body_len);
		state = SkipIt;
		return 0;
	}
	if (xwrite(wfd, victim, byte_count) != (ssize_t)byte_count)
		error("write error");
	body_len -= byte_count;
	eat(byte_count);
	return 1;
}

static int __init do_symlink(void)
{
	state = SkipIt;
	next_state = Reset;
	if (collected[name_len - 1] != '\0')
		return 0;
	collected[N_ALIGN(name_len) + body_len] = '\0';
	clean_path(collected, 0);
	do_symlinkat(collected + N_ALIGN(name_len), AT_FDCWD, collected);
	do_fchownat(AT_FDCWD, collected, uid, gid, AT_SYMLINK_NOFOLLOW);
	do_utime(collected, mtime);
	return 0;
}

static __initdata int (*actions[])(void) = {
	[Start] = do_start,
	[Collect] = do_collect,
	[GotHeader] = do_header,
	[SkipIt] = do_skip,
	[GotName] = do_name,
	[CopyFile] = do_copy,
	[GotSymlink] = do_symlink,
	[Reset] = do_reset,
};

/* Runs the parser over one block; the bytes it consumed. */
static long __init write_buffer(char *buf, unsigned long len)
{
	byte_count = len;
	victim = buf;

	while (!actions[state]())
		;
	return len - byte_count;
}

/* The decompressors' output: each block goes through the parser. */
static long __init flush_buffer(void *bufv, unsigned long len)
{
	char *buf = static_cast<char *>(bufv);
	long written;
	long origLen = len;

	if (message)
		return -1;
	while ((written = write_buffer(buf, len)) < (long)len && !message) {
		char c = buf[written];
		if (c == '0') {
			buf += written;
			len -= written;
			state = Start;
		} else if (c == 0) {
			buf += written;
			len -= written;
			state = Reset;
		} else {
			error("junk in compressed archive");
		}
	}
	return origLen;
}

static long __initdata my_inptr;

char *__init unpack_to_rootfs(char *buf, unsigned long len)
{
	long written;
	decompress_fn decompress;
	const char *compress_name;

	header_buf = static_cast<char *>(kmalloc(110, GFP_KERNEL));
	symlink_buf = static_cast<char *>(kmalloc(IRF_PATH_MAX + N_ALIGN(IRF_PATH_MAX) + 1, GFP_KERNEL));
	name_buf = static_cast<char *>(kmalloc(N_ALIGN(IRF_PATH_MAX), GFP_KERNEL));
	if (!header_buf || !symlink_buf || !name_buf)
		panic("can't allocate buffers");

	state = Start;
	this_header = 0;
	message = NULL;
	while (!message && len) {
		loff_t saved_offset = this_header;
		if (*buf == '0' && !(this_header & 3)) {
			state = Start;
			written = write_buffer(buf, len);
			buf += written;
			len -= written;
			continue;
		}
		if (!*buf) {
			buf++;
			len--;
			this_header++;
			continue;
		}
		this_header = 0;
		decompress = decompress_method(reinterpret_cast<unsigned char *>(buf), len,
					       &compress_name);
		pr_debug("Detected %s compressed data\n", compress_name);
		my_inptr = 0;
		if (decompress) {
			int res = decompress(reinterpret_cast<unsigned char *>(buf), len, NULL,
					     flush_buffer, NULL, &my_inptr, error);
			if (res)
				error("decompressor failed");
		} else {
			error("junk in compressed archive");
		}
		if (state != Reset)
			error("junk in compressed archive");
		/* A decoder that reports no progress must not spin here. */
		if (my_inptr <= 0 || (unsigned long)my_inptr > len) {
			error("junk in compressed archive");
			break;
		}
		this_header = saved_offset + my_inptr;
		buf += my_inptr;
		len -= my_inptr;
	}
	dir_utime();
	/* An archive cut short leaves its open file and its link records behind. */
	if (state == CopyFile) {
		ksys_close(wfd);
		kfree(vcollected);
		vcollected = NULL;
	}
	free_hash();
	kfree(name_buf);
	kfree(symlink_buf);
	kfree(header_buf);
	return message;
}
