/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * Terminal ioctl numbers ('T' group) and the modem-line bits.
 *
 * Numbers with a size use the common encoding: bits 0-7 the number, 8-15
 * the group, 16-29 the argument size, 30-31 the direction (1 write to the
 * kernel, 2 read from it).
 */
#ifndef _UAPI_NORVA_IOCTLS_H
#define _UAPI_NORVA_IOCTLS_H

#include <norva/types.h>

#define _TTY_IOC(dir, nr, size) ((unsigned int)(((dir) << 30) | ((size) << 16) | ('T' << 8) | (nr)))
#define _TTY_IOR(nr, size) _TTY_IOC(2U, nr, size)
#define _TTY_IOW(nr, size) _TTY_IOC(1U, nr, size)

#define TCGETS 0x5401
#define TCSETS 0x5402
#define TCSETSW 0x5403
#define TCSETSF 0x5404
#define TCGETA 0x5405
#define TCSETA 0x5406
#define TCSETAW 0x5407
#define TCSETAF 0x5408
#define TCSBRK 0x5409
#define TCXONC 0x540A
#define TCFLSH 0x540B
#define TIOCEXCL 0x540C
#define TIOCNXCL 0x540D
#define TIOCSCTTY 0x540E
#define TIOCGPGRP 0x540F
#define TIOCSPGRP 0x5410
#define TIOCOUTQ 0x5411
#define TIOCSTI 0x5412
#define TIOCGWINSZ 0x5413
#define TIOCSWINSZ 0x5414
#define TIOCMGET 0x5415
#define TIOCMBIS 0x5416
#define TIOCMBIC 0x5417
#define TIOCMSET 0x5418
#define TIOCGSOFTCAR 0x5419
#define TIOCSSOFTCAR 0x541A
#define FIONREAD 0x541B
#define TIOCINQ FIONREAD
#define TIOCNORVA 0x541C /* console sub-commands */
#define TIOCCONS 0x541D
#define TIOCGSERIAL 0x541E
#define TIOCSSERIAL 0x541F
#define TIOCPKT 0x5420
#define FIONBIO 0x5421
#define TIOCNOTTY 0x5422
#define TIOCSETD 0x5423
#define TIOCGETD 0x5424
#define TCSBRKP 0x5425
#define TIOCSBRK 0x5427
#define TIOCCBRK 0x5428
#define TIOCGSID 0x5429
#define TCGETS2 _TTY_IOR(0x2A, 44)
#define TCSETS2 _TTY_IOW(0x2B, 44)
#define TCSETSW2 _TTY_IOW(0x2C, 44)
#define TCSETSF2 _TTY_IOW(0x2D, 44)
#define TIOCGRS485 0x542E
#define TIOCSRS485 0x542F
#define TIOCGPTN _TTY_IOR(0x30, 4)
#define TIOCSPTLCK _TTY_IOW(0x31, 4)
#define TIOCGDEV _TTY_IOR(0x32, 4)
#define TCGETX 0x5432
#define TCSETX 0x5433
#define TCSETXF 0x5434
#define TCSETXW 0x5435
#define TIOCSIG _TTY_IOW(0x36, 4)
#define TIOCVHANGUP 0x5437
#define TIOCGPKT _TTY_IOR(0x38, 4)
#define TIOCGPTLCK _TTY_IOR(0x39, 4)
#define TIOCGEXCL _TTY_IOR(0x40, 4)
#define TIOCGPTPEER 0x5441

#define FIONCLEX 0x5450
#define FIOCLEX 0x5451
#define FIOASYNC 0x5452
#define TIOCSERCONFIG 0x5453
#define TIOCSERGWILD 0x5454
#define TIOCSERSWILD 0x5455
#define TIOCGLCKTRMIOS 0x5456
#define TIOCSLCKTRMIOS 0x5457
#define TIOCSERGSTRUCT 0x5458
#define TIOCSERGETLSR 0x5459
#define TIOCSERGETMULTI 0x545A
#define TIOCSERSETMULTI 0x545B
#define TIOCMIWAIT 0x545C
#define TIOCGICOUNT 0x545D

static_assert(TCGETS2 == 0x802C542A && TCSETS2 == 0x402C542B, "termios2 ioctl encoding");
static_assert(TIOCGPTN == 0x80045430 && TIOCSPTLCK == 0x40045431, "pty ioctl encoding");
static_assert(TIOCSIG == 0x40045436 && TIOCGPKT == 0x80045438 && TIOCGPTLCK == 0x80045439,
	      "pty ioctl encoding");
static_assert(TIOCGEXCL == 0x80045440, "query-exclusive ioctl encoding");

/* Packet-mode status bits (TIOCPKT). */
#define TIOCPKT_DATA 0
#define TIOCPKT_FLUSHREAD 0x01
#define TIOCPKT_FLUSHWRITE 0x02
#define TIOCPKT_STOP 0x04
#define TIOCPKT_START 0x08
#define TIOCPKT_NOSTOP 0x10
#define TIOCPKT_DOSTOP 0x20
#define TIOCPKT_IOCTL 0x40

/* Modem lines (TIOCMGET, TIOCMSET, ...). */
#define TIOCM_LE 0x001
#define TIOCM_DTR 0x002
#define TIOCM_RTS 0x004
#define TIOCM_ST 0x008
#define TIOCM_SR 0x010
#define TIOCM_CTS 0x020
#define TIOCM_CAR 0x040
#define TIOCM_RNG 0x080
#define TIOCM_DSR 0x100
#define TIOCM_CD TIOCM_CAR
#define TIOCM_RI TIOCM_RNG
#define TIOCM_OUT1 0x2000
#define TIOCM_OUT2 0x4000
#define TIOCM_LOOP 0x8000

/* TIOCSERGETLSR: the transmitter is empty. */
#define TIOCSER_TEMT 0x01

#endif /* _UAPI_NORVA_IOCTLS_H */
