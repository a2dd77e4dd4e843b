// SPDX-License-Identifier: GPL-2.0
/*
 * Flip buffers: the queue of received characters between a driver, which
 * appends them at the tail in atomic context, and the port's client, to
 * which flush_to_ldisc hands them at the head in a work item.
 *
 * One producer per port owns tail and its used count; the consumer owns
 * head and its read count. The producer publishes with release stores of
 * commit (first) and next (second), which the consumer reads with acquire
 * loads in the opposite order, so a consumer that sees a next chunk also
 * sees the final commit of the current one.
 */
#include <norva/atomic.h>
#include <norva/bug.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/guard.h>
#include <norva/kernel.h>
#include <norva/mm.h>
#include <norva/llist.h>
#include <norva/mutex.h>
#include <norva/sched.h>
#include <norva/slab.h>
#include <norva/string.h>
#include <norva/tty.h>
#include <norva/tty_flip.h>
#include <norva/tty_ldisc.h>
#include <norva/tty_port.h>
#include <norva/workqueue.h>

/* Chunks are sized in steps of this many characters; chunks of one step are recycled. */
#define MIN_TTYB_SIZE TTY_BUFFER_PAGE_MIN
#define TTYB_ALIGN_MASK (MIN_TTYB_SIZE - 1)

/*
 * The largest chunk that fits in one page with its header, characters and
 * flags: 1792 with the 24-byte header of this system.
 */
#define TTY_BUFFER_PAGE (((PAGE_SIZE - sizeof(struct tty_buffer)) / 2) & ~TTYB_ALIGN_MASK)

static_assert(TTY_BUFFER_PAGE == 1792);

static void tty_buffer_reset(struct tty_buffer *p, size_t size)
{
	p->used = 0;
	p->size = (int)size;
	p->next = NULL;
	p->commit = 0;
	p->read = 0;
	p->flags = 0;
}

extern "C" {

/* Takes buf->lock for the caller, who releases it with tty_buffer_unlock_exclusive. */
void tty_buffer_lock_exclusive(struct tty_port *port) __no_thread_safety_analysis
{
	struct tty_bufhead *buf = &port->buf;

	atomic_inc(&buf->priority);
	mutex_lock(&buf->lock);
}
EXPORT_SYMBOL_GPL(tty_buffer_lock_exclusive);

void tty_buffer_unlock_exclusive(struct tty_port *port) __no_thread_safety_analysis
{
	struct tty_bufhead *buf = &port->buf;
	bool restart = buf->head->commit != buf->head->read;

	atomic_dec(&buf->priority);
	mutex_unlock(&buf->lock);
	if (restart)
		queue_work(system_unbound_wq, &buf->work);
}
EXPORT_SYMBOL_GPL(tty_buffer_unlock_exclusive);

int tty_buffer_space_avail(struct tty_port *port)
{
	int space = port->buf.mem_limit - atomic_read(&port->buf.mem_used);

	return max(space, 0);
}
EXPORT_SYMBOL_GPL(tty_buffer_space_avail);

/* Frees every chunk; no producer or consumer may be active (the work is cancelled). */
void tty_buffer_free_all(struct tty_port *port)
{
	struct tty_bufhead *buf = &port->buf;
	struct tty_buffer *p, *next;
	struct llist_node *llist;

	while ((p = buf->head) != NULL) {
		buf->head = p->next;
		if (p->size > 0)
			kfree(p);
	}
	llist = llist_del_all(&buf->free);
	llist_for_each_entry_safe(p, next, llist, free) kfree(p);

	tty_buffer_reset(&buf->sentinel, 0);
	buf->head = &buf->sentinel;
	buf->tail = &buf->sentinel;
	atomic_set(&buf->mem_used, 0);
}

} /* extern "C" */

/*
 * A chunk for size characters (rounded up to a step): a recycled one for a
 * single step, else a new allocation while the port is within its limit.
 * Callable in atomic context.
 */
static struct tty_buffer *tty_buffer_alloc(struct tty_port *port, size_t size)
{
	struct llist_node *free;
	struct tty_buffer *p;

	size = __ALIGN_KERNEL(size, MIN_TTYB_SIZE);
	if (size <= MIN_TTYB_SIZE) {
		free = llist_del_first(&port->buf.free);
		if (free) {
			p = llist_entry(free, struct tty_buffer, free);
			goto found;
		}
	}

	if (atomic_read(&port->buf.mem_used) > port->buf.mem_limit)
		return NULL;
	p = (struct tty_buffer *)kmalloc(sizeof(struct tty_buffer) + 2 * size,
					 GFP_ATOMIC | __GFP_NOWARN);
	if (p == NULL)
		return NULL;

found:
	tty_buffer_reset(p, size);
	atomic_add((int)size, &port->buf.mem_used);
	return p;
}

/* Gives a consumed chunk back: one-step chunks to the free list, larger ones to the allocator. */
static void tty_buffer_free(struct tty_port *port, struct tty_buffer *b)
{
	struct tty_bufhead *buf = &port->buf;

	WARN_ON(atomic_sub_return(b->size, &buf->mem_used) < 0);

	if (b->size > MIN_TTYB_SIZE)
		kfree(b);
	else if (b->size > 0)
		llist_add(&b->free, &buf->free);
}

extern "C" {

void tty_buffer_flush(struct tty_struct *tty, struct tty_ldisc *ld)
{
	struct tty_port *port = tty->port;
	struct tty_bufhead *buf = &port->buf;
	struct tty_buffer *next;

	atomic_inc(&buf->priority);

	mutex_lock(&buf->lock);
	/* Uncommitted characters of the producer's tail chunk stay. */
	while ((next = smp_load_acquire(&buf->head->next)) != NULL) {
		tty_buffer_free(port, buf->head);
		buf->head = next;
	}
	buf->head->read = buf->head->commit;

	if (ld && ld->ops->flush_buffer)
		ld->ops->flush_buffer(tty);

	atomic_dec(&buf->priority);
	mutex_unlock(&buf->lock);
}

} /* extern "C" */

/*
 * Room for size characters in the tail, opening a new chunk when the tail
 * is too small or holds characters only while flags are asked for. Returns
 * size, or what is left in the tail when no chunk could be had (0 when the
 * mode had to change).
 */
static int __tty_buffer_request_room(struct tty_port *port, size_t size, int flags)
{
	struct tty_bufhead *buf = &port->buf;
	struct tty_buffer *b, *n;
	int left, change;

	b = buf->tail;
	if (b->flags & TTYB_NORMAL_ONLY)
		left = 2 * b->size - b->used;
	else
		left = b->size - b->used;

	change = (b->flags & TTYB_NORMAL_ONLY) && !(flags & TTYB_NORMAL_ONLY);
	if (change || left < (int)size) {
		n = tty_buffer_alloc(port, size);
		if (n != NULL) {
			n->flags = flags;
			buf->tail = n;
			/* Commit the old tail before linking the new one: see the file comment. */
			smp_store_release(&b->commit, b->used);
			smp_store_release(&b->next, n);
		} else if (change) {
			size = 0;
		} else {
			size = (size_t)left;
		}
	}
	return (int)size;
}

extern "C" {

int tty_buffer_request_room(struct tty_port *port, size_t size)
{
	return __tty_buffer_request_room(port, size, 0);
}
EXPORT_SYMBOL_GPL(tty_buffer_request_room);

int tty_insert_flip_string_fixed_flag(struct tty_port *port, const unsigned char *chars, char flag,
				      size_t size)
{
	int copied = 0;

	do {
		int goal = (int)min_t(size_t, size - copied, TTY_BUFFER_PAGE);
		int flags = (flag == TTY_CHAR_NORMAL) ? TTYB_NORMAL_ONLY : 0;
		int space = __tty_buffer_request_room(port, (size_t)goal, flags);
		struct tty_buffer *tb = port->buf.tail;

		if (unlikely(space == 0))
			break;
		memcpy(char_buf_ptr(tb, tb->used), chars, (size_t)space);
		if (~tb->flags & TTYB_NORMAL_ONLY)
			memset(flag_buf_ptr(tb, tb->used), flag, (size_t)space);
		tb->used += space;
		copied += space;
		chars += space;
		/* Without room the loop ends here: the rest is the driver's overrun. */
	} while (unlikely((size_t)copied < size));
	return copied;
}
EXPORT_SYMBOL(tty_insert_flip_string_fixed_flag);

int tty_insert_flip_string_flags(struct tty_port *port, const unsigned char *chars,
				 const char *flags, size_t size)
{
	int copied = 0;

	do {
		int goal = (int)min_t(size_t, size - copied, TTY_BUFFER_PAGE);
		int space = tty_buffer_request_room(port, (size_t)goal);
		struct tty_buffer *tb = port->buf.tail;

		if (unlikely(space == 0))
			break;
		memcpy(char_buf_ptr(tb, tb->used), chars, (size_t)space);
		memcpy(flag_buf_ptr(tb, tb->used), flags, (size_t)space);
		tb->used += space;
		copied += space;
		chars += space;
		flags += space;
	} while (unlikely((size_t)copied < size));
	return copied;
}
EXPORT_SYMBOL(tty_insert_flip_string_flags);

int __tty_insert_flip_char(struct tty_port *port, unsigned char ch, char flag)
{
	struct tty_buffer *tb;
	int flags = (flag == TTY_CHAR_NORMAL) ? TTYB_NORMAL_ONLY : 0;

	if (!__tty_buffer_request_room(port, 1, flags))
		return 0;

	tb = port->buf.tail;
	if (~tb->flags & TTYB_NORMAL_ONLY)
		*flag_buf_ptr(tb, tb->used) = flag;
	*char_buf_ptr(tb, tb->used++) = ch;
	return 1;
}
EXPORT_SYMBOL(__tty_insert_flip_char);

int tty_prepare_flip_string(struct tty_port *port, unsigned char **chars, size_t size)
{
	int space = __tty_buffer_request_room(port, size, TTYB_NORMAL_ONLY);

	if (likely(space)) {
		struct tty_buffer *tb = port->buf.tail;

		*chars = char_buf_ptr(tb, tb->used);
		if (~tb->flags & TTYB_NORMAL_ONLY)
			memset(flag_buf_ptr(tb, tb->used), TTY_CHAR_NORMAL, (size_t)space);
		tb->used += space;
	}
	return space;
}
EXPORT_SYMBOL_GPL(tty_prepare_flip_string);

int tty_ldisc_receive_buf(struct tty_ldisc *ld, const unsigned char *p, const char *f, int count)
{
	if (ld->ops->receive_buf2) {
		count = ld->ops->receive_buf2(ld->tty, p, f, count);
	} else {
		count = min_t(int, count, (int)ld->tty->receive_room);
		if (count && ld->ops->receive_buf)
			ld->ops->receive_buf(ld->tty, p, f, count);
	}
	return count;
}
EXPORT_SYMBOL_GPL(tty_ldisc_receive_buf);

} /* extern "C" */

/* Hands one run of the head chunk to the port's client; returns what it took. */
static int receive_buf(struct tty_port *port, struct tty_buffer *head, int count)
{
	unsigned char *p = char_buf_ptr(head, head->read);
	const char *f = NULL;
	int n;

	if (~head->flags & TTYB_NORMAL_ONLY)
		f = flag_buf_ptr(head, head->read);

	n = port->client_ops->receive_buf(port, p, f, count);
	if (n > 0)
		memset(p, 0, (size_t)n);
	return n;
}

/* The delivery work: committed characters to the client until it is full or an exclusive user waits. */
static void flush_to_ldisc(struct work_struct *work)
{
	struct tty_port *port = container_of(work, struct tty_port, buf.work);
	struct tty_bufhead *buf = &port->buf;

	nv::guard<struct mutex> g(&buf->lock);

	while (1) {
		struct tty_buffer *head = buf->head;
		struct tty_buffer *next;
		int count;

		if (atomic_read(&buf->priority))
			break;

		/* next before commit: see the file comment. */
		next = smp_load_acquire(&head->next);
		count = smp_load_acquire(&head->commit) - head->read;
		if (!count) {
			if (next == NULL)
				break;
			buf->head = next;
			tty_buffer_free(port, head);
			continue;
		}

		count = receive_buf(port, head, count);
		if (count <= 0)
			break;
		head->read += count;

		cond_resched();
	}
}

extern "C" {

void tty_flip_buffer_push(struct tty_port *port)
{
	struct tty_bufhead *buf = &port->buf;

	smp_store_release(&buf->tail->commit, buf->tail->used);
	queue_work(system_unbound_wq, &buf->work);
}
EXPORT_SYMBOL(tty_flip_buffer_push);

void tty_schedule_flip(struct tty_port *port) { tty_flip_buffer_push(port); }
EXPORT_SYMBOL(tty_schedule_flip);

void tty_buffer_init(struct tty_port *port)
{
	struct tty_bufhead *buf = &port->buf;

	mutex_init(&buf->lock);
	tty_buffer_reset(&buf->sentinel, 0);
	buf->head = &buf->sentinel;
	buf->tail = &buf->sentinel;
	init_llist_head(&buf->free);
	atomic_set(&buf->mem_used, 0);
	atomic_set(&buf->priority, 0);
	INIT_WORK(&buf->work, flush_to_ldisc);
	buf->mem_limit = TTYB_DEFAULT_MEM_LIMIT;
}

int tty_buffer_set_limit(struct tty_port *port, int limit)
{
	if (limit < MIN_TTYB_SIZE)
		return -EINVAL;
	port->buf.mem_limit = limit;
	return 0;
}
EXPORT_SYMBOL_GPL(tty_buffer_set_limit);

/* Lock classes are not tracked in this system. */
void tty_buffer_set_lock_subclass(struct tty_port *port) {}

void tty_buffer_restart_work(struct tty_port *port)
{
	queue_work(system_unbound_wq, &port->buf.work);
}

bool tty_buffer_cancel_work(struct tty_port *port) { return cancel_work_sync(&port->buf.work); }

void tty_buffer_flush_work(struct tty_port *port) { flush_work(&port->buf.work); }

} /* extern "C" */
