// SPDX-License-Identifier: GPL-2.0
/*
 * Kernel side of the helper tests: the guards, scope_exit, container_of and
 * the enum flag operators used as kernel code uses them, with read-outs of
 * the lock, interrupt and bottom-half state seen inside and after a scope.
 */
#include <norva/container_of.h>
#include <norva/enum_flags.h>
#include <norva/guard.h>
#include <norva/list.h>
#include <norva/preempt.h>
#include <norva/scope_exit.h>
#include <norva/sched.h>
#include <norva/spinlock.h>
#include <asm/irqflags.h>

extern "C" {

union thread_union init_thread_union __aligned(THREAD_SIZE);
char __lock_text_start[1], __lock_text_end[1];

/* The softirq code's re-enable of bottom halves; no softirq is ever pending here. */
void __local_bh_enable_ip(unsigned long ip, unsigned int cnt) { __preempt_count_sub(cnt); }

/* Stand-ins of the mutex entry points: the guard must call each once, in order. */
static int mutex_calls, mutex_depth;
void mutex_lock(struct mutex *lock)
{
	mutex_calls = mutex_calls * 10 + 1;
	mutex_depth++;
}
void mutex_unlock(struct mutex *lock)
{
	mutex_calls = mutex_calls * 10 + 2;
	mutex_depth--;
}

static DEFINE_SPINLOCK(tk_lock);
static DEFINE_RAW_SPINLOCK(tk_raw);
static DEFINE_RWLOCK(tk_rw);
static struct mutex tk_mutex;

/* What a guard's scope saw: bits of tk_state. */
enum tk_state_bits {
	TK_HELD = 1,     /* the lock was held inside */
	TK_IRQ_OFF = 2,  /* interrupts were masked inside */
	TK_BH_OFF = 4,   /* bottom halves were off inside */
	TK_FREE = 8,     /* the lock was free again after the scope */
	TK_IRQ_AFTER = 16, /* interrupts were masked after the scope */
	TK_BH_AFTER = 32,  /* bottom halves were still off after the scope */
};

static unsigned int tk_cpu_state(void)
{
	return (arch_irqs_disabled_flags(arch_local_save_flags()) ? TK_IRQ_OFF : 0) |
	       (softirq_count() ? TK_BH_OFF : 0);
}

static unsigned int tk_after(bool free)
{
	unsigned int s = tk_cpu_state();
	return (free ? TK_FREE : 0) | (s & TK_IRQ_OFF ? TK_IRQ_AFTER : 0) | (s & TK_BH_OFF ? TK_BH_AFTER : 0);
}

} // extern "C"

template <class Lock, class Form> static unsigned int tk_run(Lock *lock, bool (*held)(Lock *))
{
	unsigned int inside;
	{
		nv::guard<Lock, Form> g(lock);
		inside = (held(lock) ? TK_HELD : 0) | tk_cpu_state();
	}
	return inside | tk_after(!held(lock));
}

extern "C" {

static bool tk_spin_held(spinlock_t *l) { return spin_is_locked(l); }
static bool tk_raw_held(raw_spinlock_t *l) { return raw_spin_is_locked(l); }
/* The word is the reader count, or its top bit for a writer. */
static bool tk_write_held(rwlock_t *l) { return READ_ONCE(l->raw_lock.lock) == 0x80000000u; }

/*
 * Runs a guard of one lock kind (0 spinlock_t, 1 raw_spinlock_t, 2 rwlock_t
 * write side, 3 rwlock_t read side) and form (0 plain, 1 irq, 2 irqsave,
 * 3 bh), starting with interrupts masked or not; returns the tk_state bits.
 */
unsigned int tk_guard(int kind, int form, bool irqs_off_before)
{
	unsigned int r = 0;

	if (irqs_off_before)
		arch_local_irq_disable();
	else
		arch_local_irq_enable();
#define TK_FORMS(Lock, lock, held)                                                  \
	switch (form) {                                                             \
	case 0: r = tk_run<Lock, nv::plain>(lock, held); break;                    \
	case 1: r = tk_run<Lock, nv::irq>(lock, held); break;                      \
	case 2: r = tk_run<Lock, nv::irqsave>(lock, held); break;                  \
	case 3: r = tk_run<Lock, nv::bh>(lock, held); break;                       \
	}
	if (kind == 0) {
		TK_FORMS(spinlock_t, &tk_lock, tk_spin_held)
	} else if (kind == 1) {
		TK_FORMS(raw_spinlock_t, &tk_raw, tk_raw_held)
	} else if (kind == 2) {
		TK_FORMS(rwlock_t, &tk_rw, tk_write_held)
	} else {
		unsigned int inside = 0;
		auto probe = [&] {
			/* Readers share: another reader gets in, a writer does not. */
			bool shared = read_trylock(&tk_rw);
			if (shared)
				read_unlock(&tk_rw);
			bool writer = write_trylock(&tk_rw);
			if (writer)
				write_unlock(&tk_rw);
			inside = (shared && !writer ? TK_HELD : 0) | tk_cpu_state();
		};
		switch (form) {
		case 0: { nv::read_guard<rwlock_t, nv::plain> g(&tk_rw); probe(); } break;
		case 1: { nv::read_guard<rwlock_t, nv::irq> g(&tk_rw); probe(); } break;
		case 2: { nv::read_guard<rwlock_t, nv::irqsave> g(&tk_rw); probe(); } break;
		case 3: { nv::read_guard<rwlock_t, nv::bh> g(&tk_rw); probe(); } break;
		}
		r = inside | tk_after(READ_ONCE(tk_rw.raw_lock.lock) == 0);
	}
#undef TK_FORMS
	arch_local_irq_enable();
	return r;
}

/* Leaves through one of three returns with the guard alive; the lock must be free after each. */
static int tk_leave(int path)
{
	nv::guard<spinlock_t, nv::irqsave> g(&tk_lock);

	if (path == 0)
		return 10;
	if (path == 1) {
		g.unlock();
		if (spin_is_locked(&tk_lock))
			return -1;
		return 11;
	}
	return 12;
}

/* The result of tk_leave(path), or -1 if the lock or the interrupt mask was left behind. */
int tk_guard_paths(int path)
{
	arch_local_irq_enable();
	int r = tk_leave(path);
	if (spin_is_locked(&tk_lock) || arch_irqs_disabled_flags(arch_local_save_flags()))
		return -1;
	/* A second round shows the lock word is sound (no double release). */
	if (!spin_trylock(&tk_lock))
		return -1;
	spin_unlock(&tk_lock);
	return r;
}

/* The mutex stand-in's call record of a guarded scope: 12 is lock then unlock. */
int tk_mutex_guard(void)
{
	mutex_calls = 0;
	{
		nv::guard<struct mutex> g(&tk_mutex);
		if (mutex_depth != 1)
			return -1;
	}
	return mutex_depth == 0 ? mutex_calls : -1;
}

/*
 * scope_exit: steps 0..n-1 succeed, step fail_at fails; each done step's
 * clean-up appends its number to *undone, in reverse order, unless all
 * steps succeed (then all are released). Returns 0 or -1.
 */
int tk_scope_exit(int n, int fail_at, int *undone, int *nundone)
{
	*nundone = 0;
	auto undo0 = nv::scope_exit([&] { undone[(*nundone)++] = 0; });
	if (fail_at == 0)
		return -1;
	auto undo1 = nv::scope_exit([&] { undone[(*nundone)++] = 1; });
	if (fail_at == 1)
		return -1;
	auto undo2 = nv::scope_exit([&] { undone[(*nundone)++] = 2; });
	if (fail_at == 2)
		return -1;
	undo0.release();
	undo1.release();
	undo2.release();
	return 0;
}

struct tk_owner {
	int before;
	struct list_head link;
	const char name[6];
	int arr[3];
};

/* container_of from each member's address: 1 when every owner comes out right. */
int tk_container_of(void)
{
	static struct tk_owner o = {1, {nullptr, nullptr}, "owner", {4, 5, 6}};
	const struct list_head *cl = &o.link;

	return container_of(&o.link, struct tk_owner, link) == &o &&
	       container_of(cl, struct tk_owner, link) == &o &&
	       container_of(&o.before, struct tk_owner, before) == &o &&
	       container_of(&o.arr[0], struct tk_owner, arr[0]) == &o;
}

} // extern "C"

/* A pointer that is not the member's type is refused at compile time. */
template <class P>
concept tk_owner_of_ok = requires(P *p) { nv::owner_of<struct tk_owner, struct list_head>(p, 0); };
static_assert(tk_owner_of_ok<struct list_head>);
static_assert(tk_owner_of_ok<const struct list_head>);
static_assert(!tk_owner_of_ok<int>);
static_assert(!tk_owner_of_ok<void>);
static_assert(!tk_owner_of_ok<struct hlist_node>);

/* An internal flag set whose values are fixed numbers, as a user-visible one's would be. */
enum class tk_flags : u32 { none = 0, a = 0x1, b = 0x800, c = 0x80000 };
NV_ENUM_FLAGS(tk_flags);
enum class tk_plain : u32 { x = 1, y = 2 };

template <class E>
concept tk_has_or = requires(E e) { e | e; };
static_assert(tk_has_or<tk_flags>);
static_assert(!tk_has_or<tk_plain>, "enums that did not opt in have no operators");
static_assert(nv::bits(tk_flags::b | tk_flags::c) == 0x80800u);
static_assert(sizeof(tk_flags) == 4);

extern "C" {

/*
 * The flag operators on a set built from raw: op 0 |, 1 &, 2 ^, 3 ~, 4 |=,
 * 5 &=, 6 ^=, with the second operand other; returns the result's bits.
 */
u32 tk_flags_op(u32 raw, int op, u32 other)
{
	tk_flags f = static_cast<tk_flags>(raw), o = static_cast<tk_flags>(other);

	switch (op) {
	case 0: return nv::bits(f | o);
	case 1: return nv::bits(f & o);
	case 2: return nv::bits(f ^ o);
	case 3: return nv::bits(~f);
	case 4: f |= o; return nv::bits(f);
	case 5: f &= o; return nv::bits(f);
	case 6: f ^= o; return nv::bits(f);
	}
	return 0xdead;
}

/* has (all of other) and has_any as two bits. */
int tk_flags_has(u32 raw, u32 other)
{
	tk_flags f = static_cast<tk_flags>(raw), o = static_cast<tk_flags>(other);
	return (nv::has(f, o) ? 1 : 0) | (nv::has_any(f, o) ? 2 : 0);
}

} // extern "C"
