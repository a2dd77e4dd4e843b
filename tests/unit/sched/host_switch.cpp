// Host stand-in for the processor's context switch and thread set-up: each
// task's kernel context is a ucontext on its own host stack. __switch_to
// saves prev's, makes next's thread_info current and resumes it; a new
// thread starts by finishing the switch (schedule_tail) and running its
// function, as the processor's fork return does.
#include <ucontext.h>

#include <cstdio>
#include <cstdlib>
#include <map>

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
	char *stack;
};

std::map<void *, Context *> contexts; // by thread_info
void *switched_from;                  // the prev of the switch in progress

Context *context_of(void *ti)
{
	Context *&c = contexts[ti];
	if (!c)
		c = new Context{};
	return c;
}

void thread_start(unsigned hi, unsigned lo)
{
	Context *c = reinterpret_cast<Context *>((static_cast<unsigned long>(hi) << 16 << 16) | lo);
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
	swapcontext(&from->uc, &to->uc);
	return switched_from;
}

extern "C" int copy_thread(unsigned long clone_flags, unsigned long fn, unsigned long arg, void *p)
{
	Context *c = context_of(fx_ti_of(p));
	const size_t size = 256 * 1024;

	delete[] c->stack;
	c->stack = new char[size];
	c->fn = reinterpret_cast<void (*)(void *)>(fn);
	c->arg = reinterpret_cast<void *>(arg);
	getcontext(&c->uc);
	c->uc.uc_stack.ss_sp = c->stack;
	c->uc.uc_stack.ss_size = size;
	c->uc.uc_link = nullptr;
	unsigned long addr = reinterpret_cast<unsigned long>(c);
	makecontext(&c->uc, reinterpret_cast<void (*)()>(thread_start), 2,
		    static_cast<unsigned>(addr >> 16 >> 16), static_cast<unsigned>(addr));
	return 0;
}
