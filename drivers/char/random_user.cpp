// SPDX-License-Identifier: GPL-2.0
/*
 * The generator's user-space side: the operations of the character devices
 * "random" (reads wait for readiness) and "urandom" (never waits), their
 * ioctls, the getrandom system call and the directory kernel/random of the
 * tunables. Nothing here keeps per-open state; the core's locks serialise
 * everything.
 */
#include <norva/blake2s.h>
#include <norva/capability.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/guard.h>
#include <norva/init.h>
#include <norva/kernel.h>
#include <norva/jiffies.h>
#include <norva/kstrtox.h>
#include <norva/mm.h>
#include <norva/poll.h>
#include <norva/printk.h>
#include <norva/random.h>
#include <norva/ratelimit.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/spinlock.h>
#include <norva/sprintf.h>
#include <norva/string.h>
#include <norva/sysctl.h>
#include <norva/uio.h>
#include <norva/uuid.h>
#include <uapi/norva/random.h>
#include <asm/uaccess.h>

#include "random_internal.h"

static DEFINE_RATELIMIT_STATE(urandom_warning, HZ, 3);
static int maxwarn = 10;
/* "random.ratelimit_disable": every unready urandom read is reported. */
static int ratelimit_disable;

static int __init parse_ratelimit_disable(char *arg)
{
	return kstrtoint(arg, 0, &ratelimit_disable) ? 0 : 1;
}
__setup("random.ratelimit_disable=", parse_ratelimit_disable);

int urandom_warning_missed(void)
{
	return urandom_warning.missed;
}

/* ------------------------------------------------------------------------
 * Reads and writes
 * ---------------------------------------------------------------------- */

/*
 * Random output into the reader's buffers: the first 32 bytes of one key
 * use overwrite the state's own key words, then whole ChaCha20 blocks.
 */
static ssize_t get_random_bytes_user(struct iov_iter *iter)
{
	u32 chacha_state[CHACHA_STATE_WORDS];
	u32 block[CHACHA20_BLOCK_WORDS];
	size_t ret = 0, copied;

	if (unlikely(!iov_iter_count(iter)))
		return 0;

	crng_make_state(chacha_state, (u8 *)&chacha_state[4], CHACHA_KEY_SIZE);
	if (iov_iter_count(iter) <= CHACHA_KEY_SIZE) {
		ret = copy_to_iter(&chacha_state[4], CHACHA_KEY_SIZE, iter);
		goto out_zero_chacha;
	}

	for (;;) {
		chacha20_block(chacha_state, block);
		if (unlikely(chacha_state[12] == 0))
			++chacha_state[13];

		copied = copy_to_iter(block, sizeof(block), iter);
		ret += copied;
		if (!iov_iter_count(iter) || copied != sizeof(block))
			break;

		static_assert(PAGE_SIZE % sizeof(block) == 0);
		if (ret % PAGE_SIZE == 0) {
			if (signal_pending(current))
				break;
			cond_resched();
		}
	}

	memzero_explicit(block, sizeof(block));
out_zero_chacha:
	memzero_explicit(chacha_state, sizeof(chacha_state));
	return ret ? (ssize_t)ret : -EFAULT;
}

/* Mixes the writer's bytes into the pool, 64 at a time; credits nothing. */
static ssize_t write_pool_user(struct iov_iter *iter)
{
	u8 block[BLAKE2S_BLOCK_SIZE];
	size_t ret = 0, copied;

	if (unlikely(!iov_iter_count(iter)))
		return 0;

	for (;;) {
		copied = copy_from_iter(block, sizeof(block), iter);
		ret += copied;
		mix_pool_bytes(block, copied);
		if (!iov_iter_count(iter) || copied != sizeof(block))
			break;

		static_assert(PAGE_SIZE % sizeof(block) == 0);
		if (ret % PAGE_SIZE == 0) {
			if (signal_pending(current))
				break;
			cond_resched();
		}
	}

	memzero_explicit(block, sizeof(block));
	return ret ? (ssize_t)ret : -EFAULT;
}

static ssize_t random_write_iter(struct kiocb *kiocb, struct iov_iter *iter)
{
	return write_pool_user(iter);
}

static ssize_t urandom_read_iter(struct kiocb *kiocb, struct iov_iter *iter)
{
	if (!crng_ready()) {
		if (!ratelimit_disable && maxwarn <= 0) {
			++urandom_warning.missed;
		} else if (ratelimit_disable || __ratelimit(&urandom_warning)) {
			--maxwarn;
			pr_notice("random: %s: uninitialized urandom read (%zu bytes read)\n",
				  current->comm, iov_iter_count(iter));
		}
	}
	return get_random_bytes_user(iter);
}

static ssize_t random_read_iter(struct kiocb *kiocb, struct iov_iter *iter)
{
	int ret = wait_for_random_bytes();

	if (ret)
		return ret;
	return get_random_bytes_user(iter);
}

static __poll_t random_poll(struct file *file, poll_table *wait)
{
	poll_wait(file, &crng_init_wait, wait);
	return crng_ready() ? EPOLLIN | EPOLLRDNORM : EPOLLOUT | EPOLLWRNORM;
}

static int random_fasync(int fd, struct file *filp, int on)
{
	return fasync_helper(fd, filp, on, &fasync);
}

/* ------------------------------------------------------------------------
 * Ioctls
 * ---------------------------------------------------------------------- */

static long random_ioctl(struct file *f, unsigned int cmd, unsigned long arg)
{
	int __user *p = (int __user *)arg;
	int ent_count;

	switch (cmd) {
	case RANDOM_GET_ENTROPY_COUNT:
		ent_count = (int)input_pool_init_bits();
		if (copy_to_user(p, &ent_count, sizeof(ent_count)))
			return -EFAULT;
		return 0;
	case RANDOM_ADD_TO_ENTROPY_COUNT:
		if (!capable(CAP_SYS_ADMIN))
			return -EPERM;
		if (copy_from_user(&ent_count, p, sizeof(ent_count)))
			return -EFAULT;
		if (ent_count < 0)
			return -EINVAL;
		if (!crng_ready())
			_credit_init_bits((size_t)ent_count);
		return 0;
	case RANDOM_ADD_ENTROPY: {
		struct iov_iter iter;
		struct iovec iov;
		ssize_t ret;
		int len;

		if (!capable(CAP_SYS_ADMIN))
			return -EPERM;
		if (copy_from_user(&ent_count, p++, sizeof(ent_count)))
			return -EFAULT;
		if (ent_count < 0)
			return -EINVAL;
		if (copy_from_user(&len, p++, sizeof(len)))
			return -EFAULT;
		ret = import_single_range(WRITE, p, (size_t)len, &iov, &iter);
		if (unlikely(ret))
			return ret;
		ret = write_pool_user(&iter);
		if (unlikely(ret < 0))
			return ret;
		/* Fewer bytes than announced are a fault. */
		if (unlikely(ret != len))
			return -EFAULT;
		if (!crng_ready())
			_credit_init_bits((size_t)ent_count);
		return 0;
	}
	case RANDOM_ZAP_ENTROPY_COUNT:
	case RANDOM_CLEAR_POOL:
		/* Kept for compatibility: the pool is never cleared. */
		if (!capable(CAP_SYS_ADMIN))
			return -EPERM;
		return 0;
	case RANDOM_RESEED:
		if (!capable(CAP_SYS_ADMIN))
			return -EPERM;
		if (!crng_ready())
			return -ENODATA;
		crng_reseed();
		return 0;
	default:
		return -EINVAL;
	}
}

const struct file_operations random_fops = {
	.llseek = noop_llseek,
	.read_iter = random_read_iter,
	.write_iter = random_write_iter,
	.poll = random_poll,
	.unlocked_ioctl = random_ioctl,
	.fasync = random_fasync,
};

const struct file_operations urandom_fops = {
	.llseek = noop_llseek,
	.read_iter = urandom_read_iter,
	.write_iter = random_write_iter,
	.unlocked_ioctl = random_ioctl,
	.fasync = random_fasync,
};

/* ------------------------------------------------------------------------
 * getrandom
 * ---------------------------------------------------------------------- */

extern "C" long sys_getrandom(char __user *ubuf, size_t len, unsigned int flags)
{
	struct iov_iter iter;
	struct iovec iov;
	int ret;

	if (flags & ~(GETRANDOM_NONBLOCK | GETRANDOM_RANDOM | GETRANDOM_INSECURE))
		return -EINVAL;
	/* Insecure output is no blocking pool's. */
	if ((flags & (GETRANDOM_INSECURE | GETRANDOM_RANDOM)) ==
	    (GETRANDOM_INSECURE | GETRANDOM_RANDOM))
		return -EINVAL;

	if (!crng_ready() && !(flags & GETRANDOM_INSECURE)) {
		if (flags & GETRANDOM_NONBLOCK)
			return -EAGAIN;
		ret = wait_for_random_bytes();
		if (unlikely(ret))
			return ret;
	}

	ret = import_single_range(READ, ubuf, min_t(size_t, len, MAX_RW_COUNT), &iov, &iter);
	if (unlikely(ret))
		return ret;
	return get_random_bytes_user(&iter);
}

/* ------------------------------------------------------------------------
 * kernel/random
 * ---------------------------------------------------------------------- */

static int sysctl_poolsize = POOL_BITS;
static int sysctl_random_write_wakeup_bits = POOL_READY_BITS;
/* The reseed interval in seconds. */
static int sysctl_random_min_urandom_seed = 60;

static DEFINE_SPINLOCK(bootid_spinlock);
static u8 sysctl_bootid[UUID_SIZE] __guarded_by(bootid_spinlock);

/*
 * "boot_id" (with data) is generated once, at its first read; "uuid"
 * (without) is fresh on every read. Neither can be written.
 */
static int proc_do_uuid(struct ctl_table *table, int write, void __user *buf, size_t *lenp,
			loff_t *ppos)
{
	u8 tmp_uuid[UUID_SIZE], *uuid;
	char uuid_string[UUID_STRING_LEN + 1];
	struct ctl_table fake_table = {};

	if (write)
		return -EPERM;

	uuid = (u8 *)table->data;
	if (!uuid) {
		uuid = tmp_uuid;
		generate_random_uuid(uuid);
		snprintf(uuid_string, sizeof(uuid_string), "%pU", uuid);
	} else {
		nv::guard<spinlock_t, nv::irqsave> g(&bootid_spinlock);

		if (!sysctl_bootid[8])
			generate_random_uuid(sysctl_bootid);
		snprintf(uuid_string, sizeof(uuid_string), "%pU", sysctl_bootid);
	}

	fake_table.data = uuid_string;
	fake_table.maxlen = UUID_STRING_LEN + 1;
	return proc_dostring(&fake_table, 0, buf, lenp, ppos);
}

/* Writes are accepted and change nothing (kept for compatibility). */
static int proc_do_rointvec(struct ctl_table *table, int write, void __user *buf, size_t *lenp,
			    loff_t *ppos)
{
	return write ? 0 : proc_dointvec(table, 0, buf, lenp, ppos);
}

static int proc_do_entropy_avail(struct ctl_table *table, int write, void __user *buf,
				 size_t *lenp, loff_t *ppos)
{
	struct ctl_table fake_table = *table;
	int bits = (int)input_pool_init_bits();

	fake_table.data = &bits;
	return proc_dointvec(&fake_table, write, buf, lenp, ppos);
}

struct ctl_table random_table[] = {
	{ "poolsize", &sysctl_poolsize, sizeof(int), 0444, nullptr, proc_dointvec },
	{ "entropy_avail", nullptr, sizeof(int), 0444, nullptr,
	  proc_do_entropy_avail },
	{ "write_wakeup_threshold", &sysctl_random_write_wakeup_bits, sizeof(int), 0644, nullptr,
	  proc_do_rointvec },
	{ "urandom_min_reseed_secs", &sysctl_random_min_urandom_seed, sizeof(int), 0644, nullptr,
	  proc_do_rointvec },
	{ "boot_id", sysctl_bootid, 16, 0444, nullptr, proc_do_uuid },
	{ "uuid", nullptr, 16, 0444, nullptr, proc_do_uuid },
	{},
};

static int __init random_sysctls_init(void)
{
	register_sysctl("kernel/random", random_table);
	return 0;
}
device_initcall(random_sysctls_init);
