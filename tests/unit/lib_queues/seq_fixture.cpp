// SPDX-License-Identifier: GPL-2.0
/* Text dumps into a sequential file over a static buffer, for the tests. */
#include <norva/sbitmap.h>
#include <norva/seq_file.h>
#include <norva/string.h>

static char text[4096];

/* The dump (0: sbitmap_show, 1: sbitmap_bitmap_show, 2: sbitmap_queue_show). */
extern "C" const char *host_sbitmap_dump(void *obj, int which)
{
	struct seq_file m;
	memset(&m, 0, sizeof(m));
	m.buf = text;
	m.size = sizeof(text);
	if (which == 0)
		sbitmap_show((struct sbitmap *)obj, &m);
	else if (which == 1)
		sbitmap_bitmap_show((struct sbitmap *)obj, &m);
	else
		sbitmap_queue_show((struct sbitmap_queue *)obj, &m);
	text[m.count < sizeof(text) ? m.count : sizeof(text) - 1] = 0;
	return text;
}
