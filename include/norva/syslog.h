/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The user-space readers of the kernel log: the syslog system call and
 * /proc/kmsg (do_syslog), /dev/kmsg (kmsg_fops), and who may read.
 */
#ifndef _NORVA_SYSLOG_H
#define _NORVA_SYSLOG_H

#include <norva/compiler.h>
#include <norva/types.h>

struct ctl_table;
struct file_operations;
struct wait_queue_head;

/* The actions of do_syslog. */
#define SYSLOG_ACTION_CLOSE 0
#define SYSLOG_ACTION_OPEN 1
#define SYSLOG_ACTION_READ 2
#define SYSLOG_ACTION_READ_ALL 3
#define SYSLOG_ACTION_READ_CLEAR 4
#define SYSLOG_ACTION_CLEAR 5
#define SYSLOG_ACTION_CONSOLE_OFF 6
#define SYSLOG_ACTION_CONSOLE_ON 7
#define SYSLOG_ACTION_CONSOLE_LEVEL 8
#define SYSLOG_ACTION_SIZE_UNREAD 9
#define SYSLOG_ACTION_SIZE_BUFFER 10

/* The source argument: the system call, or /proc/kmsg (checked at its open). */
#define SYSLOG_FROM_READER 0
#define SYSLOG_FROM_PROC 1

__BEGIN_DECLS
/* 1 (default): reading the log needs CAP_SYSLOG; 0: only clearing and the console do. */
extern int dmesg_restrict;
/* Readers of the log sleep here until records are stored. */
extern struct wait_queue_head log_wait;

int check_syslog_permissions(int type, int source);
int do_syslog(int type, char __user *buf, int len, int source);
long sys_syslog(int type, char __user *buf, int len);

/* /dev/kmsg (major 1, minor 11). */
extern const struct file_operations kmsg_fops;
/* "printk_devkmsg": the text form of the /dev/kmsg write control, and its handler. */
extern char devkmsg_log_str[];
int devkmsg_sysctl_set_loglvl(struct ctl_table *table, int write, void __user *buffer,
			      size_t *lenp, loff_t *ppos);
__END_DECLS

#endif
