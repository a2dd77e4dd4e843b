// Device memory for host tests: the fixmap slots and register models
// behind them (see mmio.h). Accesses outside every slot are plain memory.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mmio.h"

namespace {
constexpr unsigned kSlots = 64; // room for a 128 KiB mapping beside others
constexpr uintptr_t kPage = 4096;

alignas(4096) unsigned char fixmap_area[kSlots * kPage];
uint64_t fixmap_phys[kSlots];

struct attachment {
	uint64_t phys, size;
	host_mmio_model *model;
};
std::vector<attachment> &attachments()
{
	static std::vector<attachment> a;
	return a;
}

// The model and offset behind a host address, or nullptr for plain memory.
host_mmio_model *lookup(const volatile void *addr, uint64_t *offset)
{
	uintptr_t v = (uintptr_t)addr, base = (uintptr_t)fixmap_area;
	if (v < base || v >= base + sizeof(fixmap_area))
		return nullptr;
	unsigned slot = (v - base) / kPage;
	if (!fixmap_phys[slot])
		return nullptr;
	uint64_t phys = fixmap_phys[slot] + (v - base) % kPage;
	for (auto &a : attachments()) {
		if (phys >= a.phys && phys < a.phys + a.size) {
			*offset = phys - a.phys;
			return a.model;
		}
	}
	return nullptr;
}
} // namespace

void host_mmio_attach(uint64_t phys, uint64_t size, host_mmio_model *model)
{
	attachments().push_back({phys, size, model});
}

void host_mmio_detach(host_mmio_model *model)
{
	auto &a = attachments();
	for (auto it = a.begin(); it != a.end();)
		it = it->model == model ? a.erase(it) : it + 1;
}

uint64_t host_fixmap_phys(unsigned idx) { return idx < kSlots ? fixmap_phys[idx] : 0; }

extern "C" unsigned long host_fixmap_virt(unsigned int idx)
{
	return (unsigned long)(fixmap_area + idx * kPage);
}

extern "C" void host_fixmap_set(unsigned int idx, uint64_t phys)
{
	if (idx < kSlots)
		fixmap_phys[idx] = phys;
}

extern "C" uint32_t host_mmio_read(const volatile void *addr, unsigned int width)
{
	uint64_t off;
	if (host_mmio_model *m = lookup(addr, &off))
		return m->read(off, width);
	uint32_t v = 0;
	std::memcpy(&v, (const void *)addr, width);
	return v;
}

extern "C" void host_mmio_write(volatile void *addr, uint32_t val, unsigned int width)
{
	uint64_t off;
	if (host_mmio_model *m = lookup(addr, &off)) {
		m->write(off, val, width);
		return;
	}
	std::memcpy((void *)addr, &val, width);
}
