// SPDX-License-Identifier: GPL-2.0
/*
 * The null line discipline (27, "n_null"): it attaches to any terminal,
 * throws away everything the driver delivers and refuses reads and writes,
 * so that a terminal can be held open with its input discarded.
 */
#include <norva/errno.h>
#include <norva/init.h>
#include <norva/tty.h>
#include <norva/tty_ldisc.h>

static int n_null_open(struct tty_struct *tty)
{
	return 0;
}

static void n_null_close(struct tty_struct *tty)
{
}

static ssize_t n_null_read(struct tty_struct *tty, struct file *file, unsigned char __user *buf,
			   size_t nr)
{
	return -EOPNOTSUPP;
}

static ssize_t n_null_write(struct tty_struct *tty, struct file *file, const unsigned char *buf,
			    size_t nr)
{
	return -EOPNOTSUPP;
}

static void n_null_receivebuf(struct tty_struct *tty, const unsigned char *cp, const char *fp,
			      int cnt)
{
}

/*
 * Every delivery is taken in full. A discipline with only receive_buf gets
 * deliveries cut to the terminal's receive_room, which a switch sets to 0
 * and this discipline never raises: input would stay queued in the flip
 * buffers (up to their limit) and reach the next discipline after a
 * switch back. Reporting the whole run as taken discards it here.
 */
static int n_null_receivebuf2(struct tty_struct *tty, const unsigned char *cp, const char *fp,
			      int cnt)
{
	n_null_receivebuf(tty, cp, fp, cnt);
	return cnt;
}

static struct tty_ldisc_ops null_ldisc = {
	.magic = TTY_LDISC_MAGIC,
	.name = "n_null",
	.num = 0,
	.flags = 0,
	.open = n_null_open,
	.close = n_null_close,
	.read = n_null_read,
	.write = n_null_write,
	.receive_buf = n_null_receivebuf,
	.receive_buf2 = n_null_receivebuf2,
};

extern "C" int __init n_null_init(void)
{
	/* Only numbers outside 0..29 are refused: 27 always registers. */
	return tty_register_ldisc(N_NULL, &null_ldisc);
}

extern "C" void n_null_exit(void)
{
	tty_unregister_ldisc(N_NULL);
}

device_initcall(n_null_init);
