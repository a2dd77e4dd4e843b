// SPDX-License-Identifier: GPL-2.0
// kernel: arch/arm/kernel/entry-armv.S arch/arm/kernel/entry-common.S arch/arm/kernel/traps.cpp
// kernel: arch/arm/kernel/irq.cpp arch/arm/mm/cache-v7.S arch/arm/lib/memcpy.cpp arch/arm/lib/memset.cpp
// kernel: kernel/irq/irqdesc.cpp kernel/irq/handle.cpp kernel/irq/chip.cpp kernel/irq/manage.cpp
// kernel: kernel/irq/spurious.cpp kernel/irq/dummychip.cpp kernel/irq/irqdomain.cpp kernel/softirq.cpp
// kernel: drivers/irqchip/irq-gic.cpp drivers/irqchip/irq-gic-common.cpp
// kernel: lib/bitmap.cpp lib/find_bit.cpp lib/cpumask.cpp lib/radix-tree.cpp lib/string.cpp
// kernel: lib/list_debug.cpp lib/ctype.cpp lib/refcount.cpp kernel/sched/wait.cpp
// kernel: kernel/sys_ni.cpp arch/arm/kernel/calls.S
/*
 * The machine's GIC (qemu virt, GICv2) driven by the kernel's driver and
 * interrupt core, through the kernel's vectors: a software-generated
 * interrupt reaches the IPI handler; a shared peripheral interrupt made
 * pending in the distributor runs gic_handle_irq -> __handle_domain_irq ->
 * the fasteoi flow -> the requested handler, with the line's count rising
 * and a softirq raised by the handler run on the way out; the virtual
 * timer's private interrupt runs the per-CPU flow with this CPU's cookie.
 */
#include "irq_env.h"
#include "entry_stubs.h"
#include "smp_stubs.h"
#include <norva/kernel.h>
#include <norva/interrupt.h>
#include <norva/irq.h>
#include <norva/irqdesc.h>
#include <norva/irqdomain.h>
#include <norva/cpumask.h>
#include <norva/random.h>
#include <asm/irq.h>
#include <asm/thread_info.h>
#include "../../drivers/irqchip/irq-gic.h"

extern "C" {
int console_printk[4] = {7, 4, 1, 7};
enum system_states system_state;
unsigned long cr_alignment;
const struct machine_desc *machine_desc;
volatile unsigned long jiffies;
struct workqueue_struct *system_wq;

__attribute__((noreturn)) void panic(const char *fmt, ...)
{
	arch_puts("FAIL panic: ");
	arch_puts(fmt);
	arch_puts("\n");
	for (;;)
		;
}

/* A bump allocator over a static arena; nothing is given back. */
static char arena[256 * 1024] __attribute__((aligned(64)));
static unsigned long arena_used;

void *__kmalloc(size_t size, unsigned int flags)
{
	size = (size + 63) & ~63UL;
	if (arena_used + size > sizeof(arena))
		return nullptr;
	void *p = arena + arena_used;
	arena_used += size;
	for (size_t i = 0; i < size; i++)
		((char *)p)[i] = 0;
	return p;
}
void kfree(const void *p) {}
void *kmem_cache_alloc(struct kmem_cache *s, unsigned int flags) { return __kmalloc(576, flags); }
void kmem_cache_free(struct kmem_cache *s, void *obj) {}

static char *dup(const char *a, const char *b)
{
	size_t la = 0, lb = 0;
	while (a[la])
		la++;
	while (b && b[lb])
		lb++;
	char *p = (char *)__kmalloc(la + lb + 1, 0);
	for (size_t i = 0; i < la; i++)
		p[i] = a[i];
	for (size_t i = 0; i < lb; i++)
		p[la + i] = b[i];
	p[la + lb] = 0;
	return p;
}
char *kstrdup(const char *s, unsigned int gfp) { return dup(s, nullptr); }

/* Only the formats the GIC and the domains print: a plain text or "GIC-%d". */
char *kasprintf(unsigned int gfp, const char *fmt, ...)
{
	if (arch_streq(fmt, "GIC-%d"))
		return dup("GIC-0", nullptr);
	return dup(fmt, nullptr);
}
int scnprintf(char *buf, size_t size, const char *fmt, ...) { return 0; }
unsigned long _copy_from_user(void *to, const void *from, unsigned long n) { return n; }
void __check_object_size(const void *ptr, unsigned long n, bool to_user) {}

struct mutex;
void mutex_init(struct mutex *lock) {}
void mutex_lock(struct mutex *lock) {}
void mutex_unlock(struct mutex *lock) {}

void call_rcu_sched(struct callback_head *head, void (*func)(struct callback_head *)) { func(head); }
bool queue_work(struct workqueue_struct *wq, struct work_struct *work) { return false; }
bool cancel_work_sync(struct work_struct *work) { return false; }
/* The random pool is not linked: interrupt timings feed nothing here. */
void add_interrupt_randomness(int irq) {}

static struct task_struct *the_task;
struct task_struct *get_current(void) { return the_task; }
void schedule(void) {}
int wake_up_process(struct task_struct *tsk) { return 0; }
/* No interrupt thread runs here: its CPUs are never changed. */
int set_cpus_allowed_ptr(struct task_struct *p, const struct cpumask *new_mask) { return 0; }
void dump_stack(void) {}
void irqchip_init(void) {}
/* No /proc here, and no FIQ owner. */
void register_irq_proc(unsigned int irq, struct irq_desc *desc) {}
void unregister_irq_proc(unsigned int irq, struct irq_desc *desc) {}
void register_handler_proc(unsigned int irq, struct irqaction *action) {}
void unregister_handler_proc(unsigned int irq, struct irqaction *action) {}
void handle_fiq_as_nmi(struct pt_regs *regs) {}
const void *of_get_property(const struct device_node *np, const char *name, int *lenp) { return nullptr; }
int __boot_cpu_mode = 0x13;
char *strchr(const char *s, int c)
{
	for (;; s++) {
		if (*s == (char)c)
			return (char *)s;
		if (!*s)
			return nullptr;
	}
}

/* One CPU, whose per-CPU offset is 0: per-CPU data is the linked copy. */
unsigned long __per_cpu_offset[NR_CPUS];
u32 __cpu_logical_map[NR_CPUS];
void *__alloc_percpu(size_t size, size_t align) { return __kmalloc(size, 0); }
void free_percpu(void *ptr) {}
/* No CPU enters a low-power state here: the GIC's callback is never called. */
int cpu_pm_register_notifier(struct notifier_block *nb) { return 0; }

/* Debug messages are off here, as without the "dyndbg" option. */
void __dynamic_pr_debug(struct _ddebug *descriptor, const char *fmt, ...) {}
/* The test is the only task: nothing else could run. */
int _cond_resched(void) { return 0; }

/*
 * Present for the link only: the test probes with gic_init (no device
 * tree, no mappings), runs no interrupt threads and arms no poll timer.
 */
static __attribute__((noreturn)) void not_here(const char *what) { panic(what); }
void __iomem *ioremap(phys_addr_t phys, size_t size) { not_here("ioremap called"); }
void iounmap(volatile void __iomem *addr) { not_here("iounmap called"); }
void __iomem *of_iomap(struct device_node *np, int index) { not_here("of_iomap called"); }
int of_address_to_resource(struct device_node *dev, int index, struct resource *r)
{
	not_here("of_address_to_resource called");
}
unsigned int irq_of_parse_and_map(struct device_node *dev, int index) { not_here("irq_of_parse_and_map called"); }
struct task_struct *kthread_create_on_node(int (*threadfn)(void *data), void *data, int node,
					   const char namefmt[], ...)
{
	not_here("kthread_create_on_node called");
}
int kthread_stop(struct task_struct *k) { not_here("kthread_stop called"); }
int sched_setscheduler_nocheck(struct task_struct *p, int policy, const struct sched_param *param)
{
	not_here("sched_setscheduler_nocheck called");
}
int task_work_add(struct task_struct *task, struct callback_head *work, bool notify) { not_here("task_work_add called"); }
struct callback_head *task_work_cancel(struct task_struct *task, void (*func)(struct callback_head *))
{
	not_here("task_work_cancel called");
}
bool kthread_should_stop(void) { not_here("kthread_should_stop called"); }
void *kthread_data(struct task_struct *k) { not_here("kthread_data called"); }
void __put_task_struct(struct task_struct *t) { not_here("__put_task_struct called"); }
int mod_timer(struct timer_list *timer, unsigned long expires) { not_here("mod_timer called"); }
/* Nobody sleeps on a wait queue here, so nobody is woken from one. */
int try_to_wake_up(struct task_struct *p, unsigned int state, int wake_flags) { not_here("try_to_wake_up called"); }
long schedule_timeout(long timeout) { not_here("schedule_timeout called"); }
/* The softirq threads' registration runs from an initcall, which the test never runs. */
int smpboot_register_percpu_thread(struct smp_hotplug_thread *plug_thread)
{
	not_here("smpboot_register_percpu_thread called");
}

static int warnings;
void warn_slowpath_null(const char *file, const int line) { warnings++; }
void warn_slowpath_fmt(const char *file, const int line, const char *fmt, ...) { warnings++; }
}

/* The SMP code's side: the sender the driver registers, and the IPI handler. */
static void (*registered_sender)(const struct cpumask *, unsigned int);
extern "C" void set_smp_cross_call(void (*fn)(const struct cpumask *, unsigned int))
{
	registered_sender = fn;
}

static int ipi_seen[16];
extern "C" void handle_IPI(int ipinr, struct pt_regs *regs)
{
	if (ipinr >= 0 && ipinr < 16)
		ipi_seen[ipinr]++;
}

#define GICD ((void __iomem *)0x08000000)
#define GICC ((void __iomem *)0x08010000)

static bool core_ready;
static char task_storage[2048] __attribute__((aligned(64)));

static void setup(void)
{
	struct thread_info *ti = current_thread_info();

	if (core_ready)
		return;
	ti->flags = 0;
	ti->preempt_count = 0;
	ti->cpu = 0;
	the_task = (struct task_struct *)task_storage;
	cpumask_set_cpu(0, &__cpu_possible_mask);
	cpumask_set_cpu(0, &__cpu_online_mask);
	nr_cpu_ids = 1;
	asm volatile("mcr p15, 0, %0, c13, c0, 4" : : "r"(0)); /* this CPU's per-CPU offset */
	env_install_vectors();
	early_irq_init();
	softirq_init();
	gic_init(0, -1, GICD, GICC);
	core_ready = true;
}

ARCH_TEST(gic_probe_and_root_handler)
{
	setup();
	CHECK(gic_get_domain() != nullptr);
	CHECK(handle_arch_irq == gic_handle_irq);
	CHECK_EQ(set_handle_irq(gic_handle_irq), -16); /* -EBUSY: the first wins */
	CHECK_EQ(nr_irqs >= 288, 1);                    /* virt: 288 lines, from 16 */
	CHECK_EQ(irq_find_mapping(gic_get_domain(), 40), 40);
	CHECK(registered_sender == gic_raise_softirq);
}

ARCH_TEST(sgi_reaches_ipi_handler)
{
	setup();
	ipi_seen[3] = 0;
	gic_raise_softirq(cpumask_of(0), 3);
	CHECK(env_wait_irq([] { return ipi_seen[3] != 0; }));
	CHECK_EQ(ipi_seen[3], 1);
}

static int spi_calls, spi_cookie, softirq_runs, softirq_while_handler;
static unsigned int spi_ctx;

static irqreturn_t spi_handler(int irq, void *dev_id)
{
	spi_calls++;
	spi_ctx = (unsigned int)current_thread_info()->preempt_count;
	raise_softirq_irqoff(TIMER_SOFTIRQ);
	softirq_while_handler = softirq_runs;
	return dev_id == &spi_cookie ? IRQ_HANDLED : IRQ_NONE;
}

static void timer_softirq(struct softirq_action *a) { softirq_runs++; }

ARCH_TEST(spi_through_fasteoi_flow)
{
	setup();
	unsigned int virq = irq_find_mapping(gic_get_domain(), 40);
	struct irq_desc *desc = irq_to_desc(virq);

	open_softirq(TIMER_SOFTIRQ, timer_softirq);
	CHECK_EQ(request_irq(virq, spi_handler, IRQ_TYPE_EDGE_RISING, "test-spi", &spi_cookie), 0);
	CHECK(desc->handle_irq == handle_fasteoi_irq);
	CHECK_EQ(desc->depth, 0);
	unsigned int before = kstat_irqs_cpu(virq, 0);

	for (int round = 1; round <= 3; round++) {
		CHECK_EQ(irq_set_irqchip_state(virq, IRQCHIP_STATE_PENDING, true), 0);
		CHECK(env_wait_irq([round] { return spi_calls == round; }));
	}
	CHECK_EQ(spi_calls, 3);
	CHECK_EQ(kstat_irqs_cpu(virq, 0), before + 3);
	CHECK_EQ(kstat_irqs_usr(virq), 3);
	CHECK_EQ(spi_ctx & 0xf0000, 0x10000);    /* one hard-interrupt level */
	CHECK_EQ(softirq_runs, 3);                 /* run by irq_exit */
	CHECK_EQ(softirq_while_handler, 2);        /* not inside the handler */
	CHECK_EQ(current_thread_info()->preempt_count, 0);

	/* Disabled: the event is left pending and masked, then replayed on enable. */
	disable_irq(virq);
	CHECK_EQ(irq_set_irqchip_state(virq, IRQCHIP_STATE_PENDING, true), 0);
	env_wait_irq([] { return false; });
	CHECK_EQ(spi_calls, 3);
	enable_irq(virq);
	/*
	 * The acknowledge consumed the hardware event and the GIC cannot
	 * retrigger: the replay is the resend tasklet's, which the softirq
	 * thread would run; run pending softirqs here instead.
	 */
	CHECK_EQ(spi_calls, 3);
	do_softirq();
	CHECK_EQ(spi_calls, 4);

	CHECK(free_irq(virq, &spi_cookie) != nullptr);
	CHECK_EQ(desc->depth, 1);
	CHECK_EQ(irq_set_irqchip_state(virq, IRQCHIP_STATE_PENDING, true), 0);
	env_wait_irq([] { return false; });
	CHECK_EQ(spi_calls, 4); /* masked after the last free */
	irq_set_irqchip_state(virq, IRQCHIP_STATE_PENDING, false);
}

static int timer_cookie[8];
static int timer_calls;
static void *timer_dev_id;

static irqreturn_t timer_handler(int irq, void *dev_id)
{
	timer_calls++;
	timer_dev_id = dev_id;
	asm volatile("mcr p15, 0, %0, c14, c3, 1\n\tisb" : : "r"(2)); /* CNTV_CTL: masked */
	return IRQ_HANDLED;
}

ARCH_TEST(virtual_timer_ppi_through_percpu_flow)
{
	setup();
	unsigned int virq = irq_find_mapping(gic_get_domain(), 27);
	struct irq_desc *desc = irq_to_desc(virq);

	CHECK(desc->handle_irq == handle_percpu_devid_irq);
	CHECK_EQ(request_percpu_irq(virq, timer_handler, "arch_timer", timer_cookie), 0);
	CHECK(!irq_percpu_is_enabled(virq)); /* each CPU enables its own */
	enable_percpu_irq(virq, 0);
	CHECK(irq_percpu_is_enabled(virq));

	asm volatile("mcr p15, 0, %0, c14, c3, 0\n\t"   /* CNTV_TVAL */
		     "mcr p15, 0, %1, c14, c3, 1\n\tisb"   /* CNTV_CTL: enabled */
		     : : "r"(1000), "r"(1));
	CHECK(env_wait_irq([] { return timer_calls != 0; }));
	CHECK_EQ(timer_calls, 1);
	CHECK(timer_dev_id == (void *)timer_cookie);
	CHECK_EQ(kstat_irqs_cpu(virq, 0), 1);
	CHECK_EQ(kstat_irqs_usr(virq), 1);

	disable_percpu_irq(virq);
	free_percpu_irq(virq, timer_cookie);
	CHECK(desc->action == nullptr);
}
