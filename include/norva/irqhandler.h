/* SPDX-License-Identifier: GPL-2.0 */
/* The types of flow handlers and action handlers. */
#ifndef _NORVA_IRQHANDLER_H
#define _NORVA_IRQHANDLER_H

#include <norva/irqreturn.h>

struct irq_desc;
struct irq_data;

/* A flow handler: the policy run for every event of a descriptor. */
typedef void (*irq_flow_handler_t)(struct irq_desc *desc);
/* A primary or threaded action handler: number and cookie. */
typedef irqreturn_t (*irq_handler_t)(int irq, void *dev_id);

#endif
