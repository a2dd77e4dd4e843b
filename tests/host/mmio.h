// Register models for host tests: a test attaches a model to a physical
// address range; kernel register accesses through a fixmap slot mapped
// there (tests/host/include/asm/io.h, asm/fixmap.h) call it.
#ifndef NORVA_TESTS_HOST_MMIO_H
#define NORVA_TESTS_HOST_MMIO_H

#include <cstdint>

struct host_mmio_model {
	virtual ~host_mmio_model() = default;
	// offset from the attached base; width 1, 2 or 4 bytes
	virtual uint32_t read(uint64_t offset, unsigned width) = 0;
	virtual void write(uint64_t offset, uint32_t value, unsigned width) = 0;
};

// Attaches model at [phys, phys + size) until detached; one at a time per range.
void host_mmio_attach(uint64_t phys, uint64_t size, host_mmio_model *model);
void host_mmio_detach(host_mmio_model *model);
// The physical page that a fixmap slot maps, 0 when none.
uint64_t host_fixmap_phys(unsigned idx);

#endif
