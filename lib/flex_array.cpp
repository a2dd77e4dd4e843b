// SPDX-License-Identifier: GPL-2.0
/*
 * Flexible arrays. Element k lives in part k / elems_per_part (a multiply
 * by the precomputed reciprocal) at (k mod elems_per_part) x element_size;
 * elements never straddle parts.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/flex_array.h>
#include <norva/gfp.h>
#include <norva/slab.h>
#include <norva/string.h>

/* Whether all elements live in the base's data area. */
static bool elements_fit_in_base(const struct flex_array *fa)
{
	return (unsigned long)fa->element_size * fa->total_nr_elements <= FLEX_ARRAY_BASE_BYTES_LEFT;
}

/* The most elements an array of this element size can hold. */
static unsigned int max_size(const struct flex_array *fa)
{
	if (fa->element_size > FLEX_ARRAY_PART_SIZE)
		return 0;
	return FLEX_ARRAY_NR_BASE_PTRS * (FLEX_ARRAY_PART_SIZE / fa->element_size);
}

static unsigned int fa_element_to_part_nr(const struct flex_array *fa, unsigned int element_nr)
{
	/* With a fits-in-base array the result is ignored: its part is the base. */
	return reciprocal_divide(element_nr, fa->reciprocal_elems);
}

static unsigned int index_inside_part(const struct flex_array *fa, unsigned int element_nr,
				      unsigned int part_nr)
{
	unsigned int part_offset = element_nr - part_nr * fa->elems_per_part;
	return part_offset * fa->element_size;
}

extern "C" struct flex_array *flex_array_alloc(int element_size, unsigned int total, gfp_t flags)
{
	struct flex_array probe = {};
	unsigned int elems_per_part = 0;
	struct flex_array *fa;

	if (element_size) {
		elems_per_part = FLEX_ARRAY_PART_SIZE / element_size;
		probe.element_size = element_size;
		if (total > max_size(&probe))
			return nullptr;
	}
	fa = (struct flex_array *)kzalloc(sizeof(*fa), flags);
	if (!fa)
		return nullptr;
	fa->element_size = element_size;
	fa->total_nr_elements = total;
	fa->elems_per_part = elems_per_part;
	if (elems_per_part)
		fa->reciprocal_elems = reciprocal_value(elems_per_part);
	if (elements_fit_in_base(fa) && !(flags & __GFP_ZERO))
		memset(&fa->parts[0], FLEX_ARRAY_FREE, FLEX_ARRAY_BASE_BYTES_LEFT);
	return fa;
}
EXPORT_SYMBOL(flex_array_alloc);

extern "C" void flex_array_free_parts(struct flex_array *fa)
{
	if (elements_fit_in_base(fa))
		return;
	for (unsigned int i = 0; i < FLEX_ARRAY_NR_BASE_PTRS; i++)
		kfree(fa->parts[i]);
}
EXPORT_SYMBOL(flex_array_free_parts);

extern "C" void flex_array_free(struct flex_array *fa)
{
	flex_array_free_parts(fa);
	kfree(fa);
}
EXPORT_SYMBOL(flex_array_free);

/* The part holding part_nr, allocated (filled with the free pattern unless zeroed) if missing. */
static struct flex_array_part *__fa_get_part(struct flex_array *fa, unsigned int part_nr,
					     gfp_t flags)
{
	struct flex_array_part *part = fa->parts[part_nr];
	if (!part) {
		part = (struct flex_array_part *)kmalloc(sizeof(*part), flags);
		if (!part)
			return nullptr;
		if (!(flags & __GFP_ZERO))
			memset(part, FLEX_ARRAY_FREE, sizeof(*part));
		fa->parts[part_nr] = part;
	}
	return part;
}

/*
 * The element's part (the base's data area for a fits-in-base array) and
 * its byte offset there; NULL when the part was never allocated.
 */
static struct flex_array_part *fa_locate(struct flex_array *fa, unsigned int element_nr,
					 unsigned int *index)
{
	unsigned int part_nr = 0;
	struct flex_array_part *part;

	if (elements_fit_in_base(fa))
		part = (struct flex_array_part *)&fa->parts[0];
	else {
		part_nr = fa_element_to_part_nr(fa, element_nr);
		part = fa->parts[part_nr];
	}
	*index = index_inside_part(fa, element_nr, part_nr);
	return part;
}

extern "C" int flex_array_put(struct flex_array *fa, unsigned int element_nr, void *src,
			      gfp_t flags)
{
	unsigned int index;

	if (element_nr >= (unsigned int)fa->total_nr_elements)
		return -ENOSPC;
	if (!fa->element_size)
		return 0;
	if (!elements_fit_in_base(fa) &&
	    !__fa_get_part(fa, fa_element_to_part_nr(fa, element_nr), flags))
		return -ENOMEM;
	struct flex_array_part *part = fa_locate(fa, element_nr, &index);
	memcpy(&part->elements[index], src, fa->element_size);
	return 0;
}
EXPORT_SYMBOL(flex_array_put);

extern "C" int flex_array_clear(struct flex_array *fa, unsigned int element_nr)
{
	unsigned int index;

	if (element_nr >= (unsigned int)fa->total_nr_elements)
		return -ENOSPC;
	if (!fa->element_size)
		return 0;
	struct flex_array_part *part = fa_locate(fa, element_nr, &index);
	if (!part)
		return -EINVAL;
	memset(&part->elements[index], FLEX_ARRAY_FREE, fa->element_size);
	return 0;
}
EXPORT_SYMBOL(flex_array_clear);

extern "C" int flex_array_prealloc(struct flex_array *fa, unsigned int start,
				   unsigned int nr_elements, gfp_t flags)
{
	if (!start && !nr_elements)
		return 0;
	if (start >= (unsigned int)fa->total_nr_elements)
		return -ENOSPC;
	if (!nr_elements)
		return 0;
	unsigned int end = start + nr_elements - 1;
	if (end < start || end >= (unsigned int)fa->total_nr_elements)
		return -ENOSPC;
	if (!fa->element_size || elements_fit_in_base(fa))
		return 0;
	unsigned int start_part = fa_element_to_part_nr(fa, start);
	unsigned int end_part = fa_element_to_part_nr(fa, end);
	for (unsigned int part_nr = start_part; part_nr <= end_part; part_nr++)
		if (!__fa_get_part(fa, part_nr, flags))
			return -ENOMEM;
	return 0;
}
EXPORT_SYMBOL(flex_array_prealloc);

extern "C" void *flex_array_get(struct flex_array *fa, unsigned int element_nr)
{
	unsigned int index;

	if (!fa->element_size)
		return nullptr;
	if (element_nr >= (unsigned int)fa->total_nr_elements)
		return nullptr;
	struct flex_array_part *part = fa_locate(fa, element_nr, &index);
	return part ? &part->elements[index] : nullptr;
}
EXPORT_SYMBOL(flex_array_get);

extern "C" void *flex_array_get_ptr(struct flex_array *fa, unsigned int element_nr)
{
	void **tmp = (void **)flex_array_get(fa, element_nr);
	return tmp ? *tmp : nullptr;
}
EXPORT_SYMBOL(flex_array_get_ptr);

static bool part_is_free(const struct flex_array_part *part)
{
	for (unsigned int i = 0; i < sizeof(part->elements); i++)
		if ((unsigned char)part->elements[i] != FLEX_ARRAY_FREE)
			return false;
	return true;
}

extern "C" int flex_array_shrink(struct flex_array *fa)
{
	int ret = 0;

	if (!fa->total_nr_elements || !fa->element_size)
		return 0;
	if (elements_fit_in_base(fa))
		return 0;
	for (unsigned int part_nr = 0; part_nr < FLEX_ARRAY_NR_BASE_PTRS; part_nr++) {
		struct flex_array_part *part = fa->parts[part_nr];
		if (part && part_is_free(part)) {
			fa->parts[part_nr] = nullptr;
			kfree(part);
			ret++;
		}
	}
	return ret;
}
EXPORT_SYMBOL(flex_array_shrink);
