// SPDX-License-Identifier: GPL-2.0
/*
 * N_TTY read, write and echo side: the operations table, open and close,
 * canonical and non-canonical reads (VMIN/VTIME, packet mode), output
 * post-processing with column tracking, the echo ring's consumer, poll and
 * the discipline's own ioctls. The receive side is n_tty_input.cpp.
 */
#include <norva/bug.h>
#include <norva/ctype.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fcntl.h>
#include <uapi/norva/fcntl.h>
#include <norva/fs.h>
#include <norva/jiffies.h>
#include <norva/mutex.h>
#include <norva/poll.h>
#include <norva/rwsem.h>
#include <norva/sched.h>
#include <norva/sched/signal.h>
#include <norva/signal.h>
#include <norva/string.h>
#include <norva/tty_audit.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>
#include <norva/tty_ldisc.h>
#include <norva/uaccess.h>
#include <norva/vmalloc.h>
#include <norva/wait.h>

#include "n_tty_internal.h"

/*
 * Writes one byte with output post-processing: the bytes of room used, or
 * -1 when room is too small (nothing is written then).
 */
static int do_output_char(unsigned char c, struct tty_struct *tty, struct n_tty_data *ldata,
			  int space) __requires(ldata->output_lock)
{
	int spaces;

	if (!space)
		return -1;

	switch (c) {
	case '\n':
		if (O_ONLRET(tty))
			ldata->column = 0;
		if (O_ONLCR(tty)) {
			if (space < 2)
				return -1;
			ldata->canon_column = ldata->column = 0;
			tty->ops->write(tty, (const unsigned char *)"\r\n", 2);
			return 2;
		}
		ldata->canon_column = ldata->column;
		break;
	case '\r':
		if (O_ONOCR(tty) && ldata->column == 0)
			return 0;
		if (O_OCRNL(tty)) {
			c = '\n';
			if (O_ONLRET(tty))
				ldata->canon_column = ldata->column = 0;
			break;
		}
		ldata->canon_column = ldata->column = 0;
		break;
	case '\t':
		spaces = 8 - (ldata->column & 7);
		if ((tty->termios.c_oflag & TABDLY) == XTABS) {
			if (space < spaces)
				return -1;
			ldata->column += spaces;
			tty->ops->write(tty, (const unsigned char *)"        ", spaces);
			return spaces;
		}
		ldata->column += spaces;
		break;
	case '\b':
		if (ldata->column > 0)
			ldata->column--;
		break;
	default:
		if (!is_control(c)) {
			if (O_OLCUC(tty))
				c = toupper(c);
			if (!is_continuation(c, tty))
				ldata->column++;
		}
		break;
	}

	tty_put_char(tty, c);
	return 1;
}

/* One byte through do_output_char with the current room: 0 done, -1 no room. */
static int process_output(unsigned char c, struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	nv::guard<struct mutex> g(&ldata->output_lock);

	if (do_output_char(c, tty, ldata, tty_write_room(tty)) < 0)
		return -1;
	return 0;
}

/*
 * Writes the longest run of bytes that need no rewriting in one driver
 * call, tracking the column: the driver's result.
 */
static ssize_t process_output_block(struct tty_struct *tty, const unsigned char *buf,
				    unsigned int nr)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	nv::guard<struct mutex> g(&ldata->output_lock);
	int space;
	unsigned int i;
	const unsigned char *cp;

	space = tty_write_room(tty);
	if (space <= 0)
		return 0;
	if (nr > (unsigned int)space)
		nr = space;

	for (i = 0, cp = buf; i < nr; i++, cp++) {
		unsigned char c = *cp;

		switch (c) {
		case '\n':
			if (O_ONLRET(tty))
				ldata->column = 0;
			if (O_ONLCR(tty))
				goto break_out;
			ldata->canon_column = ldata->column;
			break;
		case '\r':
			if (O_ONOCR(tty) && ldata->column == 0)
				goto break_out;
			if (O_OCRNL(tty))
				goto break_out;
			ldata->canon_column = ldata->column = 0;
			break;
		case '\t':
			goto break_out;
		case '\b':
			if (ldata->column > 0)
				ldata->column--;
			break;
		default:
			if (!is_control(c)) {
				if (O_OLCUC(tty))
					goto break_out;
				if (!is_continuation(c, tty))
					ldata->column++;
			}
			break;
		}
	}
break_out:
	return tty->ops->write(tty, buf, i);
}

/*
 * Writes committed echo entries while room lasts: the room used. Stops at
 * an entry only partly committed; drops the oldest entries when the
 * committed part nears the ring's size (output stalled).
 */
static size_t __process_echoes(struct tty_struct *tty, struct n_tty_data *ldata)
	__requires(ldata->output_lock)
{
	int space, old_space;
	size_t tail;
	unsigned char c;

	old_space = space = tty_write_room(tty);

	tail = ldata->echo_tail;
	while (MASK(ldata->echo_commit) != MASK(tail)) {
		c = echo_buf(ldata, tail);
		if (c == ECHO_OP_START) {
			unsigned char op;
			int no_space_left = 0;

			/* The operation byte is not committed yet: finish later. */
			if (MASK(ldata->echo_commit) == MASK(tail + 1))
				goto not_yet_stored;
			op = echo_buf(ldata, tail + 1);

			switch (op) {
			case ECHO_OP_ERASE_TAB: {
				unsigned int num_chars, num_bs;

				if (MASK(ldata->echo_commit) == MASK(tail + 2))
					goto not_yet_stored;
				num_chars = echo_buf(ldata, tail + 2);
				/* Without the after-a-tab mark the count starts at the line's column. */
				if (!(num_chars & 0x80))
					num_chars += ldata->canon_column;
				num_bs = 8 - (num_chars & 7);

				if (num_bs > (unsigned int)space) {
					no_space_left = 1;
					break;
				}
				space -= num_bs;
				while (num_bs--) {
					tty_put_char(tty, '\b');
					if (ldata->column > 0)
						ldata->column--;
				}
				tail += 3;
				break;
			}
			case ECHO_OP_SET_CANON_COL:
				ldata->canon_column = ldata->column;
				tail += 2;
				break;
			case ECHO_OP_MOVE_BACK_COL:
				if (ldata->column > 0)
					ldata->column--;
				tail += 2;
				break;
			case ECHO_OP_START:
				if (!space) {
					no_space_left = 1;
					break;
				}
				tty_put_char(tty, ECHO_OP_START);
				ldata->column++;
				space--;
				tail += 2;
				break;
			default:
				/* A control character, echoed as a caret and its letter. */
				if (space < 2) {
					no_space_left = 1;
					break;
				}
				tty_put_char(tty, '^');
				tty_put_char(tty, op ^ 0100);
				ldata->column += 2;
				space -= 2;
				tail += 2;
				break;
			}

			if (no_space_left)
				break;
		} else {
			if (O_OPOST(tty)) {
				int retval = do_output_char(c, tty, ldata, space);

				if (retval < 0)
					break;
				space -= retval;
			} else {
				if (!space)
					break;
				tty_put_char(tty, c);
				space -= 1;
			}
			tail += 1;
		}
	}

	/* Stalled output: drop whole entries rather than be overwritten half-way. */
	while (MASK(ldata->echo_commit) != MASK(tail) &&
	       ldata->echo_commit - tail >= ECHO_DISCARD_WATERMARK) {
		if (echo_buf(ldata, tail) == ECHO_OP_START) {
			if (echo_buf(ldata, tail + 1) == ECHO_OP_ERASE_TAB)
				tail += 3;
			else
				tail += 2;
		} else {
			tail++;
		}
	}

not_yet_stored:
	ldata->echo_tail = tail;
	return old_space - space;
}

void commit_echoes(struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	size_t nr, old, echoed;
	size_t head;

	{
		nv::guard<struct mutex> g(&ldata->output_lock);

		head = ldata->echo_head;
		ldata->echo_mark = head;
		old = ldata->echo_commit - ldata->echo_tail;

		/* Written in batches: each time another ECHO_COMMIT_WATERMARK bytes accumulated. */
		nr = head - ldata->echo_tail;
		if (nr < ECHO_COMMIT_WATERMARK || (nr % ECHO_BLOCK > old % ECHO_BLOCK))
			return;

		ldata->echo_commit = head;
		echoed = __process_echoes(tty, ldata);
	}

	if (echoed && tty->ops->flush_chars)
		tty->ops->flush_chars(tty);
}

void process_echoes(struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	size_t echoed;

	{
		nv::guard<struct mutex> g(&ldata->output_lock);

		if (ldata->echo_mark == ldata->echo_tail)
			return;
		ldata->echo_commit = ldata->echo_mark;
		echoed = __process_echoes(tty, ldata);
	}

	if (echoed && tty->ops->flush_chars)
		tty->ops->flush_chars(tty);
}

void flush_echoes(struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if ((!L_ECHO(tty) && !L_ECHONL(tty)) || ldata->echo_commit == ldata->echo_head)
		return;

	nv::guard<struct mutex> g(&ldata->output_lock);
	ldata->echo_commit = ldata->echo_head;
	__process_echoes(tty, ldata);
}

static void n_tty_write_wakeup(struct tty_struct *tty)
{
	clear_bit(TTY_FLAG_WRITE_WAKEUP, &tty->flags);
	kill_fasync(&tty->fasync, SIGIO, POLL_OUT);
}

static void n_tty_close(struct tty_struct *tty)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);

	if (tty->link)
		n_tty_packet_mode_flush(tty);
	vfree(ldata);
	tty->disc_data = NULL;
}

static int n_tty_open(struct tty_struct *tty)
{
	struct n_tty_data *ldata;

	ldata = (struct n_tty_data *)vzalloc(sizeof(*ldata));
	if (!ldata)
		return -ENOMEM;

	ldata->overrun_time = jiffies;
	mutex_init(&ldata->atomic_read_lock);
	mutex_init(&ldata->output_lock);

	tty->disc_data = ldata;
	tty->closing = 0;
	clear_bit(TTY_FLAG_LDISC_HALTED, &tty->flags);
	n_tty_set_termios(tty, NULL);
	tty_unthrottle(tty);
	return 0;
}

static inline int input_available_p(struct tty_struct *tty, int poll)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	int amt = poll && !TIME_CHAR(tty) && MIN_CHAR(tty) ? MIN_CHAR(tty) : 1;

	if (ldata->icanon && !L_EXTPROC(tty))
		return ldata->canon_head != ldata->read_tail;
	return ldata->commit_head - ldata->read_tail >= (size_t)amt;
}

/* Input typed without echo in canonical mode (a password) does not stay in the ring. */
static void zero_buffer(struct tty_struct *tty, unsigned char *buffer, int size)
{
	if (L_ICANON(tty) && !L_ECHO(tty))
		memset(buffer, 0x00, size);
}

/* Copies n ring bytes from tail to the user, in two pieces across the ring end: bytes uncopied. */
static int tty_copy_to_user(struct tty_struct *tty, void __user *to, size_t tail, size_t n)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	size_t size = N_TTY_BUF_SIZE - tail;
	void *from = read_buf_addr(ldata, tail);
	int uncopied;

	if (n > size) {
		tty_audit_add_data(tty, from, size);
		uncopied = copy_to_user(to, from, size);
		zero_buffer(tty, (unsigned char *)from, size - uncopied);
		if (uncopied)
			return uncopied;
		to = (char __user *)to + size;
		n -= size;
		from = ldata->read_buf;
	}

	tty_audit_add_data(tty, from, n);
	uncopied = copy_to_user(to, from, n);
	zero_buffer(tty, (unsigned char *)from, n - uncopied);
	return uncopied;
}

/*
 * Non-canonical copy of what is committed, up to the ring's end: the bytes
 * left uncopied by a fault. A lone VEOF from an external line editor
 * (EXTPROC) reads as end of file.
 */
static int copy_from_read_buf(struct tty_struct *tty, unsigned char __user **b, size_t *nr)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	int retval;
	size_t n;
	bool is_eof;
	size_t head = smp_load_acquire(&ldata->commit_head);
	size_t tail = ldata->read_tail & (N_TTY_BUF_SIZE - 1);

	retval = 0;
	n = min(head - ldata->read_tail, N_TTY_BUF_SIZE - tail);
	n = min(*nr, n);
	if (n) {
		unsigned char *from = read_buf_addr(ldata, tail);

		retval = copy_to_user(*b, from, n);
		n -= retval;
		is_eof = n == 1 && *from == EOF_CHAR(tty);
		tty_audit_add_data(tty, from, n);
		zero_buffer(tty, from, n);
		smp_store_release(&ldata->read_tail, ldata->read_tail + n);
		if (L_EXTPROC(tty) && ldata->icanon && is_eof && head == ldata->read_tail)
			n = 0;
		*b += n;
		*nr -= n;
	}
	return retval;
}

/*
 * Canonical copy: at most one line, its delimiter included when it fits
 * (an EOF mark is consumed but never copied). -EFAULT on a fault.
 */
static int canon_copy_from_read_buf(struct tty_struct *tty, unsigned char __user **b, size_t *nr)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	size_t n, size, more, c, to_eol;
	size_t eol;
	bool complete;
	size_t tail, canon_head;
	int found = 0;

	if (!*nr)
		return 0;

	canon_head = smp_load_acquire(&ldata->canon_head);
	n = min(*nr + 1, canon_head - ldata->read_tail);

	tail = ldata->read_tail & (N_TTY_BUF_SIZE - 1);
	size = min_t(size_t, tail + n, N_TTY_BUF_SIZE);

	eol = find_next_bit(ldata->read_flags, size, tail);
	more = n - (size - tail);
	if (eol == N_TTY_BUF_SIZE && more) {
		/* Wrapped: search from the ring's start. */
		eol = find_next_bit(ldata->read_flags, more, 0);
		found = eol != more;
	} else {
		found = eol != size;
	}

	n = eol - tail;
	if (n > N_TTY_BUF_SIZE)
		n += N_TTY_BUF_SIZE;
	to_eol = n;
	c = n + found;

	/* A newline, VEOL or VEOL2 is copied with the line when it fits; an EOF mark never. */
	if (!found || read_buf(ldata, eol) != __DISABLED_CHAR) {
		c = min(*nr, c);
		n = c;
	}
	complete = found && c > to_eol;

	if (tty_copy_to_user(tty, *b, tail, n))
		return -EFAULT;
	*b += n;
	*nr -= n;

	/* A delimiter that did not fit keeps its mark and ends the next read. */
	if (complete)
		clear_bit(eol, ldata->read_flags);
	smp_store_release(&ldata->read_tail, ldata->read_tail + c);

	if (complete) {
		if (!ldata->push)
			ldata->line_start = ldata->read_tail;
		else
			ldata->push = 0;
		tty_audit_push();
	}
	return 0;
}

/*
 * Whether file is a console file (its write is the console redirection of
 * console_fops): reads and writes there are not subject to job control.
 */
static bool is_console_redirection(struct file *file)
{
	return file->f_op == &console_fops ||
	       (console_fops.write && file->f_op->write == console_fops.write);
}

static ssize_t n_tty_read(struct tty_struct *tty, struct file *file, unsigned char __user *buf,
			  size_t nr)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	unsigned char __user *b = buf;
	DEFINE_WAIT_FUNC(wait, woken_wake_function);
	int c;
	int minimum, time;
	ssize_t retval = 0;
	long timeout;
	bool packet;
	size_t tail;

	if (!is_console_redirection(file)) {
		c = __tty_check_change(tty, SIGTTIN);
		if (c < 0)
			return c;
	}

	if (file->f_flags & O_NONBLOCK) {
		if (!mutex_trylock(&ldata->atomic_read_lock))
			return -EAGAIN;
	} else {
		if (mutex_lock_interruptible(&ldata->atomic_read_lock))
			return -ERESTARTSYS;
	}

	down_read(&tty->termios_rwsem);

	minimum = time = 0;
	timeout = MAX_SCHEDULE_TIMEOUT;
	if (!ldata->icanon) {
		minimum = MIN_CHAR(tty);
		if (minimum) {
			time = (HZ / 10) * TIME_CHAR(tty);
		} else {
			timeout = (HZ / 10) * TIME_CHAR(tty);
			minimum = 1;
		}
	}

	{
		nv::guard<spinlock_t, nv::irq> g(&tty->ctrl_lock);
		packet = tty->packet;
	}
	tail = ldata->read_tail;

	add_wait_queue(&tty->read_wait, &wait);
	while (nr) {
		/* A pending status byte of the peer is the whole of a read that copied nothing yet. */
		if (packet) {
			unsigned char cs;
			{
				nv::guard<spinlock_t, nv::irq> g(&tty->link->ctrl_lock);
				cs = tty->link->ctrl_status;
				if (cs && b == buf)
					tty->link->ctrl_status = 0;
			}
			if (cs) {
				if (b != buf)
					break;
				if (copy_to_user(b, &cs, 1)) {
					retval = -EFAULT;
					break;
				}
				b++;
				nr--;
				break;
			}
		}

		if (!input_available_p(tty, 0)) {
			up_read(&tty->termios_rwsem);
			tty_buffer_flush_work(tty->port);
			down_read(&tty->termios_rwsem);
			if (!input_available_p(tty, 0)) {
				if (test_bit(TTY_FLAG_OTHER_CLOSED, &tty->flags)) {
					retval = -EIO;
					break;
				}
				if (tty_hung_up_p(file))
					break;
				/* A hangup in progress ends the read like a completed one. */
				if (test_bit(TTY_FLAG_HANGING_UP, &tty->flags))
					break;
				if (!timeout)
					break;
				if ((file->f_flags & O_NONBLOCK) ||
				    test_bit(TTY_FLAG_LDISC_CHANGING, &tty->flags)) {
					retval = -EAGAIN;
					break;
				}
				if (signal_pending(current)) {
					retval = -ERESTARTSYS;
					break;
				}
				up_read(&tty->termios_rwsem);
				timeout = wait_woken(&wait, TASK_INTERRUPTIBLE, timeout);
				down_read(&tty->termios_rwsem);
				continue;
			}
		}

		if (ldata->icanon && !L_EXTPROC(tty)) {
			retval = canon_copy_from_read_buf(tty, &b, &nr);
			if (retval)
				break;
		} else {
			int uncopied;

			/* In packet mode data follows a 0 byte. */
			if (packet && b == buf) {
				unsigned char zero = TIOCPKT_DATA;

				if (copy_to_user(b, &zero, 1)) {
					retval = -EFAULT;
					break;
				}
				b++;
				nr--;
			}

			uncopied = copy_from_read_buf(tty, &b, &nr);
			uncopied += copy_from_read_buf(tty, &b, &nr);
			if (uncopied) {
				retval = -EFAULT;
				break;
			}
		}

		n_tty_check_unthrottle(tty);

		if (b - buf >= minimum)
			break;
		if (time)
			timeout = time;
	}
	if (tail != ldata->read_tail)
		n_tty_kick_worker(tty);
	up_read(&tty->termios_rwsem);

	remove_wait_queue(&tty->read_wait, &wait);
	mutex_unlock(&ldata->atomic_read_lock);

	if (b - buf)
		retval = b - buf;
	return retval;
}

static ssize_t n_tty_write(struct tty_struct *tty, struct file *file, const unsigned char *buf,
			   size_t nr)
{
	const unsigned char *b = buf;
	DEFINE_WAIT_FUNC(wait, woken_wake_function);
	int c;
	ssize_t retval = 0;

	if (L_TOSTOP(tty) && !is_console_redirection(file)) {
		retval = tty_check_change(tty);
		if (retval)
			return retval;
	}

	down_read(&tty->termios_rwsem);

	process_echoes(tty);

	add_wait_queue(&tty->write_wait, &wait);
	while (1) {
		if (signal_pending(current)) {
			retval = -ERESTARTSYS;
			break;
		}
		if (tty_hung_up_p(file) || (tty->link && !tty->link->count)) {
			retval = -EIO;
			break;
		}
		if (O_OPOST(tty)) {
			while (nr > 0) {
				ssize_t num = process_output_block(tty, b, nr);

				if (num < 0) {
					if (num == -EAGAIN)
						break;
					retval = num;
					goto break_out;
				}
				b += num;
				nr -= num;
				if (nr == 0)
					break;
				c = *b;
				if (process_output(c, tty) < 0)
					break;
				b++;
				nr--;
			}
			if (tty->ops->flush_chars)
				tty->ops->flush_chars(tty);
		} else {
			struct n_tty_data *ldata = n_tty_ldata(tty);

			while (nr > 0) {
				{
					nv::guard<struct mutex> g(&ldata->output_lock);
					c = tty->ops->write(tty, b, nr);
				}
				if (c < 0) {
					retval = c;
					goto break_out;
				}
				if (!c)
					break;
				b += c;
				nr -= c;
			}
		}
		if (!nr)
			break;
		if ((file->f_flags & O_NONBLOCK) || test_bit(TTY_FLAG_LDISC_CHANGING, &tty->flags)) {
			retval = -EAGAIN;
			break;
		}
		up_read(&tty->termios_rwsem);
		wait_woken(&wait, TASK_INTERRUPTIBLE, MAX_SCHEDULE_TIMEOUT);
		down_read(&tty->termios_rwsem);
	}
break_out:
	remove_wait_queue(&tty->write_wait, &wait);
	if (nr && tty->fasync)
		set_bit(TTY_FLAG_WRITE_WAKEUP, &tty->flags);
	up_read(&tty->termios_rwsem);
	return (b - buf) ? b - buf : retval;
}

/* Packet mode with a status byte of the peer waiting to be read. */
static bool tty_packet_status_pending(struct tty_struct *tty)
{
	bool packet;

	{
		nv::guard<spinlock_t, nv::irq> g(&tty->ctrl_lock);
		packet = tty->packet;
	}
	if (!packet)
		return false;
	nv::guard<spinlock_t, nv::irq> g(&tty->link->ctrl_lock);
	return tty->link->ctrl_status != 0;
}

static __poll_t n_tty_poll(struct tty_struct *tty, struct file *file, poll_table *wait)
{
	__poll_t mask = 0;

	poll_wait(file, &tty->read_wait, wait);
	poll_wait(file, &tty->write_wait, wait);
	if (input_available_p(tty, 1)) {
		mask |= EPOLLIN | EPOLLRDNORM;
	} else {
		tty_buffer_flush_work(tty->port);
		if (input_available_p(tty, 1))
			mask |= EPOLLIN | EPOLLRDNORM;
	}
	if (tty_packet_status_pending(tty))
		mask |= EPOLLPRI | EPOLLIN | EPOLLRDNORM;
	if (test_bit(TTY_FLAG_OTHER_CLOSED, &tty->flags))
		mask |= EPOLLHUP;
	if (tty_hung_up_p(file))
		mask |= EPOLLHUP;
	if (tty->ops->write && !mutex_is_locked(&tty->atomic_write_lock) && tty_chars_in_buffer(tty) < WAKEUP_CHARS &&
	    tty_write_room(tty) > 0)
		mask |= EPOLLOUT | EPOLLWRNORM;
	return mask;
}

/* Bytes of complete lines, less one per EOF mark (which reads as nothing). */
static unsigned long inq_canon(struct n_tty_data *ldata)
{
	size_t nr, head, tail;

	if (ldata->canon_head == ldata->read_tail)
		return 0;
	head = ldata->canon_head;
	tail = ldata->read_tail;
	nr = head - tail;
	while ((head - tail) & (N_TTY_BUF_SIZE - 1)) {
		if (test_bit(tail & (N_TTY_BUF_SIZE - 1), ldata->read_flags) &&
		    read_buf(ldata, tail) == __DISABLED_CHAR)
			nr--;
		tail++;
	}
	return nr;
}

static int n_tty_ioctl(struct tty_struct *tty, struct file *file, unsigned int cmd,
		       unsigned long arg)
{
	struct n_tty_data *ldata = n_tty_ldata(tty);
	int retval;

	switch (cmd) {
	case TIOCOUTQ:
		retval = tty_chars_in_buffer(tty);
		return copy_to_user((int __user *)arg, &retval, sizeof(retval)) ? -EFAULT : 0;
	case TIOCINQ: {
		unsigned int inq;

		down_write(&tty->termios_rwsem);
		if (L_ICANON(tty) && !L_EXTPROC(tty))
			inq = inq_canon(ldata);
		else
			inq = read_cnt(ldata);
		up_write(&tty->termios_rwsem);
		return copy_to_user((unsigned int __user *)arg, &inq, sizeof(inq)) ? -EFAULT : 0;
	}
	default:
		return n_tty_ioctl_helper(tty, file, cmd, arg);
	}
}

static struct tty_ldisc_ops n_tty_ops = {
	.magic = TTY_LDISC_MAGIC,
	.name = "n_tty",
	.num = 0,
	.flags = 0,
	.open = n_tty_open,
	.close = n_tty_close,
	.flush_buffer = n_tty_flush_buffer,
	.read = n_tty_read,
	.write = n_tty_write,
	.ioctl = n_tty_ioctl,
	.compat_ioctl = NULL,
	.set_termios = n_tty_set_termios,
	.poll = n_tty_poll,
	.hangup = NULL,
	.receive_buf = n_tty_receive_buf,
	.write_wakeup = n_tty_write_wakeup,
	.dcd_change = NULL,
	.receive_buf2 = n_tty_receive_buf2,
	.owner = NULL,
	.refcount = 0,
};

extern "C" void n_tty_inherit_ops(struct tty_ldisc_ops *ops)
{
	*ops = n_tty_ops;
	ops->owner = NULL;
	ops->refcount = ops->flags = 0;
}
EXPORT_SYMBOL_GPL(n_tty_inherit_ops);

extern "C" void n_tty_init(void)
{
	tty_register_ldisc(N_TTY, &n_tty_ops);
}
