// Fuzzes the unpacker and the decompressors. The first byte chooses: 0
// unpacks the rest into a fresh in-memory tree (plain, compressed or mixed
// segments alike); 1 to 6 run one decoder over the rest, its output
// collected up to a bound. Every call must end, free what it took and
// stay within its buffers.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sanitizer/asan_interface.h>

#include "host.h"
#include "../archive.h"
#include "../fake_vfs_test.h"
#include "../initramfs_api.h"


// A small quarantine keeps freed buffers from filling the address space up
// to where the sanitizer has no shadow under the emulator.
extern "C" const char *__asan_default_options() { return "quarantine_size_mb=4"; }

// vmalloc for the fuzzer: one static arena, emptied before each input, so
// that the decoders' multi-MiB buffers never become mappings the sanitizer
// cannot shadow under the emulator. Each block is followed by a poisoned
// red zone and poisoned again when freed; a request that does not fit
// fails, as in a small vmalloc space.
namespace {
constexpr size_t ARENA_SIZE = 40 << 20, RED_ZONE = 64, MAX_BLOCKS = 64;
alignas(64) unsigned char arena[ARENA_SIZE];
size_t arena_used, nblocks;
struct {
	void *p;
	size_t size;
	bool freed;
} blocks[MAX_BLOCKS];

bool all_freed()
{
	for (size_t i = 0; i < nblocks; i++)
		if (!blocks[i].freed)
			return false;
	return true;
}

void arena_reset()
{
	ASAN_POISON_MEMORY_REGION(arena, ARENA_SIZE);
	arena_used = nblocks = 0;
}
} // namespace

extern "C" void *vmalloc(unsigned long size)
{
	size_t need = ((size + 63) & ~size_t(63)) + RED_ZONE;
	if (size == 0 || size > ARENA_SIZE || need > ARENA_SIZE - arena_used || nblocks == MAX_BLOCKS)
		return nullptr;
	void *p = arena + arena_used;
	arena_used += need;
	blocks[nblocks++] = {p, size, false};
	ASAN_UNPOISON_MEMORY_REGION(p, size);
	return p;
}

extern "C" void vfree(const void *addr)
{
	for (size_t i = 0; addr && i < nblocks; i++)
		if (blocks[i].p == addr && !blocks[i].freed) {
			blocks[i].freed = true;
			ASAN_POISON_MEMORY_REGION(blocks[i].p, blocks[i].size);
			return;
		}
	if (addr)
		__builtin_trap(); // not a live block
}

namespace {

constexpr size_t OUTPUT_LIMIT = 16 << 20;
size_t produced;

long bounded_flush(void *, unsigned long len)
{
	if (produced + len > OUTPUT_LIMIT)
		return -1;
	produced += len;
	return len;
}

void ignore(const char *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > 1 << 16)
		return 0;
	arena_reset();
	long live = host_kmalloc_live();
	std::string in(reinterpret_cast<const char *>(data) + 1, size - 1);
	static const decompress_fn decoders[] = {gunzip, bunzip2, unlzma, unxz, unlzo, unlz4};
	if (data[0] == 0) {
		fakefs::reset();
		unpack(in);
		if (fakefs::open_files())
			__builtin_trap();
	} else if (data[0] <= 6) {
		produced = 0;
		long pos = -1;
		decoders[data[0] - 1](reinterpret_cast<unsigned char *>(in.data()), in.size(), nullptr,
				      bounded_flush, nullptr, &pos, ignore);
		if (pos > (long)in.size())
			__builtin_trap();
	}
	// Everything allocated for the input is given back.
	if (host_kmalloc_live() != live || !all_freed())
		__builtin_trap();
	return 0;
}
