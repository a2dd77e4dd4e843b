/* SPDX-License-Identifier: GPL-2.0 */
/* What an interrupt handler says about one event. */
#ifndef _NORVA_IRQRETURN_H
#define _NORVA_IRQRETURN_H

enum irqreturn {
	IRQ_NONE = 0,		/* not from this device */
	IRQ_HANDLED = 1,	/* handled */
	IRQ_WAKE_THREAD = 2,	/* wake the handler's thread */
};
typedef enum irqreturn irqreturn_t;

#define IRQ_RETVAL(x) ((x) ? IRQ_HANDLED : IRQ_NONE)

#endif
