// SPDX-License-Identifier: GPL-2.0
/*
 * Sequential files: text generated record by record into a buffer that
 * grows until a record fits, read in pieces of any size, and seekable by
 * regenerating up to the position. A read keeps what did not fit in the
 * request for the next read, and a read at the position where the last
 * one ended continues without regenerating.
 */
#include <asm/uaccess.h>
#include <norva/bug.h>
#include <norva/err.h>
#include <norva/errno.h>
#include <norva/export.h>
#include <norva/fs.h>
#include <norva/init.h>
#include <norva/rcupdate.h>
#include <norva/seq_file.h>
#include <norva/slab.h>
#include <norva/uio.h>

/* The first buffer of a file: one page. */
#define SEQ_FIRST_BUF 4096

static struct kmem_cache *seq_file_cache;

static void *seq_buf_alloc(unsigned long size)
{
	/* No record may need more than one read can return. */
	if (unlikely(size > MAX_RW_COUNT))
		return NULL;
	return kvmalloc(size, GFP_KERNEL_ACCOUNT);
}

/* Frees the buffer and allocates one twice the size; 0 or -ENOMEM. */
static int seq_buf_grow(struct seq_file *m)
{
	kvfree(m->buf);
	m->count = 0;
	m->size <<= 1;
	m->buf = (char *)seq_buf_alloc(m->size);
	return m->buf ? 0 : -ENOMEM;
}

/* Regenerates the text up to offset; 0, -EAGAIN (the buffer grew), or an error. */
static int traverse(struct seq_file *m, loff_t offset)
{
	loff_t pos = 0;
	int error = 0;
	void *p;

	m->version = 0;
	m->index = 0;
	m->count = m->from = 0;
	if (!offset)
		return 0;

	if (!m->buf) {
		m->size = SEQ_FIRST_BUF;
		m->buf = (char *)seq_buf_alloc(m->size);
		if (!m->buf)
			return -ENOMEM;
	}
	p = m->op->start(m, &m->index);
	while (p) {
		error = PTR_ERR_OR_ZERO(p);
		if (error)
			break;
		error = m->op->show(m, p);
		if (error < 0)
			break;
		if (unlikely(error)) {
			error = 0;
			m->count = 0;
		}
		if (seq_has_overflowed(m)) {
			m->op->stop(m, p);
			return seq_buf_grow(m) ? -ENOMEM : -EAGAIN;
		}
		p = m->op->next(m, p, &m->index);
		if (pos + (loff_t)m->count > offset) {
			m->from = (size_t)(offset - pos);
			m->count -= m->from;
			break;
		}
		pos += (loff_t)m->count;
		m->count = 0;
		if (pos == offset)
			break;
	}
	if (IS_ERR(p))
		error = (int)PTR_ERR(p);
	m->op->stop(m, p);
	return error;
}

extern "C" {

int seq_open(struct file *file, const struct seq_operations *op)
{
	struct seq_file *p;

	WARN_ON(file->private_data);
	p = (struct seq_file *)kmem_cache_zalloc(seq_file_cache, GFP_KERNEL);
	if (!p)
		return -ENOMEM;
	file->private_data = p;
	mutex_init(&p->lock);
	p->op = op;
	p->file = file;
	/* seq_read keeps no version of its own across opens. */
	file->f_version = 0;
	/* Positioned writes make no sense for generated text. */
	file->f_mode &= ~FM_PWRITE;
	return 0;
}
EXPORT_SYMBOL(seq_open);

ssize_t seq_read(struct file *file, char __user *buf, size_t size, loff_t *ppos)
{
	struct seq_file *m = (struct seq_file *)file->private_data;
	size_t copied = 0;
	size_t n;
	void *p;
	int err = 0;

	mutex_lock(&m->lock);
	m->version = file->f_version;

	/* Position 0 always starts again. */
	if (*ppos == 0) {
		m->index = 0;
		m->version = 0;
		m->count = 0;
	}

	/* Somewhere else than where the last read ended: regenerate up to there. */
	if (unlikely(*ppos != m->read_pos)) {
		while ((err = traverse(m, *ppos)) == -EAGAIN)
			;
		if (err) {
			m->read_pos = 0;
			m->version = 0;
			m->index = 0;
			m->count = 0;
			goto Done;
		}
		m->read_pos = *ppos;
	}

	if (!m->buf) {
		m->size = SEQ_FIRST_BUF;
		m->buf = (char *)seq_buf_alloc(m->size);
		if (!m->buf)
			goto Enomem;
	}
	/* The unread rest of the last read comes first. */
	if (m->count) {
		n = min(m->count, size);
		err = copy_to_user(buf, m->buf + m->from, n) ? -EFAULT : 0;
		if (err)
			goto Efault;
		m->count -= n;
		m->from += n;
		size -= n;
		buf += n;
		copied += n;
		if (!size)
			goto Done;
	}
	/* At least one record, growing the buffer until it fits. */
	m->from = 0;
	p = m->op->start(m, &m->index);
	while (1) {
		err = PTR_ERR_OR_ZERO(p);
		if (!p || IS_ERR(p))
			break;
		err = m->op->show(m, p);
		if (err < 0)
			break;
		if (unlikely(err))
			m->count = 0;
		if (unlikely(!m->count)) {
			p = m->op->next(m, p, &m->index);
			continue;
		}
		if (m->count < m->size)
			goto Fill;
		m->op->stop(m, p);
		if (seq_buf_grow(m))
			goto Enomem;
		m->version = 0;
		p = m->op->start(m, &m->index);
	}
	m->op->stop(m, p);
	m->count = 0;
	goto Done;
Fill:
	/* As many further records as the request has room for. */
	while (1) {
		size_t offs = m->count;
		loff_t pos = m->index;

		p = m->op->next(m, p, &m->index);
		if (pos == m->index)
			/* A next that did not advance still moves on. */
			m->index++;
		if (!p || IS_ERR(p)) {
			err = PTR_ERR_OR_ZERO(p);
			break;
		}
		if (m->count >= size)
			break;
		err = m->op->show(m, p);
		if (seq_has_overflowed(m) || err) {
			m->count = offs;
			if (likely(err <= 0))
				break;
		}
	}
	m->op->stop(m, p);
	n = min(m->count, size);
	err = copy_to_user(buf, m->buf, n) ? -EFAULT : 0;
	if (err)
		goto Efault;
	copied += n;
	m->count -= n;
	m->from = n;
Done:
	if (!copied) {
		copied = (size_t)err;
	} else {
		*ppos += (loff_t)copied;
		m->read_pos += (loff_t)copied;
	}
	file->f_version = m->version;
	mutex_unlock(&m->lock);
	return (ssize_t)copied;
Enomem:
	err = -ENOMEM;
	goto Done;
Efault:
	err = -EFAULT;
	goto Done;
}
EXPORT_SYMBOL(seq_read);

loff_t seq_lseek(struct file *file, loff_t offset, int whence)
{
	struct seq_file *m = (struct seq_file *)file->private_data;
	loff_t retval = -EINVAL;

	mutex_lock(&m->lock);
	m->version = file->f_version;
	if (whence == SEEK_CUR)
		offset += file->f_pos;
	if ((whence == SEEK_SET || whence == SEEK_CUR) && offset >= 0) {
		retval = offset;
		if (offset != m->read_pos) {
			while ((retval = traverse(m, offset)) == -EAGAIN)
				;
			if (retval) {
				/* A failed seek leaves the file at its start. */
				file->f_pos = 0;
				m->read_pos = 0;
				m->version = 0;
				m->index = 0;
				m->count = 0;
			} else {
				m->read_pos = offset;
				retval = file->f_pos = offset;
			}
		} else {
			file->f_pos = offset;
		}
	}
	file->f_version = m->version;
	mutex_unlock(&m->lock);
	return retval;
}
EXPORT_SYMBOL(seq_lseek);

int seq_release(struct inode *inode, struct file *file)
{
	struct seq_file *m = (struct seq_file *)file->private_data;

	kvfree(m->buf);
	kmem_cache_free(seq_file_cache, m);
	return 0;
}
EXPORT_SYMBOL(seq_release);

void *__seq_open_private(struct file *f, const struct seq_operations *ops, int psize)
{
	int rc;
	void *private_;
	struct seq_file *seq;

	private_ = kzalloc((size_t)psize, GFP_KERNEL_ACCOUNT);
	if (private_ == NULL)
		goto out;
	rc = seq_open(f, ops);
	if (rc < 0)
		goto out_free;
	seq = (struct seq_file *)f->private_data;
	seq->private_ = private_;
	return private_;

out_free:
	kfree(private_);
out:
	return NULL;
}
EXPORT_SYMBOL(__seq_open_private);

int seq_open_private(struct file *filp, const struct seq_operations *ops, int psize)
{
	return __seq_open_private(filp, ops, psize) ? 0 : -ENOMEM;
}
EXPORT_SYMBOL(seq_open_private);

int seq_release_private(struct inode *inode, struct file *file)
{
	struct seq_file *seq = (struct seq_file *)file->private_data;

	kfree(seq->private_);
	seq->private_ = NULL;
	return seq_release(inode, file);
}
EXPORT_SYMBOL(seq_release_private);

void *single_start(struct seq_file *p, loff_t *pos)
{
	return *pos ? NULL : SEQ_START_TOKEN;
}

void *single_next(struct seq_file *p, void *v, loff_t *pos)
{
	++*pos;
	return NULL;
}

void single_stop(struct seq_file *p, void *v)
{
}

int single_open(struct file *file, int (*show)(struct seq_file *, void *), void *data)
{
	struct seq_operations *op =
		(struct seq_operations *)kmalloc(sizeof(*op), GFP_KERNEL_ACCOUNT);
	int res = -ENOMEM;

	if (op) {
		op->start = single_start;
		op->next = single_next;
		op->stop = single_stop;
		op->show = show;
		res = seq_open(file, op);
		if (!res)
			((struct seq_file *)file->private_data)->private_ = data;
		else
			kfree(op);
	}
	return res;
}
EXPORT_SYMBOL(single_open);

int single_open_size(struct file *file, int (*show)(struct seq_file *, void *), void *data,
		     size_t size)
{
	char *buf = (char *)seq_buf_alloc(size);
	int ret;

	if (!buf)
		return -ENOMEM;
	ret = single_open(file, show, data);
	if (ret) {
		kvfree(buf);
		return ret;
	}
	((struct seq_file *)file->private_data)->buf = buf;
	((struct seq_file *)file->private_data)->size = size;
	return 0;
}
EXPORT_SYMBOL(single_open_size);

int single_release(struct inode *inode, struct file *file)
{
	const struct seq_operations *op = ((struct seq_file *)file->private_data)->op;
	int res = seq_release(inode, file);

	kfree(op);
	return res;
}
EXPORT_SYMBOL(single_release);

struct list_head *seq_list_start(struct list_head *head, loff_t pos)
{
	struct list_head *lh;

	for (lh = head->next; lh != head; lh = lh->next)
		if (pos-- == 0)
			return lh;
	return NULL;
}
EXPORT_SYMBOL(seq_list_start);

struct list_head *seq_list_start_head(struct list_head *head, loff_t pos)
{
	if (!pos)
		return head;
	return seq_list_start(head, pos - 1);
}
EXPORT_SYMBOL(seq_list_start_head);

struct list_head *seq_list_next(void *v, struct list_head *head, loff_t *ppos)
{
	struct list_head *lh = ((struct list_head *)v)->next;

	++*ppos;
	return lh == head ? NULL : lh;
}
EXPORT_SYMBOL(seq_list_next);

struct hlist_node *seq_hlist_start(struct hlist_head *head, loff_t pos)
{
	struct hlist_node *node;

	hlist_for_each(node, head)
		if (pos-- == 0)
			return node;
	return NULL;
}
EXPORT_SYMBOL(seq_hlist_start);

struct hlist_node *seq_hlist_start_head(struct hlist_head *head, loff_t pos)
{
	if (!pos)
		return (struct hlist_node *)SEQ_START_TOKEN;
	return seq_hlist_start(head, pos - 1);
}
EXPORT_SYMBOL(seq_hlist_start_head);

struct hlist_node *seq_hlist_next(void *v, struct hlist_head *head, loff_t *ppos)
{
	struct hlist_node *node = (struct hlist_node *)v;

	++*ppos;
	if (v == SEQ_START_TOKEN)
		return head->first;
	return node->next;
}
EXPORT_SYMBOL(seq_hlist_next);

struct hlist_node *seq_hlist_start_rcu(struct hlist_head *head, loff_t pos)
{
	for (struct hlist_node *node = rcu_dereference_raw(head->first); node;
	     node = rcu_dereference_raw(node->next))
		if (pos-- == 0)
			return node;
	return NULL;
}
EXPORT_SYMBOL(seq_hlist_start_rcu);

struct hlist_node *seq_hlist_start_head_rcu(struct hlist_head *head, loff_t pos)
{
	if (!pos)
		return (struct hlist_node *)SEQ_START_TOKEN;
	return seq_hlist_start_rcu(head, pos - 1);
}
EXPORT_SYMBOL(seq_hlist_start_head_rcu);

struct hlist_node *seq_hlist_next_rcu(void *v, struct hlist_head *head, loff_t *ppos)
{
	struct hlist_node *node = (struct hlist_node *)v;

	++*ppos;
	if (v == SEQ_START_TOKEN)
		return rcu_dereference_raw(head->first);
	return rcu_dereference_raw(node->next);
}
EXPORT_SYMBOL(seq_hlist_next_rcu);

void __init seq_file_init(void)
{
	seq_file_cache = kmem_cache_create("seq_file", sizeof(struct seq_file), 0,
					   SLAB_ACCOUNT | SLAB_PANIC, NULL);
}

} /* extern "C" */
