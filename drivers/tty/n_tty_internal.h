/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The N_TTY discipline's per-terminal state and what its receive side
 * (n_tty_input.cpp) and its read, write and echo side (n_tty_read.cpp)
 * share. Nothing here is seen outside the discipline.
 */
#ifndef _DRIVERS_TTY_N_TTY_INTERNAL_H
#define _DRIVERS_TTY_N_TTY_INTERNAL_H

#include <norva/bitmap.h>
#include <norva/bitops.h>
#include <norva/guard.h>
#include <norva/mutex.h>
#include <norva/tty.h>
#include <norva/types.h>

#define N_TTY_BUF_SIZE 4096

/* A ring position: free-running indices taken modulo the ring size. */
#define MASK(x) ((x) & (N_TTY_BUF_SIZE - 1))

/* The value of a disabled c_cc entry, and the stored form of an EOF mark. */
#define __DISABLED_CHAR '\0'

/* Echo ring operations: 0xFF followed by one of these bytes. */
#define ECHO_OP_START 0xff
#define ECHO_OP_MOVE_BACK_COL 0x80
#define ECHO_OP_SET_CANON_COL 0x81
#define ECHO_OP_ERASE_TAB 0x82

/* Echo bytes accumulate to this many before the receive path writes them out. */
#define ECHO_COMMIT_WATERMARK 256
/* When this much is committed but unwritten, the oldest echoes are dropped. */
#define ECHO_DISCARD_WATERMARK (N_TTY_BUF_SIZE - (ECHO_BLOCK + 32))
#define ECHO_BLOCK 256

/* Poll reports a terminal writable while the driver holds fewer bytes than this. */
#define WAKEUP_CHARS 256

/* Input below this much free room throttles the driver; above it, unthrottles. */
#define TTY_THRESHOLD_THROTTLE 128
#define TTY_THRESHOLD_UNTHROTTLE 128

struct n_tty_data {
	/* Producer side: written only by the receive path. */
	size_t read_head;
	size_t commit_head;	/* non-canonical readers may consume up to here */
	size_t canon_head;	/* just past the last completed line */
	size_t echo_head;
	size_t echo_commit;	/* echo bytes up to here are handed to output */
	size_t echo_mark;	/* echo_head at the last commit */
	DECLARE_BITMAP(char_map, 256);	/* characters needing the special path */

	unsigned long overrun_time;
	int num_overrun;

	bool no_room;		/* the flip-buffer worker waits for room */

	unsigned char lnext : 1, erasing : 1, raw : 1, real_raw : 1, icanon : 1;
	unsigned char push : 1;

	char read_buf[N_TTY_BUF_SIZE];
	DECLARE_BITMAP(read_flags, N_TTY_BUF_SIZE);	/* line ends */
	unsigned char echo_buf[N_TTY_BUF_SIZE];

	/* Consumer side: written only by readers. */
	size_t read_tail;
	size_t line_start;

	struct mutex atomic_read_lock;	/* serialises readers */
	struct mutex output_lock;	/* serialises output and echo output */

	unsigned int column __guarded_by(output_lock);
	unsigned int canon_column __guarded_by(output_lock);
	size_t echo_tail __guarded_by(output_lock);
};

static inline struct n_tty_data *n_tty_ldata(struct tty_struct *tty)
{
	return (struct n_tty_data *)tty->disc_data;
}

static inline size_t read_cnt(struct n_tty_data *ldata)
{
	return ldata->read_head - ldata->read_tail;
}

static inline unsigned char read_buf(struct n_tty_data *ldata, size_t i)
{
	return ldata->read_buf[i & (N_TTY_BUF_SIZE - 1)];
}

static inline unsigned char *read_buf_addr(struct n_tty_data *ldata, size_t i)
{
	return (unsigned char *)&ldata->read_buf[i & (N_TTY_BUF_SIZE - 1)];
}

static inline unsigned char echo_buf(struct n_tty_data *ldata, size_t i)
{
	smp_rmb(); /* pairs with the barrier before echo_head moves */
	return ldata->echo_buf[i & (N_TTY_BUF_SIZE - 1)];
}

static inline unsigned char *echo_buf_addr(struct n_tty_data *ldata, size_t i)
{
	return &ldata->echo_buf[i & (N_TTY_BUF_SIZE - 1)];
}


/* Control characters: 0x00-0x1F and DEL. */
static inline bool is_control(unsigned char c)
{
	return c < 0x20 || c == 0x7f;
}

/* A UTF-8 continuation byte, counted as one only with IUTF8. */
static inline bool is_continuation(unsigned char c, struct tty_struct *tty)
{
	return I_IUTF8(tty) && (c & 0xc0) == 0x80;
}

/* The pending flow-control request; the barrier orders it before the room test that follows. */
static inline void __tty_set_flow_change(struct tty_struct *tty, int val)
{
	WRITE_ONCE(tty->flow_change, val);
}

static inline void tty_set_flow_change(struct tty_struct *tty, int val)
{
	WRITE_ONCE(tty->flow_change, val);
	smp_mb();
}

/*
 * Output stop states read without flow_lock, per received character: a
 * hint only, since start_tty tests them again under the lock.
 */
static inline bool stopped_by_user(struct tty_struct *tty) __no_thread_safety_analysis
{
	return tty->stopped && !tty->flow_stopped;
}

static inline bool flow_stopped_hint(struct tty_struct *tty) __no_thread_safety_analysis
{
	return tty->flow_stopped;
}

static inline bool is_pty(struct tty_struct *tty)
{
	return tty->driver->type == TTY_DRV_TYPE_PTY;
}

/* Receive side (n_tty_input.cpp), used by the read side. */
void reset_buffer_flags(struct n_tty_data *ldata);
void n_tty_kick_worker(struct tty_struct *tty);
void n_tty_check_unthrottle(struct tty_struct *tty);
void n_tty_packet_mode_flush(struct tty_struct *tty);
void n_tty_receive_buf(struct tty_struct *tty, const unsigned char *cp, const char *fp, int count);
int n_tty_receive_buf2(struct tty_struct *tty, const unsigned char *cp, const char *fp, int count);
void n_tty_set_termios(struct tty_struct *tty, struct ktermios *old);
void n_tty_flush_buffer(struct tty_struct *tty);

/* Echo consumers (n_tty_read.cpp), used by the receive side. */
void commit_echoes(struct tty_struct *tty);
void process_echoes(struct tty_struct *tty);
void flush_echoes(struct tty_struct *tty);

#endif /* _DRIVERS_TTY_N_TTY_INTERNAL_H */
