/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Terminal ports and their flip buffers.
 *
 * A tty_port is the driver-owned state of one line that outlives any single
 * tty_struct: the flip buffers that carry received characters to the line
 * discipline, the open count and blocked opens, the close timing, the
 * transmit buffer. Received characters are queued in tty_buffer chunks of
 * the port's tty_bufhead; each character travels with a flag byte.
 */
#ifndef _NORVA_TTY_PORT_H
#define _NORVA_TTY_PORT_H

#include <norva/bitops.h>
#include <norva/compiler.h>
#include <norva/kref.h>
#include <norva/llist.h>
#include <norva/mutex.h>
#include <norva/spinlock_types.h>
#include <norva/types.h>
#include <norva/wait.h>
#include <norva/workqueue.h>

struct tty_struct;
struct tty_driver;
struct tty_port;
struct file;
struct device;
struct attribute_group;

/* Flag byte of a received character. */
#define TTY_CHAR_NORMAL 0
#define TTY_CHAR_BREAK 1
#define TTY_CHAR_FRAME 2
#define TTY_CHAR_PARITY 3
#define TTY_CHAR_OVERRUN 4

/* tty_buffer.flags: the chunk holds characters only, all TTY_CHAR_NORMAL. */
#define TTYB_NORMAL_ONLY 1

/* One flip-buffer chunk; its data area follows the header. */
struct tty_buffer {
	union {
		struct tty_buffer *next; /* next chunk of the queue */
		struct llist_node free;	 /* link in the free list */
	};
	int used;   /* written by the producer */
	int size;   /* capacity in characters */
	int commit; /* visible to the consumer (release / acquire) */
	int read;   /* consumed */
	int flags;  /* TTYB_* */
	/* size characters, then size flag bytes (TTYB_NORMAL_ONLY: 2 x size characters) */
	unsigned long data[0];
};

static inline unsigned char *char_buf_ptr(struct tty_buffer *b, int ofs)
{
	return ((unsigned char *)b->data) + ofs;
}

static inline char *flag_buf_ptr(struct tty_buffer *b, int ofs)
{
	return (char *)char_buf_ptr(b, ofs) + b->size;
}

/* The flip-buffer queue of a port. */
struct tty_bufhead {
	struct tty_buffer *head; /* oldest chunk, owned by the consumer */
	struct work_struct work; /* runs flush_to_ldisc */
	struct mutex lock;	 /* held by the consumer and by exclusive users */
	atomic_t priority;	 /* users asking for exclusive access */
	struct tty_buffer sentinel;
	struct llist_head free; /* recycled chunks of TTY_BUFFER_PAGE_MIN characters */
	atomic_t mem_used;	/* characters allocated to chunks */
	int mem_limit;		/* allocation limit in characters */
	struct tty_buffer *tail; /* newest chunk, owned by the producer */
};

/* tty_port.iflags bits */
#define PORT_IFLAG_INITIALIZED 0
#define PORT_IFLAG_SUSPENDED 1
#define PORT_IFLAG_ACTIVE 2
#define PORT_IFLAG_CTS_FLOW 3
#define PORT_IFLAG_CHECK_CD 4
#define PORT_IFLAG_KOPENED 5

/* tty_port.flags bit 0: a blocked open fails with -EAGAIN after a hangup. */
#define ASYNCB_HUP_NOTIFY 0

struct tty_port_operations {
	int (*carrier_raised)(struct tty_port *port);
	void (*dtr_rts)(struct tty_port *port, int raise);
	void (*shutdown)(struct tty_port *port);
	int (*activate)(struct tty_port *port, struct tty_struct *tty);
	void (*destruct)(struct tty_port *port);
};

struct tty_port_client_operations {
	int (*receive_buf)(struct tty_port *port, const unsigned char *cp, const char *fp,
			   size_t count);
	void (*write_wakeup)(struct tty_port *port);
};

struct tty_port {
	struct tty_bufhead buf;
	struct tty_struct *tty __guarded_by(lock); /* counted; set by open, cleared by close */
	struct tty_struct *itty; /* the receive path's terminal, not counted */
	const struct tty_port_operations *ops;
	const struct tty_port_client_operations *client_ops;
	spinlock_t lock; /* interrupt-safe */
	int blocked_open __guarded_by(lock);
	int count __guarded_by(lock);
	struct wait_queue_head open_wait;
	struct wait_queue_head delta_msr_wait;
	unsigned long flags;
	unsigned long iflags; /* PORT_IFLAG_*, atomic bit operations */
	unsigned char console : 1;
	unsigned char low_latency : 1;
	struct mutex mutex;	/* serialises activate and shutdown */
	struct mutex buf_mutex; /* guards xmit_buf */
	unsigned char *xmit_buf __guarded_by(buf_mutex);
	unsigned int close_delay;  /* ticks */
	unsigned int closing_wait; /* ticks; ASYNC_CLOSING_WAIT_NONE: do not wait */
	int drain_delay;
	struct kref kref;
	void *client_data;
};

#define ASYNC_CLOSING_WAIT_NONE 65535

__BEGIN_DECLS

extern const struct tty_port_client_operations tty_port_default_client_ops;

void tty_port_init(struct tty_port *port);
void tty_port_destroy(struct tty_port *port);
void tty_port_put(struct tty_port *port);

void tty_port_link_device(struct tty_port *port, struct tty_driver *driver, unsigned index);
struct device *tty_port_register_device(struct tty_port *port, struct tty_driver *driver,
					unsigned index, struct device *device);
struct device *tty_port_register_device_attr(struct tty_port *port, struct tty_driver *driver,
					     unsigned index, struct device *device,
					     void *drvdata,
					     const struct attribute_group **attr_grp);
struct device *tty_port_register_device_serdev(struct tty_port *port,
					       struct tty_driver *driver, unsigned index,
					       struct device *device);
struct device *tty_port_register_device_attr_serdev(struct tty_port *port,
						    struct tty_driver *driver, unsigned index,
						    struct device *device, void *drvdata,
						    const struct attribute_group **attr_grp);
void tty_port_unregister_device(struct tty_port *port, struct tty_driver *driver,
				unsigned index);

int tty_port_install(struct tty_port *port, struct tty_driver *driver, struct tty_struct *tty);
int tty_port_open(struct tty_port *port, struct tty_struct *tty, struct file *filp);
int tty_port_block_til_ready(struct tty_port *port, struct tty_struct *tty, struct file *filp);
void tty_port_close(struct tty_port *port, struct tty_struct *tty, struct file *filp);
int tty_port_close_start(struct tty_port *port, struct tty_struct *tty, struct file *filp);
void tty_port_close_end(struct tty_port *port, struct tty_struct *tty);

void tty_port_hangup(struct tty_port *port);
void tty_port_tty_hangup(struct tty_port *port, bool check_clocal);
void tty_port_tty_wakeup(struct tty_port *port);

/* The port's terminal with a new reference, or NULL. */
struct tty_struct *tty_port_tty_get(struct tty_port *port);
void tty_port_tty_set(struct tty_port *port, struct tty_struct *tty);

int tty_port_carrier_raised(struct tty_port *port);
void tty_port_raise_dtr_rts(struct tty_port *port);
void tty_port_lower_dtr_rts(struct tty_port *port);

int tty_port_alloc_xmit_buf(struct tty_port *port);
void tty_port_free_xmit_buf(struct tty_port *port);

static inline bool tty_port_initialized(struct tty_port *port)
{
	return test_bit(PORT_IFLAG_INITIALIZED, &port->iflags);
}

static inline void tty_port_set_initialized(struct tty_port *port, bool val)
{
	if (val)
		set_bit(PORT_IFLAG_INITIALIZED, &port->iflags);
	else
		clear_bit(PORT_IFLAG_INITIALIZED, &port->iflags);
}

/* A new reference to the port, or NULL if its last one is already gone. */
static inline struct tty_port *tty_port_get(struct tty_port *port)
{
	if (port && kref_get_unless_zero(&port->kref))
		return port;
	return NULL;
}

static inline bool tty_port_active(struct tty_port *port)
{
	return test_bit(PORT_IFLAG_ACTIVE, &port->iflags);
}

static inline bool tty_port_kopened(struct tty_port *port)
{
	return test_bit(PORT_IFLAG_KOPENED, &port->iflags);
}

/* Flip-buffer set-up and control (the producer side is in tty_flip.h). */
void tty_buffer_init(struct tty_port *port);
void tty_buffer_free_all(struct tty_port *port);
void tty_buffer_lock_exclusive(struct tty_port *port);
void tty_buffer_unlock_exclusive(struct tty_port *port);
void tty_buffer_restart_work(struct tty_port *port);
bool tty_buffer_cancel_work(struct tty_port *port);
void tty_buffer_flush_work(struct tty_port *port);
void tty_buffer_set_lock_subclass(struct tty_port *port);

__END_DECLS

#endif /* _NORVA_TTY_PORT_H */
