/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The hypervisor console: a back end's character channel (bytes in, bytes
 * out) made into the terminals hvc0, hvc1, ... and the kernel console
 * "hvc". Back ends announce console channels early (hvc_instantiate) and
 * add full terminals later (hvc_alloc); input is polled by the "khvcd"
 * thread with a back-off, or from the back end's interrupt (hvc_poll).
 */
#ifndef _NORVA_HVC_CONSOLE_H
#define _NORVA_HVC_CONSOLE_H

#include <norva/compiler.h>
#include <norva/list.h>
#include <norva/spinlock_types.h>
#include <norva/tty.h>
#include <norva/tty_port.h>
#include <norva/types.h>
#include <norva/workqueue.h>

/* Console slots: channels announced for the kernel console. */
#define MAX_NR_HVC_CONSOLES 16
/* Terminal lines of the hvc driver. */
#define HVC_ALLOC_TTY_ADAPTERS 8

/* hvc_poll bits. */
#define HVC_POLL_READ 0x00000001  /* read again soon */
#define HVC_POLL_WRITE 0x00000002 /* output still pending */

struct hvc_struct;

struct hv_ops {
	/* Bytes read, 0 none, -EAGAIN later, -EPIPE disconnected. */
	int (*get_chars)(uint32_t vtermno, char *buf, int count);
	/* Bytes taken, 0 or -EAGAIN busy, another error: the output is lost. */
	int (*put_chars)(uint32_t vtermno, const char *buf, int count);
	int (*flush)(uint32_t vtermno, bool wait);
	int (*notifier_add)(struct hvc_struct *hp, int irq);
	void (*notifier_del)(struct hvc_struct *hp, int irq);
	void (*notifier_hangup)(struct hvc_struct *hp, int irq);
	int (*tiocmget)(struct hvc_struct *hp);
	int (*tiocmset)(struct hvc_struct *hp, unsigned int set, unsigned int clear);
	void (*dtr_rts)(struct hvc_struct *hp, int raise);
};

struct hvc_struct {
	struct tty_port port; /* its references own the record */
	spinlock_t lock;      /* interrupt-safe */
	int index;
	int do_wakeup __guarded_by(lock);
	char *outbuf __guarded_by(lock);
	int outbuf_size;
	int n_outbuf __guarded_by(lock);
	uint32_t vtermno;
	const struct hv_ops *ops;
	int irq_requested;
	int data;
	struct winsize ws __guarded_by(lock);
	struct work_struct tty_resize;
	struct list_head next;
	unsigned long flags;
};

__BEGIN_DECLS
int hvc_instantiate(uint32_t vtermno, int index, const struct hv_ops *ops);
struct hvc_struct *hvc_alloc(uint32_t vtermno, int data, const struct hv_ops *ops, int outbuf_size);
int hvc_remove(struct hvc_struct *hp);
int hvc_poll(struct hvc_struct *hp);
void hvc_kick(void);
/* Called with hp->lock held. */
void __hvc_resize(struct hvc_struct *hp, struct winsize ws) __requires(hp->lock);

int notifier_add_irq(struct hvc_struct *hp, int irq);
void notifier_del_irq(struct hvc_struct *hp, int irq);
void notifier_hangup_irq(struct hvc_struct *hp, int irq);
__END_DECLS

#endif /* _NORVA_HVC_CONSOLE_H */
