// Device mappings for host tests: ioremap places the pages of the range in
// consecutive free fixmap slots of the device-memory double (mmio.cpp), so
// register accesses through the result reach the model a test attached at
// that physical address; iounmap frees the slots again.
#include <cstddef>
#include <cstdint>

#include "mmio.h"

extern "C" unsigned long host_fixmap_virt(unsigned int idx);
extern "C" void host_fixmap_set(unsigned int idx, uint64_t phys);

namespace {
constexpr unsigned kSlots = 64; // room for a 128 KiB mapping beside others
constexpr uint64_t kPage = 4096;
unsigned slot_pages[kSlots]; // pages of the mapping that starts at a slot
} // namespace

extern "C" void *ioremap(uint64_t phys, size_t size)
{
	if (!size || phys + size - 1 < phys)
		return nullptr;
	uint64_t first = phys & ~(kPage - 1);
	unsigned pages = (unsigned)((phys + size - first + kPage - 1) / kPage);

	for (unsigned s = 0; s + pages <= kSlots; s++) {
		unsigned i = 0;
		while (i < pages && !host_fixmap_phys(s + i))
			i++;
		if (i < pages)
			continue;
		for (i = 0; i < pages; i++)
			host_fixmap_set(s + i, first + i * kPage);
		slot_pages[s] = pages;
		return (void *)(host_fixmap_virt(s) + (phys - first));
	}
	return nullptr;
}

extern "C" void iounmap(volatile void *addr)
{
	uintptr_t base = host_fixmap_virt(0);
	uintptr_t v = (uintptr_t)addr;

	if (v < base || v >= base + kSlots * kPage)
		return;
	unsigned s = (unsigned)((v - base) / kPage);
	for (unsigned i = 0; i < slot_pages[s]; i++)
		host_fixmap_set(s + i, 0);
	slot_pages[s] = 0;
}
