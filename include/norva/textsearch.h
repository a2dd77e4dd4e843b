/* SPDX-License-Identifier: GPL-2.0 */
/*
 * Text search: a registry of search algorithms by name (provided by modules
 * named "ts_<name>") and the front end that prepares a search for a pattern
 * and runs it over data handed out block by block.
 *
 *   conf = textsearch_prepare("kmp", "needle", 6, GFP_KERNEL, TS_AUTOLOAD);
 *   if (IS_ERR(conf)) return PTR_ERR(conf);
 *   pos = textsearch_find_continuous(conf, &state, buf, len);   // UINT_MAX: none
 *   textsearch_destroy(conf);
 */
#ifndef _NORVA_TEXTSEARCH_H
#define _NORVA_TEXTSEARCH_H

#include <norva/compiler.h>
#include <norva/err.h>
#include <norva/gfp.h>
#include <norva/slab.h>
#include <norva/types.h>

struct module;
struct ts_config;

#define TS_AUTOLOAD 1   /* load the algorithm's module when it is missing */
#define TS_IGNORECASE 2 /* passed to the algorithm */

/* Search state: where the next search starts, and scratch for the block reader. */
struct ts_state {
	unsigned int offset;
	char cb[40];
};

/* A search algorithm. */
struct ts_ops {
	const char *name;
	struct ts_config *(*init)(const void *pattern, unsigned int len, gfp_t gfp, int flags);
	unsigned int (*find)(struct ts_config *conf, struct ts_state *state);
	void (*destroy)(struct ts_config *conf);
	void *(*get_pattern)(struct ts_config *conf);
	unsigned int (*get_pattern_len)(struct ts_config *conf);
	struct module *owner;
	struct list_head list;
};

/* A prepared search; the algorithm's private data follows it. */
struct ts_config {
	struct ts_ops *ops;
	int flags;
	/* The next block after consumed bytes: its length (0 at the end) and *dst. */
	unsigned int (*get_next_block)(unsigned int consumed, const u8 **dst, struct ts_config *conf,
				       struct ts_state *state);
	void (*finish)(struct ts_config *conf, struct ts_state *state);
};

#define TS_PRIV_ALIGNTO 8
#define TS_PRIV_ALIGN(len) (((len) + TS_PRIV_ALIGNTO - 1) & ~(TS_PRIV_ALIGNTO - 1))

__BEGIN_DECLS
/* 0, -EINVAL (a required operation or the name missing), -EEXIST (name taken). */
[[nodiscard]] int textsearch_register(struct ts_ops *ops);
/* 0 or -ENOENT. */
int textsearch_unregister(struct ts_ops *ops);
/* A configuration or ERR_PTR(-EINVAL for len 0, -ENOENT, or the algorithm's error). */
struct ts_config *textsearch_prepare(const char *algo, const void *pattern, unsigned int len,
				     gfp_t gfp, int flags);
void textsearch_destroy(struct ts_config *conf);
/* The offset of the first match in data, or UINT_MAX. */
unsigned int textsearch_find_continuous(struct ts_config *conf, struct ts_state *state,
					const void *data, unsigned int len);
__END_DECLS

/* Continues a search from state->offset; UINT_MAX when there is no more match. */
static inline unsigned int textsearch_next(struct ts_config *conf, struct ts_state *state)
{
	unsigned int ret = conf->ops->find(conf, state);

	if (conf->finish)
		conf->finish(conf, state);
	return ret;
}

static inline unsigned int textsearch_find(struct ts_config *conf, struct ts_state *state)
{
	state->offset = 0;
	return textsearch_next(conf, state);
}

static inline void *textsearch_get_pattern(struct ts_config *conf)
{
	return conf->ops->get_pattern(conf);
}

static inline unsigned int textsearch_get_pattern_len(struct ts_config *conf)
{
	return conf->ops->get_pattern_len(conf);
}

/* For algorithms: a zeroed configuration with payload bytes of private data. */
static inline struct ts_config *alloc_ts_config(size_t payload, gfp_t gfp)
{
	struct ts_config *conf;

	conf = (struct ts_config *)kzalloc(TS_PRIV_ALIGN(sizeof(*conf)) + payload, gfp);
	if (conf == NULL)
		return (struct ts_config *)ERR_PTR(-ENOMEM);
	return conf;
}

static inline void *ts_config_priv(struct ts_config *conf)
{
	return ((u8 *)conf + TS_PRIV_ALIGN(sizeof(struct ts_config)));
}

#endif /* _NORVA_TEXTSEARCH_H */
