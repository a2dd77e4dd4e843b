/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The interrupt core's chip interface: per-level interrupt data, the
 * controller operations table, the line settings and state bits, the flow
 * handlers and the calls that bind them to an interrupt number.
 */
#ifndef _NORVA_IRQ_H
#define _NORVA_IRQ_H

#include <norva/compiler.h>
#include <norva/types.h>
#include <norva/cpumask.h>
#include <norva/irqhandler.h>
#include <norva/irqreturn.h>

struct irq_desc;
struct irq_domain;
struct irq_chip;
struct msi_desc;
struct msi_msg;
struct seq_file;
struct device;
struct pt_regs;
struct module;

/* Hardware interrupt number within a domain. */
typedef unsigned long irq_hw_number_t;

/* Line settings: irq_desc.status_use_accessors. */
enum {
	IRQ_TYPE_NONE = 0x00000000,
	IRQ_TYPE_EDGE_RISING = 0x00000001,
	IRQ_TYPE_EDGE_FALLING = 0x00000002,
	IRQ_TYPE_EDGE_BOTH = (IRQ_TYPE_EDGE_FALLING | IRQ_TYPE_EDGE_RISING),
	IRQ_TYPE_LEVEL_HIGH = 0x00000004,
	IRQ_TYPE_LEVEL_LOW = 0x00000008,
	IRQ_TYPE_LEVEL_MASK = (IRQ_TYPE_LEVEL_LOW | IRQ_TYPE_LEVEL_HIGH),
	IRQ_TYPE_SENSE_MASK = 0x0000000f,
	IRQ_TYPE_DEFAULT = IRQ_TYPE_SENSE_MASK,
	IRQ_TYPE_PROBE = 0x00000010,
	IRQ_LEVEL = (1 << 8),
	IRQ_PER_CPU = (1 << 9),
	IRQ_NOPROBE = (1 << 10),
	IRQ_NOREQUEST = (1 << 11),
	IRQ_NOAUTOEN = (1 << 12),
	IRQ_NO_BALANCING = (1 << 13),
	IRQ_MOVE_PCNTXT = (1 << 14),
	IRQ_NESTED_THREAD = (1 << 15),
	IRQ_NOTHREAD = (1 << 16),
	IRQ_PER_CPU_DEVID = (1 << 17),
	IRQ_IS_POLLED = (1 << 18),
	IRQ_DISABLE_UNLAZY = (1 << 19),
};

/* The settings irq_modify_status may change. */
#define IRQF_MODIFY_MASK 0xFFF0FU

/* Result of irq_chip.irq_set_affinity. */
enum {
	IRQ_SET_MASK_OK = 0,
	IRQ_SET_MASK_OK_NOCOPY,
	IRQ_SET_MASK_OK_DONE,
};

/* Data shared by every level of a controller hierarchy. */
struct irq_common_data {
	unsigned int state_use_accessors; /* IRQD_* */
	void *handler_data;
	struct msi_desc *msi_desc;
	struct cpumask affinity;
	struct cpumask effective_affinity;
};

/* One hierarchy level of an interrupt. */
struct irq_data {
	u32 mask;
	unsigned int irq;
	irq_hw_number_t hwirq;
	struct irq_common_data *common;
	struct irq_chip *chip;
	struct irq_domain *domain;
	struct irq_data *parent_data;
	void *chip_data;
};

/* State bits: irq_common_data.state_use_accessors. */
enum {
	IRQD_TRIGGER_MASK = 0xf,
	IRQD_SETAFFINITY_PENDING = (1 << 8),
	IRQD_ACTIVATED = (1 << 9),
	IRQD_NO_BALANCING = (1 << 10),
	IRQD_PER_CPU = (1 << 11),
	IRQD_AFFINITY_SET = (1 << 12),
	IRQD_LEVEL = (1 << 13),
	IRQD_WAKEUP_STATE = (1 << 14),
	IRQD_MOVE_PCNTXT = (1 << 15),
	IRQD_IRQ_DISABLED = (1 << 16),
	IRQD_IRQ_MASKED = (1 << 17),
	IRQD_IRQ_INPROGRESS = (1 << 18),
	IRQD_WAKEUP_ARMED = (1 << 19),
	IRQD_FORWARDED_TO_VCPU = (1 << 20),
	IRQD_AFFINITY_MANAGED = (1 << 21),
	IRQD_IRQ_STARTED = (1 << 22),
	IRQD_MANAGED_SHUTDOWN = (1 << 23),
	IRQD_SINGLE_TARGET = (1 << 24),
	IRQD_DEFAULT_TRIGGER_SET = (1 << 25),
	IRQD_CAN_RESERVE = (1 << 26),
	IRQD_MSI_NOMASK_QUIRK = (1 << 27),
	IRQD_AFFINITY_ON_ACTIVATE = (1 << 29),
};

#define __irqd_to_state(d) ((d)->common->state_use_accessors)

static inline bool irqd_test(const struct irq_data *d, unsigned int bit)
{
	return (__irqd_to_state(d) & bit) != 0;
}
static inline void irqd_set(struct irq_data *d, unsigned int bit) { __irqd_to_state(d) |= bit; }
static inline void irqd_clear(struct irq_data *d, unsigned int bit) { __irqd_to_state(d) &= ~bit; }
static inline bool irqd_irq_disabled(const struct irq_data *d) { return irqd_test(d, IRQD_IRQ_DISABLED); }
static inline bool irqd_irq_masked(const struct irq_data *d) { return irqd_test(d, IRQD_IRQ_MASKED); }
static inline bool irqd_irq_inprogress(const struct irq_data *d) { return irqd_test(d, IRQD_IRQ_INPROGRESS); }
static inline bool irqd_is_level_type(const struct irq_data *d) { return irqd_test(d, IRQD_LEVEL); }
static inline bool irqd_is_started(const struct irq_data *d) { return irqd_test(d, IRQD_IRQ_STARTED); }
static inline bool irqd_is_activated(const struct irq_data *d) { return irqd_test(d, IRQD_ACTIVATED); }
static inline bool irqd_affinity_is_managed(const struct irq_data *d) { return irqd_test(d, IRQD_AFFINITY_MANAGED); }
static inline bool irqd_is_forwarded_to_vcpu(const struct irq_data *d) { return irqd_test(d, IRQD_FORWARDED_TO_VCPU); }
static inline u32 irqd_get_trigger_type(const struct irq_data *d) { return __irqd_to_state(d) & IRQD_TRIGGER_MASK; }
static inline void irqd_set_trigger_type(struct irq_data *d, u32 type)
{
	__irqd_to_state(d) = (__irqd_to_state(d) & ~IRQD_TRIGGER_MASK) | (type & IRQD_TRIGGER_MASK);
	__irqd_to_state(d) |= IRQD_DEFAULT_TRIGGER_SET;
}
static inline irq_hw_number_t irqd_to_hwirq(const struct irq_data *d) { return d->hwirq; }
static inline void *irq_data_get_irq_chip_data(const struct irq_data *d) { return d->chip_data; }
static inline struct cpumask *irq_data_get_effective_affinity_mask(struct irq_data *d)
{
	return &d->common->effective_affinity;
}
static inline struct cpumask *irq_data_get_affinity_mask(struct irq_data *d) { return &d->common->affinity; }

/* Hardware state bits read and written through the chip. */
enum irqchip_irq_state {
	IRQCHIP_STATE_PENDING,
	IRQCHIP_STATE_ACTIVE,
	IRQCHIP_STATE_MASKED,
	IRQCHIP_STATE_LINE_LEVEL,
};

/* A controller's operations; each takes the irq_data of its own level. */
struct irq_chip {
	struct device *parent_device;
	const char *name;
	unsigned int (*irq_startup)(struct irq_data *data);
	void (*irq_shutdown)(struct irq_data *data);
	void (*irq_enable)(struct irq_data *data);
	void (*irq_disable)(struct irq_data *data);
	void (*irq_ack)(struct irq_data *data);
	void (*irq_mask)(struct irq_data *data);
	void (*irq_mask_ack)(struct irq_data *data);
	void (*irq_unmask)(struct irq_data *data);
	void (*irq_eoi)(struct irq_data *data);
	int (*irq_set_affinity)(struct irq_data *data, const struct cpumask *dest, bool force);
	int (*irq_retrigger)(struct irq_data *data);
	int (*irq_set_type)(struct irq_data *data, unsigned int flow_type);
	int (*irq_set_wake)(struct irq_data *data, unsigned int on);
	void (*irq_bus_lock)(struct irq_data *data);
	void (*irq_bus_sync_unlock)(struct irq_data *data);
	void (*irq_cpu_online)(struct irq_data *data);
	void (*irq_cpu_offline)(struct irq_data *data);
	void (*irq_suspend)(struct irq_data *data);
	void (*irq_resume)(struct irq_data *data);
	void (*irq_pm_shutdown)(struct irq_data *data);
	void (*irq_calc_mask)(struct irq_data *data);
	void (*irq_print_chip)(struct irq_data *data, struct seq_file *p);
	int (*irq_request_resources)(struct irq_data *data);
	void (*irq_release_resources)(struct irq_data *data);
	void (*irq_compose_msi_msg)(struct irq_data *data, struct msi_msg *msg);
	void (*irq_write_msi_msg)(struct irq_data *data, struct msi_msg *msg);
	int (*irq_get_irqchip_state)(struct irq_data *data, enum irqchip_irq_state which, bool *state);
	int (*irq_set_irqchip_state)(struct irq_data *data, enum irqchip_irq_state which, bool state);
	int (*irq_set_vcpu_affinity)(struct irq_data *data, void *vcpu_info);
	void (*ipi_send_single)(struct irq_data *data, unsigned int cpu);
	void (*ipi_send_mask)(struct irq_data *data, const struct cpumask *dest);
	unsigned long flags;
};

/* irq_chip.flags */
enum {
	IRQCHIP_SET_TYPE_MASKED = (1 << 0),
	IRQCHIP_EOI_IF_HANDLED = (1 << 1),
	IRQCHIP_MASK_ON_SUSPEND = (1 << 2),
	IRQCHIP_ONOFFLINE_ENABLED = (1 << 3),
	IRQCHIP_SKIP_SET_WAKE = (1 << 4),
	IRQCHIP_ONESHOT_SAFE = (1 << 5),
	IRQCHIP_EOI_THREADED = (1 << 6),
	IRQCHIP_SUPPORTS_LEVEL_MSI = (1 << 7),
	IRQCHIP_AFFINITY_PRE_STARTUP = (1 << 10),
};

/* The count of interrupt numbers preallocated at boot and printed. */
#define NR_IRQS 16
/* Hard upper bound of nr_irqs. */
#define IRQ_BITMAP_BITS (NR_IRQS + 8196)

__BEGIN_DECLS

extern int nr_irqs;
extern struct irq_chip no_irq_chip;
extern struct irq_chip dummy_irq_chip;
extern struct cpumask irq_default_affinity;

/* Flow handlers. */
void handle_level_irq(struct irq_desc *desc);
void handle_fasteoi_irq(struct irq_desc *desc);
void handle_edge_irq(struct irq_desc *desc);
void handle_simple_irq(struct irq_desc *desc);
void handle_untracked_irq(struct irq_desc *desc);
void handle_percpu_irq(struct irq_desc *desc);
void handle_percpu_devid_irq(struct irq_desc *desc);
void handle_bad_irq(struct irq_desc *desc);
void handle_nested_irq(unsigned int irq);

/* Set-up of a line; -EINVAL for a number without descriptor. */
int irq_set_chip(unsigned int irq, struct irq_chip *chip);
int irq_set_irq_type(unsigned int irq, unsigned int type);
int irq_set_handler_data(unsigned int irq, void *data);
int irq_set_chip_data(unsigned int irq, void *data);
int irq_set_msi_desc_off(unsigned int irq_base, unsigned int irq_offset, struct msi_desc *entry);
int irq_set_msi_desc(unsigned int irq, struct msi_desc *entry);
struct irq_data *irq_get_irq_data(unsigned int irq);
struct irq_chip *irq_get_chip(unsigned int irq);
void *irq_get_chip_data(unsigned int irq);
void *irq_get_handler_data(unsigned int irq);
void __irq_set_handler(unsigned int irq, irq_flow_handler_t handle, int is_chained, const char *name);
void irq_set_chained_handler_and_data(unsigned int irq, irq_flow_handler_t handle, void *data);
void irq_set_chip_and_handler_name(unsigned int irq, struct irq_chip *chip,
				   irq_flow_handler_t handle, const char *name);
void irq_modify_status(unsigned int irq, unsigned long clr, unsigned long set);
void irq_cpu_online(void);
void irq_cpu_offline(void);
int irq_set_percpu_devid(unsigned int irq);
int irq_set_percpu_devid_partition(unsigned int irq, const struct cpumask *affinity);
int irq_get_percpu_devid_partition(unsigned int irq, struct cpumask *affinity);
int irq_set_parent(int irq, int parent_irq);

/* Hierarchy forwarding to the next inner level. */
void irq_chip_enable_parent(struct irq_data *data);
void irq_chip_disable_parent(struct irq_data *data);
void irq_chip_ack_parent(struct irq_data *data);
void irq_chip_mask_parent(struct irq_data *data);
void irq_chip_unmask_parent(struct irq_data *data);
void irq_chip_eoi_parent(struct irq_data *data);
int irq_chip_set_affinity_parent(struct irq_data *data, const struct cpumask *dest, bool force);
int irq_chip_set_type_parent(struct irq_data *data, unsigned int type);
int irq_chip_set_vcpu_affinity_parent(struct irq_data *data, void *vcpu_info);
int irq_chip_set_wake_parent(struct irq_data *data, unsigned int on);
int irq_chip_retrigger_hierarchy(struct irq_data *data);
int irq_chip_compose_msi_msg(struct irq_data *data, struct msi_msg *msg);
int irq_chip_pm_get(struct irq_data *data);
int irq_chip_pm_put(struct irq_data *data);

/* Descriptor allocation. */
int __irq_alloc_descs(int irq, unsigned int from, unsigned int cnt, int node,
		      struct module *owner, const struct cpumask *affinity);
void irq_free_descs(unsigned int irq, unsigned int cnt);
unsigned int irq_get_next_irq(unsigned int offset);
/* On a CPU going offline: its interrupts move to the CPUs that stay. */
void irq_migrate_all_off_this_cpu(void);
int early_irq_init(void);
int arch_probe_nr_irqs(void);
int arch_early_irq_init(void);
unsigned int arch_dynirq_lower_bound(unsigned int from);

/* The interrupt files of /proc: the table's lines and the /proc/irq directories. */
struct seq_file;
struct irqaction;
extern int no_irq_affinity;
int show_interrupts(struct seq_file *p, void *v);
int irq_spurious_proc_show(struct seq_file *m, void *v);
void init_irq_proc(void);
void register_irq_proc(unsigned int irq, struct irq_desc *desc);
void unregister_irq_proc(unsigned int irq, struct irq_desc *desc);
void register_handler_proc(unsigned int irq, struct irqaction *action);
void unregister_handler_proc(unsigned int irq, struct irqaction *action);

/* Bottom of the root interrupt path. */
int set_handle_irq(void (*handle_irq)(struct pt_regs *));

__END_DECLS

static inline void irq_set_chip_and_handler(unsigned int irq, struct irq_chip *chip, irq_flow_handler_t handle)
{
	irq_set_chip_and_handler_name(irq, chip, handle, nullptr);
}
static inline void irq_set_handler(unsigned int irq, irq_flow_handler_t handle)
{
	__irq_set_handler(irq, handle, 0, nullptr);
}
static inline void irq_set_chained_handler(unsigned int irq, irq_flow_handler_t handle)
{
	__irq_set_handler(irq, handle, 1, nullptr);
}
static inline void irq_set_status_flags(unsigned int irq, unsigned long set) { irq_modify_status(irq, 0, set); }
static inline void irq_clear_status_flags(unsigned int irq, unsigned long clr) { irq_modify_status(irq, clr, 0); }
static inline void irq_set_noprobe(unsigned int irq) { irq_modify_status(irq, 0, IRQ_NOPROBE); }
static inline void irq_set_probe(unsigned int irq) { irq_modify_status(irq, IRQ_NOPROBE, 0); }
static inline u32 irq_get_trigger_type(unsigned int irq)
{
	struct irq_data *d = irq_get_irq_data(irq);
	return d ? irqd_get_trigger_type(d) : 0;
}
#define irq_alloc_descs(irq, from, cnt, node) __irq_alloc_descs(irq, from, cnt, node, nullptr, nullptr)
#define irq_alloc_desc(node) irq_alloc_descs(-1, 0, 1, node)
#define irq_alloc_desc_at(at, node) irq_alloc_descs(at, at, 1, node)
#define irq_alloc_desc_from(from, node) irq_alloc_descs(-1, from, 1, node)
static inline void irq_free_desc(unsigned int irq) { irq_free_descs(irq, 1); }

#endif
