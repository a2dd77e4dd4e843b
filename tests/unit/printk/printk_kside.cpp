// Kernel-side half of the log and console tests: compiled with the kernel's
// headers, it reads the ring and drives consoles for the tests, which see
// only the plain C functions below (printk_host.h).
#include <norva/console.h>
#include <norva/errno.h>
#include <norva/irq_work.h>
#include <norva/kernel.h>
#include <norva/memblock.h>
#include <norva/sched.h>
#include <norva/sprintf.h>
#include <norva/printk.h>
#include <norva/serial_core.h>
#include <norva/string.h>
#include <norva/wait.h>

#include "../../../kernel/printk/internal.h"

int param_setup_earlycon(char *buf);

#define KP_CONSOLE_SIZE 64

struct kp_rec {
	unsigned long long ts_nsec; // host alignment, as in printk_host.h
	u32 idx;
	u16 len, text_len, dict_len;
	u8 facility, flags, level;
	char text[1200];
	char dict[256];
};

extern "C" {

u64 kp_first_seq(void) { return log_first_seq; }
u64 kp_next_seq(void) { return log_next_seq; }
u64 kp_clear_seq(void) { return clear_seq; }
u32 kp_first_idx(void) { return log_first_idx; }
u32 kp_next_idx(void) { return log_next_idx; }
u32 kp_buf_len(void) { return log_buf_len_get(); }

// The byte index of record seq, or -1 when it is no longer (or not yet) held.
long kp_idx_of(u64 seq)
{
	if (seq < log_first_seq || seq >= log_next_seq)
		return -1;
	u32 idx = log_first_idx;
	for (u64 s = log_first_seq; s < seq; s++)
		idx = log_next(idx);
	return idx;
}

int kp_record(u64 seq, struct kp_rec *out)
{
	long idx = kp_idx_of(seq);
	if (idx < 0)
		return -1;
	struct printk_log *msg = log_from_idx(idx);
	out->idx = (u32)((char *)msg - log_buf_addr_get());
	out->ts_nsec = msg->ts_nsec;
	out->len = msg->len;
	out->text_len = msg->text_len;
	out->dict_len = msg->dict_len;
	out->facility = msg->facility;
	out->flags = msg->flags;
	out->level = msg->level;
	memcpy(out->text, log_text(msg), min((size_t)msg->text_len, sizeof(out->text) - 1));
	out->text[min((size_t)msg->text_len, sizeof(out->text) - 1)] = 0;
	memcpy(out->dict, log_dict(msg), min((size_t)msg->dict_len, sizeof(out->dict)));
	return 0;
}

// The raw next index after the record at idx (the ring walk under test).
u32 kp_log_next(u32 idx) { return log_next(idx); }
// The length field of the header at idx (0: the wrap marker).
u16 kp_header_len(u32 idx) { return ((struct printk_log *)(log_buf_addr_get() + idx))->len; }

long kp_render(u64 seq, int syslog, char *buf, size_t size)
{
	long idx = kp_idx_of(seq);
	if (idx < 0)
		return -1;
	return msg_print_text(log_from_idx(idx), syslog, buf, size);
}

long kp_render_ext(u64 seq, char *buf, size_t size)
{
	long idx = kp_idx_of(seq);
	if (idx < 0)
		return -1;
	struct printk_log *msg = log_from_idx(idx);
	ssize_t n = msg_print_ext_header(buf, size, msg, seq);
	n += msg_print_ext_body(buf + n, size - n, log_dict(msg), msg->dict_len, log_text(msg),
				msg->text_len);
	return n;
}

int kp_log_store(int facility, int level, int flags, u64 ts, const char *text, u16 len)
{
	return log_store(facility, level, (enum log_flags)flags, ts, nullptr, 0, text, len);
}

void kp_set_time(bool on) { printk_time = on; }
void kp_set_ignore_loglevel(bool on) { ignore_loglevel = on; }
void kp_set_msg_format(int f) { console_msg_format = f; }
void kp_set_keep_bootcon(int on) { keep_bootcon = on; }
unsigned long kp_new_log_buf_len(void) { return new_log_buf_len; }
void kp_reset_new_log_buf_len(void) { new_log_buf_len = 0; }

int kp_option(const char *name, char *value)
{
	if (!strcmp(name, "log_buf_len"))
		return log_buf_len_setup(value);
	if (!strcmp(name, "ignore_loglevel"))
		return ignore_loglevel_setup(value);
	if (!strcmp(name, "keep_bootcon"))
		return keep_bootcon_setup(value);
	if (!strcmp(name, "console_msg_format="))
		return console_msg_format_setup(value);
	if (!strcmp(name, "console="))
		return console_setup(value);
	if (!strcmp(name, "earlycon"))
		return param_setup_earlycon(value);
	return -ENOENT;
}

// Test consoles: each writes through the sink with its own number.
typedef void (*kp_sink_t)(int id, const char *s, unsigned len);
static kp_sink_t kp_sink;
void kp_set_sink(kp_sink_t sink) { kp_sink = sink; }

enum { KP_MAX = 8 };
static struct console kp_cons[KP_MAX];
static int kp_setup_result[KP_MAX];
static int kp_match_index[KP_MAX]; // -2: no match operation

static void kp_write(struct console *co, const char *s, unsigned len)
{
	if (kp_sink)
		kp_sink((int)(co - kp_cons), s, len);
}

static struct tty_driver *kp_device(struct console *co, int *index)
{
	*index = co->index;
	return (struct tty_driver *)co;
}

static int kp_setup(struct console *co, char *options)
{
	return kp_setup_result[co - kp_cons];
}

// Accepts only the command-line entry "match" with its own index.
static int kp_match(struct console *co, char *name, int idx, char *options)
{
	return (!strcmp(name, "match") && idx == kp_match_index[co - kp_cons]) ? 0 : -ENODEV;
}

// Makes console id: name, flags, index; with a device operation, a setup
// returning setup_result (1: none), and a match operation for index match_idx (-2: none).
void kp_console_make(int id, const char *name, int flags, int index, bool device,
		     int setup_result, int match_idx)
{
	struct console *co = &kp_cons[id];
	memset(co, 0, sizeof(*co));
	strlcpy(co->name, name, sizeof(co->name));
	co->write = kp_write;
	co->device = device ? kp_device : nullptr;
	co->setup = setup_result == 1 ? nullptr : kp_setup;
	co->match = match_idx == -2 ? nullptr : kp_match;
	co->flags = flags;
	co->index = index;
	kp_setup_result[id] = setup_result;
	kp_match_index[id] = match_idx;
}

void kp_register(int id) { register_console(&kp_cons[id]); }
int kp_unregister(int id) { return unregister_console(&kp_cons[id]); }
int kp_flags(int id) { return kp_cons[id].flags; }
int kp_index(int id) { return kp_cons[id].index; }

// The registered consoles' names and indices in list order, blank-separated.
void kp_list(char *buf, size_t size)
{
	size_t n = 0;
	buf[0] = 0;
	for (struct console *c = console_drivers; c; c = c->next)
		n += scnprintf(buf + n, size - n, "%s%s%d", n ? " " : "", c->name, c->index);
}

int kp_console_device_index(void)
{
	int index = -1;
	return console_device(&index) ? index : -1;
}

// Removes every console and clears the command-line selection.
void kp_reset(void)
{
	while (console_drivers)
		unregister_console(console_drivers);
	memset(console_cmdline, 0, sizeof(console_cmdline));
	preferred_console = -1;
	console_set_on_cmdline = 0;
	keep_bootcon = 0;
	ignore_loglevel = false;
	console_msg_format = 0;
	printk_time = true;
	console_loglevel = CONSOLE_LOGLEVEL_DEFAULT;
}

int kp_cmdline(int i, char *name, int *index, const char **options)
{
	if (i >= MAX_CMDLINECONSOLES || !console_cmdline[i].name[0])
		return -1;
	strcpy(name, console_cmdline[i].name);
	*index = console_cmdline[i].index;
	*options = console_cmdline[i].options;
	return 0;
}

int kp_preferred(void) { return preferred_console; }

// Early consoles.
int kp_setup_earlycon(char *buf) { return setup_earlycon(buf); }
int kp_parse_earlycon(char *p, unsigned char *iotype, u64 *addr, char **options)
{
	phys_addr_t a = 0;
	int r = uart_parse_earlycon(p, iotype, &a, options);
	if (!r)
		*addr = a;
	return r;
}

// The registered early console (name "pl" or "qdf2400_e"), or NULL.
static struct console *kp_find_early(void)
{
	for (struct console *c = console_drivers; c; c = c->next)
		if (c->flags & CONSOLE_FLAG_BOOT)
			return c;
	return nullptr;
}

int kp_early_info(char *name, int *index, int *flags, unsigned char *iotype, u64 *mapbase,
		  unsigned *baud, char *options)
{
	struct console *c = kp_find_early();
	if (!c)
		return -1;
	struct earlycon_device *dev = (struct earlycon_device *)c->data;
	strcpy(name, c->name);
	*index = c->index;
	*flags = c->flags;
	*iotype = dev->port.iotype;
	*mapbase = dev->port.mapbase;
	*baud = dev->baud;
	strcpy(options, dev->options);
	return 0;
}

int kp_unregister_early(void)
{
	struct console *c = kp_find_early();
	return c ? unregister_console(c) : -1;
}

// A device tree of one node for of_setup_earlycon: its address and properties.
struct kp_dt_prop {
	const char *name;
	u32 value; // big-endian cell as stored in the tree
	bool present;
};
static u64 kp_dt_addr;
static kp_dt_prop kp_dt_props[8];

void kp_dt_set(u64 addr) { kp_dt_addr = addr; memset(kp_dt_props, 0, sizeof(kp_dt_props)); }
void kp_dt_prop_set(const char *name, u32 v)
{
	for (auto &p : kp_dt_props) {
		if (!p.present) {
			p.name = name;
			p.value = __builtin_bswap32(v);
			p.present = true;
			return;
		}
	}
}

const void *of_get_flat_dt_prop(unsigned long node, const char *name, int *size)
{
	for (auto &p : kp_dt_props) {
		if (p.present && !strcmp(p.name, name)) {
			if (size)
				*size = 4;
			return &p.value;
		}
	}
	return nullptr;
}

u64 of_flat_dt_translate_address(unsigned long node) { return kp_dt_addr; }

// The chosen-node scan: the entry whose compatible is "arm,pl011".
int early_init_dt_scan_chosen_stdout(void)
{
	for (const struct earlycon_id **p = __earlycon_table; p < __earlycon_table_end; p++)
		if (!strcmp((*p)->compatible, "arm,pl011"))
			return of_setup_earlycon(*p, 1, nullptr);
	return -ENODEV;
}

int kp_of_setup_earlycon(const char *compatible, const char *options)
{
	for (const struct earlycon_id **p = __earlycon_table; p < __earlycon_table_end; p++)
		if (!strcmp((*p)->compatible, compatible))
			return of_setup_earlycon(*p, 1, options);
	return -ENODEV;
}

// The table's entries in order, "name/compatible" blank-separated.
void kp_earlycon_table(char *buf, size_t size)
{
	size_t n = 0;
	buf[0] = 0;
	for (const struct earlycon_id **p = __earlycon_table; p < __earlycon_table_end; p++)
		n += scnprintf(buf + n, size - n, "%s%s/%s", n ? " " : "", (*p)->name,
			       (*p)->compatible);
}

} // extern "C"

// Keeps the table section's bounds defined for the host linker (the
// build maps __earlycon_table and __earlycon_table_end onto them).
extern "C" const struct earlycon_id *__start___earlycon_table[];
extern "C" const struct earlycon_id *__stop___earlycon_table[];
extern "C" size_t kp_table_bytes(void)
{
	return (char *)__stop___earlycon_table - (char *)__start___earlycon_table;
}

// The console initcall table: one test initcall that registers console 6.
extern "C" int kp_con_initcall(void)
{
	kp_console_make(6, "initcall", 0, 0, false, 1, -2);
	register_console(&kp_cons[6]);
	return 0;
}
__asm__(".pushsection .data.kp_con_initcalls,\"aw\"\n"
	".p2align 2\n"
	".globl __con_initcall_start\n__con_initcall_start:\n"
	".long kp_con_initcall\n"
	".globl __con_initcall_end\n__con_initcall_end:\n"
	".popsection\n");

extern "C" void kp_console_init(void) { console_init(); }

// Stands for the init sections: a console record placed here counts as init memory.
extern "C" {
alignas(8) char kp_init_area[sizeof(struct console)];
}
// The host build binds the init bounds to norva_-prefixed names (asm/sections.h).
__asm__(".globl norva_init_begin\n.set norva_init_begin, kp_init_area\n"
	".globl norva_init_end\n.set norva_init_end, kp_init_area + " __stringify(KP_CONSOLE_SIZE) "\n");
static_assert(sizeof(struct console) == KP_CONSOLE_SIZE);

int printk_late_init(void);

// Registers boot console 5 with its record in the init area, then runs the late check.
extern "C" void kp_register_init_console(void)
{
	struct console *co = (struct console *)kp_init_area;
	kp_console_make(5, "initmem", CONSOLE_FLAG_BOOT, 0, false, 1, -2);
	memcpy(co, &kp_cons[5], sizeof(*co));
	register_console(co);
}
extern "C" int kp_printk_late_init(void) { return printk_late_init(); }
// Pulls the PL011 driver's early-console entries into the test.
extern "C" int pl011_early_console_setup(struct earlycon_device *device, const char *opt);
extern "C" void *kp_pl011_setup_fn(void) { return (void *)pl011_early_console_setup; }

/*
 * The running task and this CPU's interrupt work as the log sees them:
 * two tasks to switch between, and a list of queued items that run when
 * the test plays the next tick.
 */
static struct task_struct kp_tasks[2];
static struct task_struct *kp_current_task = &kp_tasks[0];
static struct irq_work *kp_queued[8];
static int kp_nr_queued;

extern "C" {
struct task_struct *get_current(void) { return kp_current_task; }
void kp_set_task(int i) { kp_current_task = &kp_tasks[i]; }

bool irq_work_queue(struct irq_work *work)
{
	for (int i = 0; i < kp_nr_queued; i++)
		if (kp_queued[i] == work)
			return false; /* already pending */
	BUG_ON(kp_nr_queued == (int)ARRAY_SIZE(kp_queued));
	kp_queued[kp_nr_queued++] = work;
	return true;
}

int kp_run_irq_work(void)
{
	int n = kp_nr_queued;

	for (int i = 0; i < n; i++)
		kp_queued[i]->func(kp_queued[i]);
	kp_nr_queued = 0;
	return n;
}

/* No boot memory here: a requested buffer is not available. */
void *memblock_virt_alloc_try_nid(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
				  phys_addr_t max_addr, int nid)
{
	return NULL;
}
void *memblock_virt_alloc_try_nid_nopanic(phys_addr_t size, phys_addr_t align, phys_addr_t min_addr,
					  phys_addr_t max_addr, int nid)
{
	return NULL;
}

/* No reader of the log sleeps in these tests: a wake-up finds nobody. */
void __wake_up(struct wait_queue_head *wq_head, unsigned int mode, int nr, void *key)
{
	BUG_ON(!list_empty(&wq_head->head));
}

void kp_setup_log_buf(void) { setup_log_buf(0); }
void kp_set_percpu_ready(bool ready) { __printk_percpu_data_ready = ready; }
}

/* ------------------------------------------------------------------------
 * Kernel-message dumpers: one test dumper collecting what it is handed
 * ---------------------------------------------------------------------- */

#include <norva/kmsg_dump.h>

static struct kmsg_dumper kp_dumper;
static char kp_dump_text[16384];
static size_t kp_dump_used;
static int kp_dump_mode, kp_dump_calls;
static size_t kp_dump_size;

static void kp_dump_append(const char *s, size_t n)
{
	n = min(n, sizeof(kp_dump_text) - 1 - kp_dump_used);
	memcpy(kp_dump_text + kp_dump_used, s, n);
	kp_dump_used += n;
	kp_dump_text[kp_dump_used] = 0;
}

/*
 * Mode 0: every line, oldest first, then "rewound:" and the first line
 * again after a rewind; mode 1: blocks below kp_dump_size, newest first,
 * each closed by '|'; mode 2: the lines with the syslog prefix.
 */
static void kp_dump_fn(struct kmsg_dumper *dumper, enum kmsg_dump_reason reason)
{
	char buf[4096];
	size_t len;

	kp_dump_calls++;
	if (kp_dump_mode == 1) {
		while (kmsg_dump_get_buffer(dumper, false, buf, kp_dump_size, &len)) {
			kp_dump_append(buf, len);
			kp_dump_append("|", 1);
		}
		return;
	}
	while (kmsg_dump_get_line(dumper, kp_dump_mode == 2, buf, sizeof(buf), &len))
		kp_dump_append(buf, len);
	kmsg_dump_rewind(dumper);
	if (kmsg_dump_get_line(dumper, false, buf, sizeof(buf), &len)) {
		kp_dump_append("rewound:", 8);
		kp_dump_append(buf, len);
	}
}

extern "C" {

int kp_dump_register(int max_reason, int mode, size_t size, bool with_fn)
{
	kp_dump_used = 0;
	kp_dump_text[0] = 0;
	kp_dump_calls = 0;
	kp_dump_mode = mode;
	kp_dump_size = size;
	kp_dumper.dump = with_fn ? kp_dump_fn : nullptr;
	kp_dumper.max_reason = (enum kmsg_dump_reason)max_reason;
	return kmsg_dump_register(&kp_dumper);
}

int kp_dump_unregister(void) { return kmsg_dump_unregister(&kp_dumper); }
void kp_dump(int reason) { kmsg_dump((enum kmsg_dump_reason)reason); }
int kp_dump_calls_made(void) { return kp_dump_calls; }
const char *kp_dump_output(void) { return kp_dump_text; }

/* Outside its dump callback a dumper is handed nothing (and a zero length). */
bool kp_dump_outside_line(void)
{
	char buf[64];
	size_t len = 99;

	return kmsg_dump_get_line(&kp_dumper, false, buf, sizeof(buf), &len) || len != 0;
}

void kp_clear(void)
{
	raw_spin_lock_irq(&logbuf_lock);
	clear_seq = log_next_seq;
	clear_idx = log_next_idx;
	raw_spin_unlock_irq(&logbuf_lock);
}

} /* extern "C" */
