/* SPDX-License-Identifier: GPL-2.0 */
#ifndef _NORVA_ERRNO_H
#define _NORVA_ERRNO_H

#include <uapi/norva/errno.h>

/* Kernel-internal numbers: never seen by user space. */
#define ERESTARTSYS 512
#define ERESTARTNOINTR 513
#define ERESTARTNOHAND 514 /* restart if no handler */
#define ENOIOCTLCMD 515    /* no ioctl command */
#define ERESTART_RESTARTBLOCK 516
#define EPROBE_DEFER 517   /* driver asks to be probed again later */
#define EOPENSTALE 518
#define ENOPARAM 519

#define EBADHANDLE 521
#define ENOTSYNC 522
#define EBADCOOKIE 523
#define ENOTSUPP 524
#define ETOOSMALL 525
#define ESERVERFAULT 526
#define EBADTYPE 527
#define EJUKEBOX 528
#define EIOCBQUEUED 529
#define ERECALLCONFLICT 530

#endif
