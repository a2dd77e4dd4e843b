/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The producer side of the flip buffers: drivers append received characters
 * with their flags to a port without sleeping, then push them, which commits
 * what was written and schedules delivery to the line discipline.
 */
#ifndef _NORVA_TTY_FLIP_H
#define _NORVA_TTY_FLIP_H

#include <norva/tty_port.h>

struct tty_ldisc;
struct tty_struct;

/* Chunk sizes are multiples of this; one insertion step asks for at most TTY_BUFFER_PAGE. */
#define TTY_BUFFER_PAGE_MIN 256
#define TTYB_DEFAULT_MEM_LIMIT (640 * 1024)

__BEGIN_DECLS

int tty_buffer_request_room(struct tty_port *port, size_t size);
int tty_insert_flip_string_fixed_flag(struct tty_port *port, const unsigned char *chars,
				      char flag, size_t size);
int tty_insert_flip_string_flags(struct tty_port *port, const unsigned char *chars,
				 const char *flags, size_t size);
int __tty_insert_flip_char(struct tty_port *port, unsigned char ch, char flag);
int tty_prepare_flip_string(struct tty_port *port, unsigned char **chars, size_t size);
void tty_flip_buffer_push(struct tty_port *port);
void tty_schedule_flip(struct tty_port *port);
int tty_buffer_space_avail(struct tty_port *port);
int tty_buffer_set_limit(struct tty_port *port, int limit);

/* Drops everything queued; ld is the caller's discipline reference or NULL. */
void tty_buffer_flush(struct tty_struct *tty, struct tty_ldisc *ld);
/* Hands one run of received characters to a discipline; returns how many it took. */
int tty_ldisc_receive_buf(struct tty_ldisc *ld, const unsigned char *p, const char *f, int count);

__END_DECLS

/* Stores one character directly when the tail chunk has room for it and its flag. */
static inline int tty_insert_flip_char(struct tty_port *port, unsigned char ch, char flag)
{
	struct tty_buffer *tb = port->buf.tail;
	int change = (tb->flags & TTYB_NORMAL_ONLY) && flag != TTY_CHAR_NORMAL;

	if (!change && tb->used < tb->size) {
		if (~tb->flags & TTYB_NORMAL_ONLY)
			*flag_buf_ptr(tb, tb->used) = flag;
		*char_buf_ptr(tb, tb->used++) = ch;
		return 1;
	}
	return __tty_insert_flip_char(port, ch, flag);
}

static inline int tty_insert_flip_string(struct tty_port *port, const unsigned char *chars,
					 size_t size)
{
	return tty_insert_flip_string_fixed_flag(port, chars, TTY_CHAR_NORMAL, size);
}

#endif /* _NORVA_TTY_FLIP_H */
