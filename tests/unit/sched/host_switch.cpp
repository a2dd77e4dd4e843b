// Host stand-in for the processor's context switch and thread set-up: each
// task's kernel context is a ucontext on its own host stack. __switch_to
// saves prev's, makes next's thread_info current and resumes it; a new
// thread starts by finishing the switch (schedule_tail) and running its
// function, as the processor's fork return does.
//
// Under AddressSanitizer every switch is announced as a fiber switch, so
// that the sanitizer knows which stack runs: the new stack's bounds before
// swapcontext, and the old one's recorded on arrival (which is how a context
// on its host thread's own stack gets its bounds, the first time it is left).
#include <ucontext.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" {
void schedule_tail(void *prev);
void fx_set_current_ti(void *ti);
void *fx_ti_of(void *task);
}

namespace {

struct Context {
	ucontext_t uc;
	void (*fn)(void *);
	void *arg;
	std::unique_ptr<char[]> stack; // a kernel thread's; none on a host thread's own
	const void *stack_bottom;       // the running stack's bounds, for the sanitizer
	size_t stack_size;
	void *fake_stack;
};

std::map<void *, std::unique_ptr<Context>> contexts; // by thread_info
void *switched_from;                                 // the prev of the switch in progress
thread_local Context *leaving;                       // the context this host thread left

Context *context_of(void *ti)
{
	std::unique_ptr<Context> &c = contexts[ti];
	if (!c)
		c = std::make_unique<Context>();
	return c.get();
}

// Announces the switch from the running context to to.
void start_switch(Context *from, Context *to)
{
	leaving = from;
#if defined(__SANITIZE_ADDRESS__)
	__sanitizer_start_switch_fiber(&from->fake_stack, to->stack_bottom, to->stack_size);
#endif
}

// Completes the switch on arrival in c, learning the bounds of the stack left.
void finish_switch(Context *c)
{
#if defined(__SANITIZE_ADDRESS__)
	const void *bottom;
	size_t size;

	__sanitizer_finish_switch_fiber(c ? c->fake_stack : nullptr, &bottom, &size);
	leaving->stack_bottom = bottom;
	leaving->stack_size = size;
#endif
}

void thread_start(unsigned hi, unsigned lo)
{
	Context *c = reinterpret_cast<Context *>((static_cast<unsigned long>(hi) << 16 << 16) | lo);
	finish_switch(nullptr);
	schedule_tail(switched_from);
	c->fn(c->arg);
	std::fprintf(stderr, "kernel thread function returned\n");
	std::abort();
}

} // namespace

extern "C" void *__switch_to(void *prev, void *prev_ti, void *next_ti)
{
	Context *from = context_of(prev_ti);
	Context *to = context_of(next_ti);

	switched_from = prev;
	fx_set_current_ti(next_ti);
	start_switch(from, to);
	swapcontext(&from->uc, &to->uc);
	finish_switch(from);
	return switched_from;
}

extern "C" int copy_thread(unsigned long clone_flags, unsigned long fn, unsigned long arg, void *p)
{
	Context *c = context_of(fx_ti_of(p));
	const size_t size = 256 * 1024;

	c->stack.reset(new char[size]);
	c->stack_bottom = c->stack.get();
	c->stack_size = size;
	c->fake_stack = nullptr;
	c->fn = reinterpret_cast<void (*)(void *)>(fn);
	c->arg = reinterpret_cast<void *>(arg);
	getcontext(&c->uc);
	c->uc.uc_stack.ss_sp = c->stack.get();
	c->uc.uc_stack.ss_size = size;
	c->uc.uc_link = nullptr;
	unsigned long addr = reinterpret_cast<unsigned long>(c);
	makecontext(&c->uc, reinterpret_cast<void (*)()>(thread_start), 2,
		    static_cast<unsigned>(addr >> 16 >> 16), static_cast<unsigned>(addr));
	return 0;
}
