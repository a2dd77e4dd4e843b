/* SPDX-License-Identifier: GPL-2.0 WITH user-space exception */
/*
 * Serial-line records of the port ioctls: the port description of the
 * get-info and set-info ioctls (60 bytes), the RS485 settings (32 bytes)
 * and the event counters.
 */
#ifndef _UAPI_NORVA_SERIAL_H
#define _UAPI_NORVA_SERIAL_H

#include <norva/types.h>

struct serial_struct {
	int type;
	int line;
	unsigned int port; /* iobase */
	int irq;
	int flags;
	int xmit_fifo_size;
	int custom_divisor;
	int baud_base; /* uartclk / 16 */
	unsigned short close_delay; /* hundredths of a second */
	char io_type;
	char reserved_char[1];
	int hub6;
	unsigned short closing_wait; /* hundredths of a second; 65535: no wait */
	unsigned short closing_wait2;
	__u32 iomem_base; /* low 32 bits of the physical base */
	unsigned short iomem_reg_shift;
	unsigned int port_high;
	unsigned int iomap_base;
};
static_assert(sizeof(struct serial_struct) == 60, "the user-visible size");
static_assert(__builtin_offsetof(struct serial_struct, io_type) == 34, "io_type");
static_assert(__builtin_offsetof(struct serial_struct, closing_wait) == 40, "closing_wait");
static_assert(__builtin_offsetof(struct serial_struct, iomem_base) == 44, "iomem_base");
static_assert(__builtin_offsetof(struct serial_struct, port_high) == 52, "port_high");

/* The closing_wait value for no wait. */
#ifndef ASYNC_CLOSING_WAIT_NONE
#define ASYNC_CLOSING_WAIT_NONE 65535
#endif

/* RS485 flag bits. */
#define RS485_ENABLED 0x01
#define RS485_RTS_ON_SEND 0x02	  /* RTS active while sending */
#define RS485_RTS_AFTER_SEND 0x04 /* RTS active after sending */
#define RS485_RX_DURING_TX 0x10

struct serial_rs485 {
	__u32 flags;
	__u32 delay_rts_before_send; /* milliseconds */
	__u32 delay_rts_after_send;  /* milliseconds */
	__u32 padding[5];
};
static_assert(sizeof(struct serial_rs485) == 32, "the user-visible size");

/* The counters of the get-icount ioctl: 11 counters, 9 reserved words. */
struct serial_icounter_struct {
	int cts, dsr, rng, dcd;
	int rx, tx;
	int frame, overrun, parity, brk;
	int buf_overrun;
	int reserved[9];
};
static_assert(sizeof(struct serial_icounter_struct) == 80, "the user-visible size");

#endif /* _UAPI_NORVA_SERIAL_H */
