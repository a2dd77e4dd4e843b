// SPDX-License-Identifier: GPL-2.0
/*
 * N_TTY receive side: characters from the flip-buffer worker go into the
 * 4096-byte read ring, through canonical editing, signal characters,
 * software flow control and the break, parity and overrun rules; mode
 * selection on a settings change; input flush; throttling towards the
 * driver. The echo bytes it produces are written out by n_tty_read.cpp.
 */
#include <norva/fcntl.h>
#include <norva/bug.h>
#include <norva/ctype.h>
#include <norva/fs.h>
#include <norva/jiffies.h>
#include <norva/poll.h>
#include <norva/pid.h>
#include <norva/printk.h>
#include <norva/ratelimit.h>
#include <norva/rwsem.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>
#include <norva/wait.h>

#include "n_tty_internal.h"

/* A c_cc entry matches only when enabled (0 disables it). */
static inline bool is_cc(struct tty_struct *tty, unsigned char c, int i)
{
	return tty->termios.c_cc[i] && c == tty->termios.c_cc[i];
}

static inline void put_tty_queue(unsigned char c, struct n_tty_data *ldata)
{
	*read_buf_addr(ldata, ldata->read_head) = c;
	ldata->read_head++;
}

void reset_buffer_flags(struct n_tty_data *ldata)
{
	ldata->read_head = ldata->canon_head = ldata->read_tail = 0;
	ldata->commit_head = 0;
	ldata->line_start = 0;
	ldata->erasing = 0;
	bitmap_zero(ldata->read_flags, N_TTY_BUF_SIZE);
	ldata->push = 0;
}

/* Echo producers: append to echo_buf; the barrier publishes the byte before the index. */
static void add_echo_byte(unsigned char c, struct n_tty_data *ldata)
{
	*echo_buf_addr(ldata, ldata->echo_head) = c;
	smp_wmb();
	ldata->echo_head++;
}

static void echo_move_back_col(struct n_tty_data *ldata)
{
	add_echo_byte(ECHO_OP_START, ldata);
	add_echo_byte(ECHO_OP_MOVE_BACK_COL, ldata);
}

static void echo_set_canon_col(struct n_tty_data *ldata)
{
	add_echo_byte(ECHO_OP_START, ldata);
	add_echo_byte(ECHO_OP_SET_CANON_COL, ldata);
}

static void echo_erase_tab(unsigned int num_chars, int after_tab, struct n_tty_data *ldata)
{
	add_echo_byte(ECHO_OP_START, ldata);
	add_echo_byte(ECHO_OP_ERASE_TAB, ldata);
	num_chars &= 7;
	if (after_tab)
		num_chars |= 0x80;
	add_echo_byte(num_chars, ldata);
}

static void echo_char_raw(unsigned char c, struct n_tty_data *ldata)
{
	if (c == ECHO_OP_START) {
		add_echo_byte(ECHO_OP_START, ldata);
		add_echo_byte(ECHO_OP_START, ldata);
	} else {
		add_echo_byte(c, ldata);
	}
}

static void echo_char(unsigned char c, struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (c == ECHO_OP_START) {
		add_echo_byte(ECHO_OP_START, ldata);
		add_echo_byte(ECHO_OP_START, ldata);
	} else {
		if (L_ECHOCTL(tty) && is_control(c) && c != '\t')
			add_echo_byte(ECHO_OP_START, ldata);
		add_echo_byte(c, ldata);
	}
}

/* Echoes c, recording the canonical column first when c starts the line. */
static void echo_char_at_col(unsigned char c, struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (ldata->canon_head == ldata->read_head)
		echo_set_canon_col(ldata);
	echo_char(c, tty);
}

/* Stores c; a real 0xFF under PARMRK is doubled so that it cannot read as a mark. */
static inline void put_tty_queue_doubled(unsigned char c, struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (c == (unsigned char)'\377' && I_PARMRK(tty))
		put_tty_queue(c, ldata);
	put_tty_queue(c, ldata);
}

static inline void finish_erasing(struct n_tty_data *ldata)
{
	if (ldata->erasing) {
		echo_char_raw('/', ldata);
		ldata->erasing = 0;
	}
}

void n_tty_kick_worker(struct tty_struct *tty)
{
	static DEFINE_RATELIMIT_STATE(itty_rs, 5 * HZ, 10);
	static DEFINE_RATELIMIT_STATE(halted_rs, 5 * HZ, 10);
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (!ldata->no_room)
		return;
	WRITE_ONCE(ldata->no_room, 0);
	if (!tty->port->itty && __ratelimit(&itty_rs)) {
		pr_warn("scheduling with invalid itty\n");
		dump_stack();
	}
	if (test_bit(TTY_FLAG_LDISC_HALTED, &tty->flags) && __ratelimit(&halted_rs)) {
		pr_warn("scheduling buffer work for halted ldisc\n");
		dump_stack();
	}
	tty_buffer_restart_work(tty->port);
}

/* Input waiting for readers: complete lines in canonical mode, else everything committed. */
static ssize_t chars_in_buffer(struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (ldata->icanon)
		return ldata->canon_head - ldata->read_tail;
	return ldata->commit_head - ldata->read_tail;
}

void n_tty_check_unthrottle(struct tty_struct *tty)
{
	if (is_pty(tty)) {
		if (chars_in_buffer(tty) > TTY_THRESHOLD_UNTHROTTLE)
			return;
		n_tty_kick_worker(tty);
		tty_wakeup(tty->link);
		return;
	}

	while (1) {
		int unthrottled;

		tty_set_flow_change(tty, TTY_UNTHROTTLE_SAFE);
		if (chars_in_buffer(tty) > TTY_THRESHOLD_UNTHROTTLE)
			break;
		n_tty_kick_worker(tty);
		unthrottled = tty_unthrottle_safe(tty);
		if (!unthrottled)
			break;
	}
	__tty_set_flow_change(tty, 0);
}

static void n_tty_check_throttle(struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	/* A canonical line still being typed needs room for erase and newline. */
	if (ldata->icanon && ldata->canon_head == ldata->read_tail)
		return;

	while (1) {
		int throttled;

		tty_set_flow_change(tty, TTY_THROTTLE_SAFE);
		if (N_TTY_BUF_SIZE - read_cnt(ldata) >= TTY_THRESHOLD_THROTTLE)
			break;
		throttled = tty_throttle_safe(tty);
		if (!throttled)
			break;
	}
	__tty_set_flow_change(tty, 0);
}

void n_tty_packet_mode_flush(struct tty_struct *tty)
{
	bool packet;

	{
		nv::guard<spinlock_t, nv::irqsave> g(&tty->link->ctrl_lock);
		packet = tty->link->packet;
	}
	if (packet) {
		{
			nv::guard<spinlock_t, nv::irqsave> g(&tty->ctrl_lock);
			tty->ctrl_status |= TIOCPKT_FLUSHREAD;
		}
		wake_up_interruptible(&tty->link->read_wait);
	}
}

/* Called with termios_rwsem held for writing. */
static void n_tty_flush_buffer_locked(struct tty_struct *tty)
{
	reset_buffer_flags(n_tty_ldata(tty));
	n_tty_kick_worker(tty);
	if (tty->link)
		n_tty_packet_mode_flush(tty);
}

void n_tty_flush_buffer(struct tty_struct *tty)
{
	down_write(&tty->termios_rwsem);
	n_tty_flush_buffer_locked(tty);
	up_write(&tty->termios_rwsem);
}

static void __isig(int sig, struct tty_struct *tty)
{
	struct pid *tty_pgrp = tty_get_pgrp(tty);

	if (tty_pgrp) {
		kill_pgrp(tty_pgrp, sig, 1);
		put_pid(tty_pgrp);
	}
}

/*
 * Signals the foreground group; without NOFLSH also discards input, echoes
 * and the driver's output. The receive path holds termios_rwsem for
 * reading; the flush needs it for writing, so the hold is swapped and
 * swapped back (settings may change in between), which the analysis
 * cannot follow through the callers.
 */
static void isig(int sig, struct tty_struct *tty) __no_thread_safety_analysis
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (L_NOFLSH(tty)) {
		__isig(sig, tty);
		return;
	}

	up_read(&tty->termios_rwsem);
	down_write(&tty->termios_rwsem);

	__isig(sig, tty);
	{
		nv::guard<struct mutex> g(&ldata->output_lock);
		ldata->echo_head = ldata->echo_tail = 0;
		ldata->echo_mark = ldata->echo_commit = 0;
	}
	tty_driver_flush_buffer(tty);
	reset_buffer_flags(ldata);
	if (tty->link)
		n_tty_packet_mode_flush(tty);

	up_write(&tty->termios_rwsem);
	down_read(&tty->termios_rwsem);
}

static void n_tty_receive_break(struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (I_IGNBRK(tty))
		return;
	if (I_BRKINT(tty)) {
		isig(SIGINT, tty);
		return;
	}
	if (I_PARMRK(tty)) {
		put_tty_queue('\377', ldata);
		put_tty_queue('\0', ldata);
	}
	put_tty_queue('\0', ldata);
}

static void n_tty_receive_overrun(struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	ldata->num_overrun++;
	if (time_after(jiffies, ldata->overrun_time + HZ) || time_after(ldata->overrun_time, jiffies)) {
		printk(KERN_WARNING "%s %s: %d input overrun(s)\n", tty_driver_name(tty), tty_name(tty),
		       ldata->num_overrun);
		ldata->overrun_time = jiffies;
		ldata->num_overrun = 0;
	}
}

static void n_tty_receive_parity_error(struct tty_struct *tty, unsigned char c)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (I_INPCK(tty)) {
		if (I_IGNPAR(tty))
			return;
		if (I_PARMRK(tty)) {
			put_tty_queue('\377', ldata);
			put_tty_queue('\0', ldata);
			put_tty_queue(c, ldata);
		} else {
			put_tty_queue('\0', ldata);
		}
	} else {
		put_tty_queue(c, ldata);
	}
}

static void n_tty_receive_char_flagged(struct tty_struct *tty, unsigned char c, char flag)
{
	switch (flag) {
	case TTY_CHAR_BREAK:
		n_tty_receive_break(tty);
		break;
	case TTY_CHAR_PARITY:
	case TTY_CHAR_FRAME:
		n_tty_receive_parity_error(tty, c);
		break;
	case TTY_CHAR_OVERRUN:
		n_tty_receive_overrun(tty);
		break;
	default:
		printk(KERN_ERR "%s %s: unknown flag %d\n", tty_driver_name(tty), tty_name(tty), flag);
		break;
	}
}

/*
 * Erase (VERASE), word erase (VWERASE) or kill (VKILL) in canonical mode,
 * with the echo each kind and the echo flags ask for.
 */
static void eraser(unsigned char c, struct tty_struct *tty)
{
	enum { ERASE, WERASE, KILL } kill_type;
	struct n_tty_data *ldata = n_tty_ldata(tty);
	size_t head;
	size_t cnt;
	int seen_alnums;

	if (ldata->read_head == ldata->canon_head)
		return; /* nothing to erase */
	if (is_cc(tty, c, VERASE))
		kill_type = ERASE;
	else if (is_cc(tty, c, VWERASE))
		kill_type = WERASE;
	else {
		if (!L_ECHO(tty)) {
			ldata->read_head = ldata->canon_head;
			return;
		}
		if (!L_ECHOK(tty) || !L_ECHOKE(tty) || !L_ECHOE(tty)) {
			ldata->read_head = ldata->canon_head;
			finish_erasing(ldata);
			echo_char(c, tty);
			if (L_ECHOK(tty))
				echo_char_raw('\n', ldata);
			return;
		}
		kill_type = KILL;
	}

	seen_alnums = 0;
	while ((ldata->read_head - ldata->canon_head) & (N_TTY_BUF_SIZE - 1)) {
		head = ldata->read_head;

		/* Back over one character: its continuation bytes first. */
		do {
			head--;
			c = read_buf(ldata, head);
		} while (is_continuation(c, tty) && ((head - ldata->canon_head) & (N_TTY_BUF_SIZE - 1)));

		/* A character that began before the line is left alone. */
		if (is_continuation(c, tty))
			break;

		if (kill_type == WERASE) {
			if (isalnum(c) || c == '_')
				seen_alnums++;
			else if (seen_alnums)
				break;
		}
		cnt = ldata->read_head - head;
		ldata->read_head = head;
		if (L_ECHO(tty)) {
			if (L_ECHOPRT(tty)) {
				if (!ldata->erasing) {
					echo_char_raw('\\', ldata);
					ldata->erasing = 1;
				}
				echo_char(c, tty);
				while (--cnt > 0) {
					head++;
					echo_char_raw(read_buf(ldata, head), ldata);
					echo_move_back_col(ldata);
				}
			} else if (kill_type == ERASE && !L_ECHOE(tty)) {
				echo_char(tty->termios.c_cc[VERASE], tty);
			} else if (c == '\t') {
				unsigned int num_chars = 0;
				int after_tab = 0;
				size_t tail = ldata->read_head;

				/* Columns since the line start or the previous tab. */
				while ((tail - ldata->canon_head) & (N_TTY_BUF_SIZE - 1)) {
					tail--;
					c = read_buf(ldata, tail);
					if (c == '\t') {
						after_tab = 1;
						break;
					} else if (is_control(c)) {
						if (L_ECHOCTL(tty))
							num_chars += 2;
					} else if (!is_continuation(c, tty)) {
						num_chars++;
					}
				}
				echo_erase_tab(num_chars, after_tab, ldata);
			} else {
				if (is_control(c) && L_ECHOCTL(tty)) {
					echo_char_raw('\b', ldata);
					echo_char_raw(' ', ldata);
					echo_char_raw('\b', ldata);
				}
				if (!is_control(c) || L_ECHOCTL(tty)) {
					echo_char_raw('\b', ldata);
					echo_char_raw(' ', ldata);
					echo_char_raw('\b', ldata);
				}
			}
		}
		if (kill_type == ERASE)
			break;
	}
	if (ldata->read_head == ldata->canon_head && L_ECHO(tty))
		finish_erasing(ldata);
}

static void n_tty_receive_signal_char(struct tty_struct *tty, int signal, unsigned char c)
{
	isig(signal, tty);
	if (I_IXON(tty))
		start_tty(tty);
	if (L_ECHO(tty)) {
		echo_char(c, tty);
		commit_echoes(tty);
	} else {
		process_echoes(tty);
	}
}

/* Output stopped by the user (not by the flow ioctl) restarts on any character with IXANY. */
static inline bool restart_on_any(struct tty_struct *tty)
{
	return stopped_by_user(tty) && I_IXON(tty) && I_IXANY(tty);
}

/* Ends a canonical line at the character c: the line is published to readers. */
static void end_line(struct tty_struct *tty, unsigned char c)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	set_bit(ldata->read_head & (N_TTY_BUF_SIZE - 1), ldata->read_flags);
	put_tty_queue(c, ldata);
	smp_store_release(&ldata->canon_head, ldata->read_head);
	kill_fasync(&tty->fasync, SIGIO, POLL_IN);
	wake_up_interruptible_poll(&tty->read_wait, EPOLLIN);
}

/* 1 when c was the literal-next character, else 0. */
static int n_tty_receive_char_special(struct tty_struct *tty, unsigned char c)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (I_IXON(tty)) {
		if (is_cc(tty, c, VSTART)) {
			start_tty(tty);
			process_echoes(tty);
			return 0;
		}
		if (is_cc(tty, c, VSTOP)) {
			stop_tty(tty);
			return 0;
		}
	}

	if (L_ISIG(tty)) {
		if (is_cc(tty, c, VINTR)) {
			n_tty_receive_signal_char(tty, SIGINT, c);
			return 0;
		} else if (is_cc(tty, c, VQUIT)) {
			n_tty_receive_signal_char(tty, SIGQUIT, c);
			return 0;
		} else if (is_cc(tty, c, VSUSP)) {
			n_tty_receive_signal_char(tty, SIGTSTP, c);
			return 0;
		}
	}

	if (restart_on_any(tty)) {
		start_tty(tty);
		process_echoes(tty);
	}

	if (c == '\r') {
		if (I_IGNCR(tty))
			return 0;
		if (I_ICRNL(tty))
			c = '\n';
	} else if (c == '\n' && I_INLCR(tty)) {
		c = '\r';
	}

	if (ldata->icanon) {
		if (is_cc(tty, c, VERASE) || is_cc(tty, c, VKILL) ||
		    (is_cc(tty, c, VWERASE) && L_IEXTEN(tty))) {
			eraser(c, tty);
			commit_echoes(tty);
			return 0;
		}
		if (is_cc(tty, c, VLNEXT) && L_IEXTEN(tty)) {
			ldata->lnext = 1;
			if (L_ECHO(tty)) {
				finish_erasing(ldata);
				if (L_ECHOCTL(tty)) {
					echo_char_raw('^', ldata);
					echo_char_raw('\b', ldata);
					commit_echoes(tty);
				}
			}
			return 1;
		}
		if (is_cc(tty, c, VREPRINT) && L_ECHO(tty) && L_IEXTEN(tty)) {
			size_t tail = ldata->canon_head;

			finish_erasing(ldata);
			echo_char(c, tty);
			echo_char_raw('\n', ldata);
			while (ldata->read_head - tail) {
				echo_char(read_buf(ldata, tail), tty);
				tail++;
			}
			commit_echoes(tty);
			return 0;
		}
		if (c == '\n') {
			if (L_ECHO(tty) || L_ECHONL(tty)) {
				echo_char_raw('\n', ldata);
				commit_echoes(tty);
			}
			end_line(tty, c);
			return 0;
		}
		if (is_cc(tty, c, VEOF)) {
			end_line(tty, __DISABLED_CHAR);
			return 0;
		}
		if (is_cc(tty, c, VEOL) || (is_cc(tty, c, VEOL2) && L_IEXTEN(tty))) {
			if (L_ECHO(tty)) {
				echo_char_at_col(c, tty);
				commit_echoes(tty);
			}
			if (c == (unsigned char)'\377' && I_PARMRK(tty))
				put_tty_queue(c, ldata);
			end_line(tty, c);
			return 0;
		}
	}

	if (L_ECHO(tty)) {
		finish_erasing(ldata);
		if (c == '\n')
			echo_char_raw('\n', ldata);
		else
			echo_char_at_col(c, tty);
		commit_echoes(tty);
	}
	put_tty_queue_doubled(c, tty);
	return 0;
}

static inline void n_tty_receive_char_common(struct tty_struct *tty, unsigned char c, bool parmrk)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (restart_on_any(tty)) {
		start_tty(tty);
		process_echoes(tty);
	}
	if (L_ECHO(tty)) {
		finish_erasing(ldata);
		echo_char_at_col(c, tty);
		commit_echoes(tty);
	}
	if (parmrk)
		put_tty_queue_doubled(c, tty);
	else
		put_tty_queue(c, ldata);
}

static inline void n_tty_receive_char_inline(struct tty_struct *tty, unsigned char c)
{
	n_tty_receive_char_common(tty, c, true);
}

/* ISTRIP and IUCLC-with-IEXTEN, the per-character pre-processing. */
static inline unsigned char preprocess(struct tty_struct *tty, unsigned char c)
{
	if (I_ISTRIP(tty))
		c &= 0x7f;
	if (I_IUCLC(tty) && L_IEXTEN(tty))
		c = tolower(c);
	return c;
}

static void n_tty_receive_char_lnext(struct tty_struct *tty, unsigned char c, char flag)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	ldata->lnext = 0;
	if (likely(flag == TTY_CHAR_NORMAL))
		n_tty_receive_char_inline(tty, preprocess(tty, c));
	else
		n_tty_receive_char_flagged(tty, c, flag);
}

static void n_tty_receive_buf_real_raw(struct tty_struct *tty, const unsigned char *cp, int count)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	size_t n, head;

	head = ldata->read_head & (N_TTY_BUF_SIZE - 1);
	n = min_t(size_t, count, N_TTY_BUF_SIZE - head);
	memcpy(read_buf_addr(ldata, head), cp, n);
	ldata->read_head += n;
	cp += n;
	count -= n;

	head = ldata->read_head & (N_TTY_BUF_SIZE - 1);
	n = min_t(size_t, count, N_TTY_BUF_SIZE - head);
	memcpy(read_buf_addr(ldata, head), cp, n);
	ldata->read_head += n;
}

static void n_tty_receive_buf_raw(struct tty_struct *tty, const unsigned char *cp, const char *fp,
				  int count)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	char flag = TTY_CHAR_NORMAL;

	while (count--) {
		if (fp)
			flag = *fp++;
		if (likely(flag == TTY_CHAR_NORMAL))
			put_tty_queue(*cp++, ldata);
		else
			n_tty_receive_char_flagged(tty, *cp++, flag);
	}
}

/* While the port closes nothing is stored, but start and stop still work. */
static void n_tty_receive_buf_closing(struct tty_struct *tty, const unsigned char *cp,
				      const char *fp, int count)
{
	char flag = TTY_CHAR_NORMAL;

	while (count--) {
		if (fp)
			flag = *fp++;
		if (likely(flag == TTY_CHAR_NORMAL)) {
			unsigned char c = preprocess(tty, *cp++);

			if (!I_IXON(tty))
				continue;
			if (is_cc(tty, c, VSTOP)) {
				stop_tty(tty);
			} else if (is_cc(tty, c, VSTART) ||
				   (stopped_by_user(tty) && I_IXANY(tty) &&
				    !is_cc(tty, c, VINTR) && !is_cc(tty, c, VQUIT) &&
				    !is_cc(tty, c, VSUSP))) {
				start_tty(tty);
				process_echoes(tty);
			}
		} else {
			cp++;
		}
	}
}

/*
 * Processed input, character by character: the standard path, and the fast
 * path (fast), which runs only without ISTRIP, IUCLC-with-IEXTEN and PARMRK
 * and so skips the pre-processing, EXTPROC storage and 0xFF doubling.
 */
template <bool fast>
static void receive_buf_processed(struct tty_struct *tty, const unsigned char *cp, const char *fp,
				  int count)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	char flag = TTY_CHAR_NORMAL;

	while (count--) {
		unsigned char c = *cp++;

		if (fp)
			flag = *fp++;
		if (unlikely(flag != TTY_CHAR_NORMAL)) {
			n_tty_receive_char_flagged(tty, c, flag);
			continue;
		}
		if (!fast) {
			c = preprocess(tty, c);
			if (L_EXTPROC(tty)) {
				put_tty_queue(c, ldata);
				continue;
			}
		}
		if (!test_bit(c, ldata->char_map)) {
			n_tty_receive_char_common(tty, c, !fast);
		} else if (n_tty_receive_char_special(tty, c) && count) {
			if (fp)
				flag = *fp++;
			n_tty_receive_char_lnext(tty, *cp++, flag);
			count--;
		}
	}
}

static void n_tty_receive_buf_standard(struct tty_struct *tty, const unsigned char *cp,
				       const char *fp, int count)
{
	receive_buf_processed<false>(tty, cp, fp, count);
}

static void n_tty_receive_buf_fast(struct tty_struct *tty, const unsigned char *cp, const char *fp,
				   int count)
{
	receive_buf_processed<true>(tty, cp, fp, count);
}

static void __receive_buf(struct tty_struct *tty, const unsigned char *cp, const char *fp, int count)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	bool preops = I_ISTRIP(tty) || (I_IUCLC(tty) && L_IEXTEN(tty));

	if (ldata->real_raw) {
		n_tty_receive_buf_real_raw(tty, cp, count);
	} else if (ldata->raw || (L_EXTPROC(tty) && !preops)) {
		n_tty_receive_buf_raw(tty, cp, fp, count);
	} else if (tty->closing && !L_EXTPROC(tty)) {
		n_tty_receive_buf_closing(tty, cp, fp, count);
	} else {
		if (ldata->lnext) {
			char flag = TTY_CHAR_NORMAL;

			if (fp)
				flag = *fp++;
			n_tty_receive_char_lnext(tty, *cp++, flag);
			count--;
		}
		if (!preops && !I_PARMRK(tty))
			n_tty_receive_buf_fast(tty, cp, fp, count);
		else
			n_tty_receive_buf_standard(tty, cp, fp, count);

		flush_echoes(tty);
		if (tty->ops->flush_chars)
			tty->ops->flush_chars(tty);
	}

	if (ldata->icanon && !L_EXTPROC(tty))
		return;

	/* Publish the characters to non-canonical readers. */
	smp_store_release(&ldata->commit_head, ldata->read_head);
	if (read_cnt(ldata)) {
		kill_fasync(&tty->fasync, SIGIO, POLL_IN);
		wake_up_interruptible_poll(&tty->read_wait, EPOLLIN);
	}
}

/*
 * The room rule: the ring's free space, a third of it under PARMRK (a
 * marked character takes three bytes), less one. A canonical line that
 * fills the ring without ending still takes one character per round,
 * which replaces the newest stored one, so that erase and newline work.
 */
static int n_tty_receive_buf_common(struct tty_struct *tty, const unsigned char *cp, const char *fp,
				    int count, int flow)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	int room, n, rcvd = 0, overflow;

	down_read(&tty->termios_rwsem);

	do {
		/* Pairs with the reader's release of read_tail. */
		size_t tail = smp_load_acquire(&ldata->read_tail);

		room = N_TTY_BUF_SIZE - (ldata->read_head - tail);
		if (I_PARMRK(tty))
			room = (room + 2) / 3;
		room--;
		if (room <= 0) {
			overflow = ldata->icanon && ldata->canon_head == tail;
			if (overflow && room < 0)
				ldata->read_head--;
			room = overflow;
			ldata->no_room = flow && !room;
		} else {
			overflow = 0;
		}

		n = min(count, room);
		if (!n)
			break;

		/* A parity error during a canonical overflow is dropped. */
		if (!overflow || !fp || *fp != TTY_CHAR_PARITY)
			__receive_buf(tty, cp, fp, n);

		cp += n;
		if (fp)
			fp += n;
		count -= n;
		rcvd += n;
	} while (!test_bit(TTY_FLAG_LDISC_CHANGING, &tty->flags));

	tty->receive_room = room;

	if (is_pty(tty)) {
		if (overflow) {
			tty_set_flow_change(tty, TTY_UNTHROTTLE_SAFE);
			tty_unthrottle_safe(tty);
			__tty_set_flow_change(tty, 0);
		}
	} else {
		n_tty_check_throttle(tty);
	}

	up_read(&tty->termios_rwsem);
	return rcvd;
}

void n_tty_receive_buf(struct tty_struct *tty, const unsigned char *cp, const char *fp, int count)
{
	n_tty_receive_buf_common(tty, cp, fp, count, 0);
}

int n_tty_receive_buf2(struct tty_struct *tty, const unsigned char *cp, const char *fp, int count)
{
	return n_tty_receive_buf_common(tty, cp, fp, count, 1);
}

/* Rebuilds the set of characters that leave the ordinary path in the current mode. */
static void build_char_map(struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	bitmap_zero(ldata->char_map, 256);
	if (I_IGNCR(tty) || I_ICRNL(tty))
		set_bit('\r', ldata->char_map);
	if (I_INLCR(tty))
		set_bit('\n', ldata->char_map);
	if (L_ICANON(tty)) {
		set_bit(tty->termios.c_cc[VERASE], ldata->char_map);
		set_bit(tty->termios.c_cc[VKILL], ldata->char_map);
		set_bit(tty->termios.c_cc[VEOF], ldata->char_map);
		set_bit('\n', ldata->char_map);
		set_bit(tty->termios.c_cc[VEOL], ldata->char_map);
		if (L_IEXTEN(tty)) {
			set_bit(tty->termios.c_cc[VWERASE], ldata->char_map);
			set_bit(tty->termios.c_cc[VLNEXT], ldata->char_map);
			set_bit(tty->termios.c_cc[VEOL2], ldata->char_map);
			if (L_ECHO(tty))
				set_bit(tty->termios.c_cc[VREPRINT], ldata->char_map);
		}
	}
	if (I_IXON(tty)) {
		set_bit(tty->termios.c_cc[VSTART], ldata->char_map);
		set_bit(tty->termios.c_cc[VSTOP], ldata->char_map);
	}
	if (L_ISIG(tty)) {
		set_bit(tty->termios.c_cc[VINTR], ldata->char_map);
		set_bit(tty->termios.c_cc[VQUIT], ldata->char_map);
		set_bit(tty->termios.c_cc[VSUSP], ldata->char_map);
	}
	clear_bit(__DISABLED_CHAR, ldata->char_map);
}

void n_tty_set_termios(struct tty_struct *tty, struct ktermios *old)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (!old || (old->c_lflag ^ tty->termios.c_lflag) & (ICANON | EXTPROC)) {
		bitmap_zero(ldata->read_flags, N_TTY_BUF_SIZE);
		ldata->line_start = ldata->read_tail;
		if (!L_ICANON(tty) || !read_cnt(ldata)) {
			ldata->canon_head = ldata->read_tail;
			ldata->push = 0;
		} else {
			/* What was typed so far becomes a line of its own. */
			set_bit((ldata->read_head - 1) & (N_TTY_BUF_SIZE - 1), ldata->read_flags);
			ldata->canon_head = ldata->read_head;
			ldata->push = 1;
		}
		ldata->commit_head = ldata->read_head;
		ldata->erasing = 0;
		ldata->lnext = 0;
	}

	ldata->icanon = !!L_ICANON(tty);

	if (I_ISTRIP(tty) || I_IUCLC(tty) || I_IGNCR(tty) || I_ICRNL(tty) || I_INLCR(tty) ||
	    L_ICANON(tty) || I_IXON(tty) || L_ISIG(tty) || L_ECHO(tty) || I_PARMRK(tty)) {
		build_char_map(tty);
		ldata->raw = 0;
		ldata->real_raw = 0;
	} else {
		ldata->raw = 1;
		if ((I_IGNBRK(tty) || (!I_BRKINT(tty) && !I_PARMRK(tty))) &&
		    (I_IGNPAR(tty) || !I_INPCK(tty)) && (tty->driver->flags & TTY_DRV_REAL_RAW))
			ldata->real_raw = 1;
		else
			ldata->real_raw = 0;
	}

	/* Output stopped by a stop character must not stay stopped once IXON is off. */
	if (!I_IXON(tty) && old && (old->c_iflag & IXON) && !flow_stopped_hint(tty)) {
		start_tty(tty);
		process_echoes(tty);
	}

	wake_up_interruptible(&tty->write_wait);
	wake_up_interruptible(&tty->read_wait);
}
