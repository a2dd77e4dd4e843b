// The random-number generator for host tests: a seeded xorshift stream, a
// seeded-or-not state with its ready notifier, and no processor random
// source.
#include <cstdint>
#include <cstring>

namespace {
struct notifier_block {
	int (*notifier_call)(notifier_block *nb, unsigned long action, void *data);
	notifier_block *next;
	int priority;
};

uint64_t state = 0x853c49e6748fea9bULL;
bool seeded;
notifier_block *waiting;
} // namespace

extern "C" __attribute__((weak)) void get_random_bytes(void *buf, int nbytes)
{
	unsigned char *p = static_cast<unsigned char *>(buf);
	while (nbytes-- > 0) {
		state ^= state << 13;
		state ^= state >> 7;
		state ^= state << 17;
		*p++ = static_cast<unsigned char>(state >> 24);
	}
}

extern "C" uint32_t get_random_u32(void)
{
	uint32_t v;
	get_random_bytes(&v, sizeof(v));
	return v;
}

extern "C" int get_random_bytes_arch(void *buf, int nbytes)
{
	return 0;
}

extern "C" int register_random_ready_notifier(notifier_block *nb)
{
	if (seeded)
		return -114; // -EALREADY
	nb->next = waiting;
	waiting = nb;
	return 0;
}

// Marks the generator seeded and runs the notifiers registered so far.
void host_random_seeded()
{
	seeded = true;
	for (notifier_block *nb = waiting; nb; nb = nb->next)
		nb->notifier_call(nb, 0, nullptr);
	waiting = nullptr;
}

// Interrupt timing feeds the pool; the double's stream takes no input.
extern "C" void add_interrupt_randomness(int irq)
{
}
