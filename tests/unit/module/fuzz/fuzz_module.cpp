// Fuzzes the module loader's file stages: the header and section checks,
// the layout, the veneer sizing and the relocations, over a mutated module
// file. Nothing may read or write outside the file's copy or the areas.
#include <cstddef>
#include <cstdint>

#include "../fx_load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fx_load_result r;

	if (size > (1 << 20))
		return 0;
	fx_load(data, size, &r);
	return 0;
}
