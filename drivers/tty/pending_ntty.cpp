// SPDX-License-Identifier: GPL-2.0
/*
 * Stand-ins for the services the line disciplines and the settings code
 * call that are not in the tree yet: the terminal core's file operations,
 * flow control and job control, the flip-buffer worker, the discipline
 * registry and references, signals to process groups, asynchronous
 * notification and input auditing. Each reports the service as absent (an
 * error where there is a result); all are weak, so the real definitions
 * replace them as they arrive.
 */
#include <norva/errno.h>
#include <norva/fs.h>
#include <norva/signal.h>
#include <norva/tty.h>
#include <norva/tty_audit.h>
#include <norva/tty_flip.h>
#include <norva/tty_ldisc.h>

extern "C" {

/* Terminal file operations and service routines. */
__weak extern const struct file_operations console_fops = {};
__weak int tty_put_char(struct tty_struct *tty, unsigned char ch) { return -ENODEV; }
__weak void tty_wakeup(struct tty_struct *tty) {}
__weak int tty_send_xchar(struct tty_struct *tty, char ch) { return -ENOSYS; }
__weak int tty_hung_up_p(struct file *filp) { return 0; }
__weak void stop_tty(struct tty_struct *tty) {}
__weak void start_tty(struct tty_struct *tty) {}
__weak void __stop_tty(struct tty_struct *tty) {}
__weak void __start_tty(struct tty_struct *tty) {}
__weak const char *tty_name(const struct tty_struct *tty) { return tty ? tty->name : "NULL tty"; }
__weak const char *tty_driver_name(const struct tty_struct *tty) { return ""; }

/* Job control: without it no background check can pass. */
__weak int __tty_check_change(struct tty_struct *tty, int sig) { return -EIO; }
__weak int tty_check_change(struct tty_struct *tty) { return -EIO; }
__weak struct pid *tty_get_pgrp(struct tty_struct *tty) { return NULL; }

/* Flip buffers. */
__weak void tty_buffer_restart_work(struct tty_port *port) {}
__weak void tty_buffer_flush_work(struct tty_port *port) {}

/* Discipline registry and references: no discipline can be had. */
__weak int tty_register_ldisc(int disc, struct tty_ldisc_ops *new_ldisc) { return -ENOSYS; }
__weak int tty_unregister_ldisc(int disc) { return -ENOSYS; }
__weak struct tty_ldisc *tty_ldisc_ref(struct tty_struct *tty) { return NULL; }
__weak struct tty_ldisc *tty_ldisc_ref_wait(struct tty_struct *tty) { return NULL; }
__weak void tty_ldisc_deref(struct tty_ldisc *ld) {}

/* Process-group signals and asynchronous notification. */
__weak int kill_pgrp(struct pid *pgrp, int sig, int priv) { return -ENOSYS; }
__weak void kill_fasync(struct fasync_struct **fp, int sig, int band) {}

/* Input auditing: nothing is recorded. */
__weak void tty_audit_add_data(struct tty_struct *tty, const void *data, size_t size) {}
__weak void tty_audit_push(void) {}

} /* extern "C" */
