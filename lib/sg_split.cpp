// SPDX-License-Identifier: GPL-2.0
/*
 * Splitting one scatterlist into several lists of given byte sizes. A
 * calculation pass finds where each split starts and ends; it runs over the
 * physical entries (lengths) and again over the mapped entries (DMA
 * lengths), and the output entries are copied and trimmed from the inputs.
 */
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/scatterlist.h>
#include <norva/slab.h>

struct sg_splitter {
	struct scatterlist *in_sg0; /* first input entry */
	int nents;
	off_t skip_sg0;             /* bytes to skip in it */
	unsigned int length_last_sg; /* bytes of the last entry */
	struct scatterlist *out_sg;
};

/* Fills the splitters from the nents entries of in after skip: 0 or -EINVAL. */
static int sg_calculate_split(struct scatterlist *in, int nents, int nb_splits, off_t skip,
			      const size_t *sizes, struct sg_splitter *splitters, bool mapped)
{
	int i;
	unsigned int sglen;
	size_t size = sizes[0], len;
	struct sg_splitter *curr = splitters;
	struct scatterlist *sg;

	for (i = 0; i < nb_splits; i++) {
		splitters[i].in_sg0 = nullptr;
		splitters[i].nents = 0;
	}

	for_each_sg(in, sg, nents, i) {
		sglen = mapped ? sg_dma_len(sg) : sg->length;
		if (skip >= sglen) {
			skip -= sglen;
			continue;
		}

		len = min_t(size_t, size, sglen - skip);
		if (!curr->in_sg0) {
			curr->in_sg0 = sg;
			curr->skip_sg0 = skip;
		}
		size -= len;
		curr->nents++;
		curr->length_last_sg = len;

		while (!size && (skip + len < sglen) && (--nb_splits > 0)) {
			/* The next split starts in this entry, at the following byte. */
			curr++;
			size = *(++sizes);
			skip += len;
			len = min_t(size_t, size, sglen - skip);

			curr->in_sg0 = sg;
			curr->skip_sg0 = skip;
			curr->nents = 1;
			curr->length_last_sg = len;
			size -= len;
		}
		skip = 0;

		if (!size && --nb_splits > 0) {
			curr++;
			size = *(++sizes);
		}
		if (!nb_splits)
			break;
	}
	return (size || !splitters[0].in_sg0) ? -EINVAL : 0;
}

static void sg_split_phys(struct sg_splitter *splitters, const int nb_splits)
{
	int i, j;
	struct scatterlist *in_sg, *out_sg;
	struct sg_splitter *split;

	for (i = 0, split = splitters; i < nb_splits; i++, split++) {
		in_sg = split->in_sg0;
		out_sg = split->out_sg;
		for (j = 0; j < split->nents; j++, out_sg++) {
			*out_sg = *in_sg;
			if (!j) {
				out_sg->offset += split->skip_sg0;
				out_sg->length -= split->skip_sg0;
			} else {
				out_sg->offset = 0;
			}
			sg_dma_address(out_sg) = 0;
			sg_dma_len(out_sg) = 0;
			in_sg = sg_next(in_sg);
		}
		out_sg[-1].length = split->length_last_sg;
		sg_mark_end(out_sg - 1);
	}
}

static void sg_split_mapped(struct sg_splitter *splitters, const int nb_splits)
{
	int i, j;
	struct scatterlist *in_sg, *out_sg;
	struct sg_splitter *split;

	for (i = 0, split = splitters; i < nb_splits; i++, split++) {
		in_sg = split->in_sg0;
		out_sg = split->out_sg;
		for (j = 0; j < split->nents; j++, out_sg++) {
			sg_dma_address(out_sg) = sg_dma_address(in_sg);
			sg_dma_len(out_sg) = sg_dma_len(in_sg);
			if (!j) {
				sg_dma_address(out_sg) += split->skip_sg0;
				sg_dma_len(out_sg) -= split->skip_sg0;
			}
			in_sg = sg_next(in_sg);
		}
		sg_dma_len(--out_sg) = split->length_last_sg;
	}
}

extern "C" int sg_split(struct scatterlist *in, const int in_mapped_nents, const off_t skip,
			const int nb_splits, const size_t *split_sizes, struct scatterlist **out,
			int *out_mapped_nents, gfp_t gfp_mask)
{
	int i, ret;
	struct sg_splitter *splitters, *split;

	splitters = (struct sg_splitter *)kcalloc(nb_splits, sizeof(*splitters), gfp_mask);
	if (!splitters)
		return -ENOMEM;

	ret = sg_calculate_split(in, sg_nents(in), nb_splits, skip, split_sizes, splitters, false);
	if (ret < 0)
		goto out;

	ret = -ENOMEM;
	for (i = 0, split = splitters; i < nb_splits; i++, split++) {
		split->out_sg = (struct scatterlist *)kmalloc_array(split->nents,
								    sizeof(struct scatterlist),
								    gfp_mask);
		if (!split->out_sg)
			goto err;
	}

	sg_split_phys(splitters, nb_splits);
	if (in_mapped_nents) {
		ret = sg_calculate_split(in, in_mapped_nents, nb_splits, skip, split_sizes,
					 splitters, true);
		if (ret < 0)
			goto err;
		sg_split_mapped(splitters, nb_splits);
	}

	for (i = 0; i < nb_splits; i++) {
		out[i] = splitters[i].out_sg;
		if (out_mapped_nents)
			out_mapped_nents[i] = splitters[i].nents;
	}
	kfree(splitters);
	return 0;

err:
	for (i = 0; i < nb_splits; i++)
		kfree(splitters[i].out_sg);
out:
	kfree(splitters);
	return ret;
}
EXPORT_SYMBOL(sg_split);
